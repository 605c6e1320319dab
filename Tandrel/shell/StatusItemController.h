#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class HistoryStore;
class PopupController;
class PreferencesWindowController;
class QMenu;

// The tray item: a left click toggles the popup, a right click shows a menu built anew each time.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    StatusItemController(PopupController &popup, HistoryStore &store,
                         PreferencesWindowController &preferences,
                         std::function<void()> onCaptureDisplay, QObject *parent = nullptr);
    ~StatusItemController() override;

    // Without a tray host (yet) its geometry is empty; the hot keys and the popup still work.
    QSystemTrayIcon *statusItem() const { return m_statusItem; }

    // The right-click menu as it is shown, freshly built; the caller owns it.
    std::unique_ptr<QMenu> buildMenu();

    // The tool tip says how to open the popup, with the popup key of the settings.
    void updateToolTip();

private:
    friend class StatusItemControllerTestAccess;

    void clicked(QSystemTrayIcon::ActivationReason reason);
    void showMenu();
    void openPopup();
    void captureDisplay();
    void openPreferences();
    void clearUnpinnedHistory();
    void clearAllHistory();

    PopupController &m_popup;
    HistoryStore &m_store;
    PreferencesWindowController &m_preferences;
    std::function<void()> m_onCaptureDisplay;
    QPointer<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
};
