#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

#include "ClipContent.h"

class Pasteboard;
class PasteboardReader;
class QTimer;
class Workspace;

// The single source of new history entries: notices each clipboard change and reports what it
// holds (files, text or an image) with the name of the program in front.
class ClipboardWatcher : public QObject
{
    Q_OBJECT
public:
    using CaptureHandler =
        std::function<void(const ClipContent &content, const std::optional<QString> &sourceApp)>;

    ClipboardWatcher(Pasteboard &pasteboard, Workspace &workspace, QObject *parent = nullptr);
    ~ClipboardWatcher() override;

    void start();
    void check();

    bool ignoreNextChange() const;
    void setIgnoreNextChange(bool ignore);
    void setOnCapture(CaptureHandler handler);

private:
    struct Reading;

    // The order of kinds, in one place: reads only what the decision so far needs.
    static Reading readPasteboard(PasteboardReader &reader, bool pngRejected);
    void readChange(qint64 changeCount, bool pngRejected, const std::optional<QString> &sourceApp);
    void decide(qint64 changeCount, const Reading &reading, bool pngRejected,
                std::optional<QString> sourceApp);
    void normalizeInBackground(const QByteArray &data, bool isTIFF,
                               const std::optional<QString> &sourceApp);
    void report(const ClipContent &content, const std::optional<QString> &sourceApp);

    Pasteboard &m_pasteboard;
    Workspace &m_workspace;
    qint64 m_lastChangeCount;
    QTimer *m_timer = nullptr;
    QThreadPool m_imageQueue;
    bool m_ignoreNextChange = false;
    CaptureHandler m_onCapture;
    // One read of another program's data at a time; checks asked for meanwhile run after it.
    bool m_reading = false;
    bool m_checkWaiting = false;
};
