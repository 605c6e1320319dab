#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QThreadPool>

#include <functional>

class SystemLog;

// Captures the display under the pointer onto the clipboard with tandrel-screencapture, one
// capture at a time on a worker thread of its own, so the GUI thread never waits for the tool.
class ScreenCapturer : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *ProgramName = "tandrel-screencapture";

    // program: the capture tool; empty finds tandrel-screencapture beside the running
    // executable, then in PATH.
    explicit ScreenCapturer(SystemLog &log, const QString &program = QString(),
                            QObject *parent = nullptr);
    ~ScreenCapturer() override;

    // Returns at once. completion runs on the GUI thread, once, only after the tool exited with
    // status 0, and only while receiver (required) still exists.
    void captureActiveDisplay(QObject *receiver, std::function<void()> completion);

    QString program() const { return m_program; }

    // The 1-based number of the display under the pointer, in QGuiApplication::screens() order.
    static int activeDisplayIndex();
    // The same choice over given screen geometries; primary is an index or -1 for none.
    static int displayIndex(const QList<QRect> &screens, int primary, const QPoint &pointer);
    static QString findProgram();

private:
    void finish(const QString &failure, QObject *receiver, std::function<void()> completion);

    SystemLog &m_log;
    QString m_program;
    QThreadPool m_queue;
};
