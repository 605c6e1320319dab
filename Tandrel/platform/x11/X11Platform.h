#pragma once

#include "platform/PlatformServices.h"

// The X11 implementations of every platform service, on the display Qt's xcb platform opened;
// under XWayland the paste keystroke goes through the desktop portal where it offers a keyboard.
PlatformServices createX11Platform();
