#pragma once

#include <QObject>

class HistoryStore;
class Paster;
class PreferencesWindowController;
class QSystemTrayIcon;
class Workspace;

// The keyboard-driven popup: the history pane above the pins pane, search as you type.
class PopupController : public QObject
{
    Q_OBJECT
public:
    PopupController(HistoryStore &store, Paster &paster, PreferencesWindowController &preferences,
                    Workspace &workspace, QObject *parent = nullptr);
    ~PopupController() override;

    // under: the tray item to open beneath; null uses the one set by setStatusItem().
    void toggle(QSystemTrayIcon *under = nullptr);
    void show(QSystemTrayIcon *under = nullptr);
    void hide(bool stampReopenGuard);
    void reloadIfVisible();
    bool isVisible() const;
    void setStatusItem(QSystemTrayIcon *statusItem); // held weakly

    // (private members are the implementer's)
};
