#include "platform/x11/X11Platform.h"

#include "platform/freedesktop/FreedesktopNotifier.h"
#include "platform/freedesktop/PortalKeySender.h"
#include "platform/x11/SyslogSystemLog.h"
#include "platform/x11/X11HotKeyBackend.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XdgLoginItems.h"

PlatformServices createX11Platform()
{
    PlatformServices platform;
    platform.systemLog = std::make_unique<SyslogSystemLog>();
    platform.pasteboard = std::make_unique<X11Pasteboard>();
    platform.workspace = std::make_unique<X11Workspace>();
    // Under XWayland (GNOME, whose compositor offers no data control) XTEST reaches X11 windows
    // only; the portal's keyboard reaches every window, so it comes first where it is offered.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platform.keySender = std::make_unique<X11KeySender>();
    else
        platform.keySender = std::make_unique<PortalKeySender>(std::make_unique<X11KeySender>());
    platform.loginItems = std::make_unique<XdgLoginItems>();
    platform.hotKeyBackend = std::make_unique<X11HotKeyBackend>();
    platform.notifier = std::make_unique<FreedesktopNotifier>();
    return platform;
}
