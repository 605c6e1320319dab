#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QHash>

#include <optional>

#include <xcb/xcb.h>

// Reads the CLIPBOARD selection through a connection of its own, so that a frozen owner can
// only ever stall the thread that uses it, and then only for the timeout. Not thread-safe: one
// thread at a time, between beginJob() and endJob().
class X11ClipboardReader : public PasteboardReader
{
public:
    // displayName: as for xcb_connect; empty means $DISPLAY.
    explicit X11ClipboardReader(const QByteArray &displayName, int timeoutMs = 300,
                                qint64 maxBytes = 600'000'000);
    ~X11ClipboardReader() override;
    X11ClipboardReader(const X11ClipboardReader &) = delete;
    X11ClipboardReader &operator=(const X11ClipboardReader &) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    // Remembers the current owner; every read until endJob() belongs to this owner.
    void beginJob();
    // True when no request timed out and the owner is still the one beginJob() saw.
    bool endJob();

    QStringList types() override;
    std::optional<QByteArray> data(const QString &type) override;

private:
    bool connectToServer();
    xcb_atom_t atom(const QString &name);
    QString atomName(xcb_atom_t atom);
    xcb_window_t selectionOwner();
    // The value of target converted into our property; none when refused, timed out or too big.
    std::optional<QByteArray> convert(xcb_atom_t target, xcb_atom_t *type = nullptr);
    std::optional<QByteArray> readIncremental();
    // Waits for the next event of kind responseType (without the sent bit) that matches.
    xcb_generic_event_t *waitFor(uint8_t responseType, xcb_atom_t target);
    void discardPendingEvents();

    QByteArray m_displayName;
    int m_timeoutMs;
    qint64 m_maxBytes;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_property = 0;
    xcb_atom_t m_targets = 0;
    xcb_atom_t m_incr = 0;
    QHash<xcb_atom_t, QString> m_names;
    QHash<QString, xcb_atom_t> m_atoms;

    xcb_window_t m_jobOwner = 0;
    bool m_jobFailed = false;
    std::optional<QStringList> m_jobTypes;
};
