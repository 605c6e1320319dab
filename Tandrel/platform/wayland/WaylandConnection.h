#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;
class QSocketNotifier;

// A connection of our own to the compositor, dispatched on the GUI thread, for the protocols
// that are about the desktop rather than our windows (virtual keyboard, foreign toplevels).
// The globals are listed once at connection; objects bound from it live as long as it does.
// TANDREL_WAYLAND_DISABLED_INTERFACES (comma-separated global names) hides globals, to try what
// Tandrel does on a desktop that lacks them.
class WaylandConnection : public QObject
{
    Q_OBJECT
public:
    // Connects to WAYLAND_DISPLAY; isConnected() tells whether that worked.
    explicit WaylandConnection(QObject *parent = nullptr);
    ~WaylandConnection() override;

    bool isConnected() const { return m_display != nullptr; }
    wl_display *display() const { return m_display; }
    // The first seat; null when there is none.
    wl_seat *seat() const { return m_seat; }

    bool hasGlobal(const char *interface) const;
    // Binds the first global of interface at min(version, offered); null when it is not offered.
    void *bind(const wl_interface *interface, quint32 version);
    // Sends what is queued without waiting for the compositor.
    void flush();
    // Waits for the compositor to answer everything sent so far.
    void roundtrip();

private:
    struct Global
    {
        quint32 name;
        QString interface;
        quint32 version;
    };
    static void global(void *data, wl_registry *registry, quint32 name, const char *interface,
                       quint32 version);
    static void globalRemove(void *data, wl_registry *registry, quint32 name);
    void dispatch();

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    QList<Global> m_globals;
    QStringList m_disabled;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
