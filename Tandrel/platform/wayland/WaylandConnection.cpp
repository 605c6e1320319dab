/*
 * Opens a private Wayland connection, records the globals the compositor announces and lets other
 * classes bind them by interface name. The constructor blocks for one round trip so that the list
 * is filled before anyone asks; after that a socket notifier drives dispatch() from the Qt event
 * loop. Without a display the object stays usable: lookups find nothing and flush() and
 * roundtrip() do nothing.
 */
#include "platform/wayland/WaylandConnection.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <wayland-client.h>

WaylandConnection::WaylandConnection(QObject *parent)
    : QObject(parent), m_disabled(qEnvironmentVariable("TANDREL_WAYLAND_DISABLED_INTERFACES")
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts))
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return;
    static const wl_registry_listener registryListener = {&WaylandConnection::global,
                                                          &WaylandConnection::globalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // The registry's announcements arrive during this wait; the seat lookup on the next line would
    // find an empty list without it.
    wl_display_roundtrip(m_display);
    m_seat = static_cast<wl_seat *>(bind(&wl_seat_interface, 1));

    m_notifier =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WaylandConnection::dispatch);
}

WaylandConnection::~WaylandConnection()
{
    // The notifier watches the display's file descriptor, so it goes before
    // wl_display_disconnect() closes that descriptor.
    m_notifier.reset();
    if (!m_display)
        return;
    if (m_seat)
        wl_seat_destroy(m_seat);
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

void WaylandConnection::global(void *data, wl_registry *, quint32 name, const char *interface,
                               quint32 version)
{
    auto *self = static_cast<WaylandConnection *>(data);
    const QString interfaceName = QString::fromLatin1(interface);
    // A disabled global is never recorded, so hasGlobal() and bind() both treat it as not offered.
    if (!self->m_disabled.contains(interfaceName))
        self->m_globals.append({name, interfaceName, version});
}

void WaylandConnection::globalRemove(void *data, wl_registry *, quint32 name)
{
    static_cast<WaylandConnection *>(data)->m_globals.removeIf(
        [name](const Global &g) { return g.name == name; });
}

bool WaylandConnection::hasGlobal(const char *interface) const
{
    const QString wanted = QString::fromLatin1(interface);
    return std::any_of(m_globals.cbegin(), m_globals.cend(),
                       [&](const Global &g) { return g.interface == wanted; });
}

void *WaylandConnection::bind(const wl_interface *interface, quint32 version)
{
    if (!m_display)
        return nullptr;
    const QString wanted = QString::fromLatin1(interface->name);
    for (const Global &g : std::as_const(m_globals)) {
        // Asking for more than the compositor announced is a protocol error: a wanted version 3
        // against an offered 2 binds 2.
        if (g.interface == wanted)
            return wl_registry_bind(m_registry, g.name, interface, std::min(version, g.version));
    }
    return nullptr;
}

void WaylandConnection::flush()
{
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandConnection::roundtrip()
{
    if (m_display)
        wl_display_roundtrip(m_display);
}

// Reading may only be prepared while the event queue is empty, hence the loop that first
// dispatches what is already queued.
void WaylandConnection::dispatch()
{
    // The socket is readable, so read_events returns at once.
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    if (wl_display_read_events(m_display) != 0 && errno != EAGAIN) {
        // The compositor is gone; stop listening rather than spin on a dead socket.
        m_notifier->setEnabled(false);
        return;
    }
    // Reading only puts events in the queue; the listeners run here, and the flush after it sends
    // the requests they made.
    wl_display_dispatch_pending(m_display);
    wl_display_flush(m_display);
}
