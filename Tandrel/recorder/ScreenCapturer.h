#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QQueue>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class SystemLog;

// Captures the display under the pointer (on Wayland the focused output) onto the clipboard with
// tandrel-screencapture, run as an asynchronous child process, one capture at a time, so the GUI
// thread never waits for the tool.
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

    // The 1-based number of the display under the pointer, in QGuiApplication::screens() order;
    // on Wayland 0, which has the tool take the output with the keyboard focus.
    static int activeDisplayIndex();
    // The same choice over given screen geometries; primary is an index or -1 for none.
    static int displayIndex(const QList<QRect> &screens, int primary, const QPoint &pointer);
    static QString findProgram();

private:
    struct Request
    {
        int displayNumber;
        QPointer<QObject> receiver;
        std::function<void()> completion;
    };

    void startNext();
    void finish(const QString &failure);

    SystemLog &m_log;
    QString m_program;
    QQueue<Request> m_waiting;
    // The request whose tool runs now; its process lives as long as the capturer.
    std::optional<Request> m_running;
    QProcess m_process;
};
