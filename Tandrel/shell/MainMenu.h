#pragma once

#include <memory>

class QMenuBar;

// The application's main menu: Quit, and the editing commands for the focused line edit.
// A menu bar without parent, as the application-wide menu bar is made in Qt.
std::unique_ptr<QMenuBar> buildMainMenu();
