#pragma once

#include <QObject>

class HistoryStore;
class LoginItems;
class SystemLog;

// The "Tandrel Preferences" window: one window for the whole run, hidden when closed.
class PreferencesWindowController : public QObject
{
    Q_OBJECT
public:
    PreferencesWindowController(HistoryStore &store, LoginItems &loginItems, SystemLog &log,
                                QObject *parent = nullptr);
    ~PreferencesWindowController() override;

    // Refreshes the controls from the settings and brings the window to the front.
    void show();

    // (private members are the implementer's)
};
