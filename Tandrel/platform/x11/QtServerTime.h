#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

class QEventLoop;

// Qt claims a selection with the newest server time its GUI thread has handled. Right after
// another program's claim, before the GUI thread has seen that claim's notice, this time is older
// than the selection's and the server ignores the claim. refresh() lets Qt handle an event that
// carries the server's current time, so the claim that follows is not older than any before it.
class QtServerTime final : public QAbstractNativeEventFilter
{
public:
    // qtConnection: Qt's own connection (its events are the ones Qt takes its time from).
    explicit QtServerTime(xcb_connection_t *qtConnection);
    ~QtServerTime() override;
    QtServerTime(const QtServerTime &) = delete;
    QtServerTime &operator=(const QtServerTime &) = delete;

    // Turns the GUI thread's event loop, user input left waiting, until Qt has handled the event
    // (normally well under a millisecond) or limitMs passed; false then, and when called again
    // from within.
    bool refresh(int limitMs = 250);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    QEventLoop *m_loop = nullptr;
    bool m_seen = false;
};
