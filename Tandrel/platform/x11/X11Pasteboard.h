#pragma once

#include "platform/Pasteboard.h"

#include <memory>

#include <xcb/xcb.h>

class QtServerTime;
class X11ClipboardReader;

// The CLIPBOARD selection. Owner changes are heard and read by a reader thread with an X
// connection of its own (X11ClipboardReader); writes go through Qt's clipboard.
class X11Pasteboard : public Pasteboard
{
    Q_OBJECT
public:
    // displayName: the X display to read from; empty means $DISPLAY.
    explicit X11Pasteboard(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11Pasteboard() override;

    void setReadJob(ReadJob job) override;
    qint64 changeCount() const override { return m_changeCount; }
    std::optional<PasteboardChange> takeChange(qint64 changeCount) override;
    void write(QMimeData *data) override;
    void clear() override;

private:
    // Claims the clipboard through Qt (data null: empties it) with a current time; true when
    // the claim took.
    bool claim(QMimeData *data);
    // The CLIPBOARD owner now is one of Qt's windows (none: nobody owns it).
    bool ownerIsOurs(bool none);
    // Tells the reader that the change just made is ours.
    void markOwnWrite();

    qint64 m_changeCount = 0;
    PendingChanges m_changes;
    xcb_connection_t *m_qtConnection = nullptr;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    std::unique_ptr<QtServerTime> m_serverTime;
    std::unique_ptr<X11ClipboardReader> m_reader;
};
