/*
 * Fills the platform's workspace, key sender and hot key backend for a Wayland session. The
 * workspace and the virtual keyboard sender share one connection, while the hot keys go through
 * the portal on D-Bus. Missing window listing is found at once and logged here; a missing
 * shortcuts portal shows only later, through the backend's refused() signal.
 */
#include "platform/wayland/WaylandDesktop.h"

#include "platform/Notifier.h"
#include "platform/freedesktop/PortalKeySender.h"
#include "platform/wayland/PortalHotKeyBackend.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySender.h"
#include "platform/wayland/WaylandWorkspace.h"

#include <QGuiApplication>

void addWaylandDesktopServices(PlatformServices &platform)
{
    SystemLog *log = platform.systemLog.get();
    auto connection = std::make_shared<WaylandConnection>();
    auto workspace =
        std::make_unique<WaylandWorkspace>(connection, QGuiApplication::desktopFileName());
    if (!workspace->isAvailable())
        log->log(QStringLiteral("Tandrel: the compositor does not list its windows (no "
                                "zwlr_foreign_toplevel_manager_v1): copies are recorded without "
                                "their source program"));
    platform.workspace = std::move(workspace);
    auto keys = std::make_unique<WaylandKeySender>(connection);
    // Trusted here means that the virtual keyboard manager was bound; otherwise the unused sender
    // is dropped on return and the portal sender takes its place.
    if (keys->isTrusted())
        platform.keySender = std::move(keys);
    else
        platform.keySender = std::make_unique<PortalKeySender>();

    // The map's keys are the ids given to grab(); an id without an entry is shown to the user
    // under a generic numbered name.
    auto hotKeys = std::make_unique<PortalHotKeyBackend>(QMap<quint32, QString>{
        {1, QStringLiteral("Open the clipboard history")},
        {2, QStringLiteral("Capture the display under the pointer")},
    });
    auto *backend = hotKeys.get();
    Notifier *notifier = platform.notifier.get();
    auto told = std::make_shared<bool>(false);
    // The backend is also the context object, so the connection ends with it. The log and the
    // notifier are captured as plain pointers and must outlive it.
    QObject::connect(
        backend, &HotKeyBackend::refused, backend, [told, log, notifier](quint32, int status) {
            // refused() comes once per grab, so two grabs without a portal call this twice; the
            // shared flag lets only the first through. Other statuses are not reported here.
            if (status != PortalHotKeyBackend::NoPortal || *told)
                return;
            *told = true;
            log->log(
                QStringLiteral("Tandrel: this desktop offers no global shortcuts portal: bind keys "
                               "in the compositor to \"tandrel toggle\" and \"tandrel capture\""));
            if (notifier)
                notifier->notify(
                    QStringLiteral("Bind keys for Tandrel"),
                    QStringLiteral("This desktop gives programs no global keys. Bind keys in "
                                   "its settings to \u201Ctandrel toggle\u201D (the clipboard "
                                   "history) and \u201Ctandrel capture\u201D (capture the "
                                   "display); the README shows how for sway, Hyprland and "
                                   "river."));
        });
    platform.hotKeyBackend = std::move(hotKeys);
}
