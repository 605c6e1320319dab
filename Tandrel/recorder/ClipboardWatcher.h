#pragma once

#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

#include "ClipContent.h"

class Pasteboard;
class PasteboardReader;
struct PasteboardChange;
class QTimer;
class Workspace;

// The single source of new history entries: considers each clipboard change in order and
// reports what it holds (files, text or an image) with the name of the program in front.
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

    // The order of kinds, in one place: reads only what the decision so far needs. Runs on the
    // pasteboard's reader thread against one owner.
    static Reading readPasteboard(PasteboardReader &reader);
    void consider(const PasteboardChange &change, const std::optional<QString> &sourceApp);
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
    // Changes seen but not yet considered, with the program that was in front when they were.
    qint64 m_lastSeenCount;
    QHash<qint64, std::optional<QString>> m_sourceApps;
};
