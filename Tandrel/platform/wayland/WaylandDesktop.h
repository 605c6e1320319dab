#pragma once

#include "platform/PlatformServices.h"

// The desktop services besides the clipboard in a Wayland session where Qt runs on its wayland
// plugin: the frontmost program and its reactivation (foreign toplevels), the paste keystroke (a
// virtual keyboard, else the remote desktop portal) and the global hot keys (the desktop
// portal). Fills workspace, keySender and hotKeyBackend; platform.systemLog must be set. What the
// desktop lacks is logged once, and a desktop without global keys is named in a notification
// through platform.notifier, if set.
void addWaylandDesktopServices(PlatformServices &platform);
