#pragma once

#include <QIcon>

// The program's icon: the desktop theme's paste icon, else a clipboard drawn in code. The tray
// item and every window (the About box among them) show it.
QIcon appIcon();
