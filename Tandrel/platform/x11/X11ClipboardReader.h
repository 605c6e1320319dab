#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <xcb/xcb.h>

// The CLIPBOARD selection's reader thread. It has an X connection of its own on which it hears
// every owner change (XFixes), gives each its count and reads it at once with the read job:
// requests carry the change's selection timestamp and a property of their own, only the answer
// to the request in flight is taken, and a newer owner abandons the read the moment its notice
// arrives, so a frozen or slow owner never delays the next copy. A read that the owner keeps
// answering may take up to readDeadlineMs in all.
class X11ClipboardReader final : public PasteboardReader
{
public:
    // Called on the reader thread, in change order: a change was seen; a change's read ended.
    struct Hooks
    {
        std::function<void(qint64 changeCount)> seen;
        std::function<void(const PasteboardChange &change)> done;
    };

    // displayName: as for xcb_connect; empty means $DISPLAY. The thread starts at once.
    X11ClipboardReader(const QByteArray &displayName, Hooks hooks, int readDeadlineMs = 30'000);
    // Stops the thread without waiting for the owner of a read in flight.
    ~X11ClipboardReader() override;
    X11ClipboardReader(const X11ClipboardReader &) = delete;
    X11ClipboardReader &operator=(const X11ClipboardReader &) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    void setReadJob(Pasteboard::ReadJob job);
    // Windows whose ids fall in base/mask belong to the connection that makes our own writes.
    void setOwnClient(uint32_t resourceBase, uint32_t resourceMask);
    // Where the writing connection sends ownWriteMarker() right after each write of its own:
    // it arrives after the write's owner notice, so the newest change then is that write.
    xcb_window_t markerWindow() const { return m_window; }
    xcb_atom_t ownWriteMarker() const { return m_markerAtom; }

    QStringList types() override;
    std::optional<QByteArray> data(const QString &type, qsizetype maxBytes) override;

private:
    struct Change
    {
        qint64 count = 0;
        xcb_window_t owner = XCB_WINDOW_NONE;
        xcb_timestamp_t selectionTime = XCB_CURRENT_TIME;
        bool ownWrite = false;
    };

    bool connectToServer(const QByteArray &displayName);
    void run();
    void wake();
    // The newest server time an event has shown.
    void noteServerTime(xcb_generic_event_t *event);
    // Owner notices and write markers; anything else that is not awaited is dropped.
    void handleEvent(xcb_generic_event_t *event);
    void readChange(Change change);
    void deliver(const Change &change, bool complete, std::any result = {});

    xcb_atom_t atom(const QByteArray &name);
    // The value of target converted into a fresh property; none when refused or abandoned.
    std::optional<QByteArray> convert(xcb_atom_t target, qsizetype maxBytes);
    std::optional<QByteArray> readIncremental(xcb_atom_t property, qsizetype maxBytes);
    void retireProperty(int slot);
    // Waits for an event that accept() takes, handling owner notices meanwhile. Null when the
    // read was abandoned, its deadline passed or the thread is stopping.
    xcb_generic_event_t *waitFor(const std::function<bool(xcb_generic_event_t *)> &accept);
    bool readGoesOn() const;

    int m_readDeadlineMs;
    Hooks m_hooks;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    uint8_t m_xfixesFirstEvent = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_targets = 0;
    xcb_atom_t m_incr = 0;
    xcb_atom_t m_markerAtom = 0;
    QList<xcb_atom_t> m_properties;
    int m_nextProperty = 0;
    int m_propertySerial = 0;
    xcb_timestamp_t m_lastRequestTime = 0;
    xcb_timestamp_t m_serverTime = 0;
    QHash<xcb_atom_t, QString> m_names;
    QHash<QByteArray, xcb_atom_t> m_atoms;

    std::mutex m_jobMutex;
    Pasteboard::ReadJob m_job;
    std::atomic<uint32_t> m_ownBase{0};
    std::atomic<uint32_t> m_ownMask{0};

    // Reader-thread state.
    qint64 m_lastCount = 0;
    // The newest change, until it is delivered; it may still wait to be read.
    std::optional<Change> m_newest;
    bool m_newestPending = false;
    // The change being read, and whether its read must end now.
    std::optional<Change> m_reading;
    bool m_abandoned = false;
    bool m_failed = false;
    QDeadlineTimer m_deadline;
    std::optional<QStringList> m_types;

    int m_wakeFds[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
