#pragma once

#include "platform/PlatformServices.h"

// The X11 implementations of every platform service, on the display Qt's xcb platform opened.
PlatformServices createX11Platform();
