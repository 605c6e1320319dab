#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "ClipContent.h"
#include "platform/PlatformServices.h"

class ClipboardWatcher;
class ControlService;
class GlobalHotKeys;
class HistoryNotices;
class HistoryStore;
class HotKeyManager;
class Paster;
class PopupController;
class PreferencesWindowController;
class QMenuBar;
class ScreenCapturer;
class StatusItemController;

struct AppOptions
{
    // The folder of the history file and its images; empty: "Tandrel" in the user's data folder.
    QString dataDirectory;
    // How long a tray may take to appear (a start at login races the panel) before the very
    // first start opens the popup instead.
    int trayHostGraceMs = 3000;
};

// The application's object graph, built in one place from its platform objects, real or fake.
// Construction makes the watcher (which takes the clipboard's change count then, so whatever is
// on the clipboard at launch is never captured) and the hot-key manager; launch() makes the rest
// in the startup order. Everything lives until the composition is destroyed.
class AppComposition : public QObject
{
    Q_OBJECT
public:
    explicit AppComposition(PlatformServices platform, QObject *parent = nullptr);
    ~AppComposition() override;

    // Settings defaults, the store (loaded), paster, preferences, popup, the capture callback,
    // the watcher started, hot keys 1 and 2, the status item, the main menu and the control
    // service, in this order.
    void launch(const AppOptions &options = {});
    bool isLaunched() const { return m_store != nullptr; }
    // Writes the history to disk, when launch() created it.
    void saveHistory();

    // Captures the display under the pointer; the screenshot enters the history at once.
    void captureDisplay();

    static QString defaultDataDirectory();

    PlatformServices &platform() { return m_platform; }
    SystemLog &systemLog() { return *m_platform.systemLog; }
    ClipboardWatcher &watcher() { return *m_watcher; }
    HotKeyManager &hotKeys() { return *m_hotkey; }
    GlobalHotKeys &globalHotKeys() { return *m_globalHotKeys; }
    // Present once launched.
    HistoryStore *store() const { return m_store.get(); }
    Paster *paster() const { return m_paster.get(); }
    PreferencesWindowController *preferences() const { return m_preferences.get(); }
    PopupController *popup() const { return m_popup.get(); }
    StatusItemController *statusItem() const { return m_statusController.get(); }
    QMenuBar *mainMenu() const { return m_mainMenu.get(); }
    // The commands of the command line and of D-Bus; registering it on the bus is the caller's.
    ControlService *control() const { return m_control.get(); }

private:
    void captured(const ClipContent &content, const std::optional<QString> &sourceApp);
    // At the very first start: says how to reach the program, and opens the popup once when
    // no tray shows the status item.
    void welcome(int trayHostGraceMs);
    // Logs and shows in Preferences why direct pasting is off, each reason once.
    void showDirectPasteAvailability();

    PlatformServices m_platform;
    std::unique_ptr<ScreenCapturer> m_capturer;
    std::unique_ptr<ClipboardWatcher> m_watcher;
    std::unique_ptr<HotKeyManager> m_hotkey;
    std::unique_ptr<GlobalHotKeys> m_globalHotKeys;

    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<HistoryNotices> m_historyNotices;
    std::unique_ptr<Paster> m_paster;
    std::unique_ptr<PreferencesWindowController> m_preferences;
    std::unique_ptr<PopupController> m_popup;
    std::unique_ptr<StatusItemController> m_statusController;
    std::unique_ptr<QMenuBar> m_mainMenu;
    std::unique_ptr<ControlService> m_control;
    QString m_loggedPasteReason;
};

// Constructs and launches in one go: the tests and benchmarks, which need no single-instance
// check between the two.
std::unique_ptr<AppComposition> buildApplication(PlatformServices platform,
                                                 const AppOptions &options = {});
