#pragma once

#include <memory>

class QAction;
class QMenuBar;

// The application's main menu: Quit, and the editing commands for the focused line edit.
// A menu bar without parent, as the application-wide menu bar is made in Qt.
std::unique_ptr<QMenuBar> buildMainMenu();

// The main menu's "Quit Tandrel".
QAction *quitAction(const QMenuBar &mainMenu);
