/*
 * Picks the desktop backend from the session's environment variables and builds its services, in
 * two steps around the creation of the application object. choosePlatform() decides and words the
 * log line: a Wayland compositor whose probe finds a data-control manager comes first, then X11,
 * then nothing. createPlatform() acts on that choice: it leaves X11 to its own factory and
 * assembles the Wayland services itself. With no backend or no Wayland pasteboard it returns an
 * empty PlatformServices and the reason in error.
 */
#include "platform/PlatformChooser.h"

#include <QCoreApplication>

#include "platform/freedesktop/FreedesktopNotifier.h"
#include "platform/wayland/DataControlClient.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandPasteboard.h"
#include "platform/x11/SyslogSystemLog.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/XdgLoginItems.h"

PlatformChoice choosePlatform()
{
    const QString waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString display = qEnvironmentVariable("DISPLAY");
    PlatformChoice choice;
    // Filled only when the probe ran and found no manager, which is why the messages below use it
    // only where waylandDisplay is not empty.
    QString waylandProblem;
    if (!waylandDisplay.isEmpty()) {
        const DataControlClient::Probe probe = DataControlClient::probe();
        if (!probe.managerInterface.isEmpty()) {
            choice.backend = PlatformChoice::Backend::wayland;
            // Our windows on Qt's wayland plugin, so the compositor sees them as what they are;
            // xcb under XWayland only when that plugin is not installed.
            choice.qtPlatform = "wayland;xcb";
            choice.description = QStringLiteral("Tandrel: clipboard backend: Wayland (%1 on %2)")
                                     .arg(probe.managerInterface, waylandDisplay);
            return choice;
        }
        waylandProblem = probe.error;
    }
    // Reached from a Wayland session too: WAYLAND_DISPLAY wayland-0, a probe without a manager and
    // DISPLAY :0 give the x11 backend, "xcb" and a description that carries the probe's error.
    if (!display.isEmpty()) {
        choice.backend = PlatformChoice::Backend::x11;
        choice.qtPlatform = "xcb";
        choice.description =
            waylandDisplay.isEmpty()
                ? QStringLiteral("Tandrel: clipboard backend: X11 (DISPLAY %1)").arg(display)
                : QStringLiteral("Tandrel: clipboard backend: X11 under XWayland (DISPLAY %1): "
                                 "%2, so copies made by Wayland programs are not seen")
                      .arg(display, waylandProblem);
        return choice;
    }
    choice.description =
        waylandDisplay.isEmpty()
            ? QStringLiteral("Tandrel: cannot watch the clipboard: neither WAYLAND_DISPLAY nor "
                             "DISPLAY is set, so there is no desktop session to run in")
            : QStringLiteral("Tandrel: cannot watch the clipboard: %1 (WAYLAND_DISPLAY %2), and "
                             "DISPLAY is not set for the X11 fallback")
                  .arg(waylandProblem, waylandDisplay);
    return choice;
}

PlatformServices createPlatform(const PlatformChoice &choice, QString *error)
{
    switch (choice.backend) {
    case PlatformChoice::Backend::x11:
        return createX11Platform();
    case PlatformChoice::Backend::none:
        if (error)
            *error = choice.description;
        return {};
    case PlatformChoice::Backend::wayland:
        break;
    }

    PlatformServices platform;
    std::unique_ptr<WaylandPasteboard> pasteboard = WaylandPasteboard::create({}, error);
    if (!pasteboard) {
        // Wraps the reason already in *error: arg() reads the old text before the assignment
        // replaces it.
        if (error)
            *error = QStringLiteral("Tandrel: cannot watch the Wayland clipboard: %1").arg(*error);
        return {};
    }
    platform.systemLog = std::make_unique<SyslogSystemLog>();
    // Moving the unique_ptr leaves the log where it is, so this pointer stays good.
    // PlatformServices declares systemLog before pasteboard, so destroying the struct destroys the
    // pasteboard, which sends lost, first.
    SystemLog *log = platform.systemLog.get();
    // Without the compositor nothing more can be recorded: end as on the loss of an X server,
    // with the history saved on the way out.
    QObject::connect(pasteboard.get(), &WaylandPasteboard::lost, QCoreApplication::instance(),
                     [log](const QString &reason) {
                         log->log(QStringLiteral("Tandrel: lost the Wayland clipboard (%1), "
                                                 "exiting")
                                      .arg(reason));
                         QCoreApplication::exit(1);
                     });
    // Moved only after the connect: the lost signal belongs to WaylandPasteboard, and the local
    // pointer is null from here on.
    platform.pasteboard = std::move(pasteboard);
    platform.loginItems = std::make_unique<XdgLoginItems>();
    platform.notifier = std::make_unique<FreedesktopNotifier>();
    // workspace, keySender and hotKeyBackend are still null at this point.
    addWaylandDesktopServices(platform);
    return platform;
}
