#include "platform/x11/X11Platform.h"

#include "platform/freedesktop/FreedesktopNotifier.h"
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
    platform.keySender = std::make_unique<X11KeySender>();
    platform.loginItems = std::make_unique<XdgLoginItems>();
    platform.hotKeyBackend = std::make_unique<X11HotKeyBackend>();
    platform.notifier = std::make_unique<FreedesktopNotifier>();
    return platform;
}
