#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>
#include <optional>

#include "ClipContent.h"
#include "recorder/ClipboardWatcher.h"

class HistoryStore;
class HotKeyBackend;
class HotKeyManager;
class KeySender;
class LoginItems;
class Paster;
class Pasteboard;
class PopupController;
class PreferencesWindowController;
class QMenuBar;
class ScreenCapturer;
class StatusItemController;
class SystemLog;
class Workspace;

// Owns every long-lived object of the run, builds them in a fixed order and saves the history
// when the application quits.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // Creates the platform services and the watcher, which records the clipboard's current
    // change count: whatever is on the clipboard at launch is never captured.
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The startup sequence, once the application object exists. False when another instance
    // is running: the caller exits without touching the history.
    bool applicationDidFinishLaunching();
    // Saves the history; connected to QCoreApplication::aboutToQuit.
    void applicationWillTerminate();

private:
    bool terminateIfAlreadyRunning();
    static QString dataDirectory();
    void captured(const ClipContent &content, const std::optional<QString> &sourceApp);
    void registerHotKeys();
    // Captures the display under the pointer; the screenshot enters the history at once.
    void captureDisplay();

    std::unique_ptr<SystemLog> m_systemLog;
    std::unique_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<KeySender> m_keySender;
    std::unique_ptr<LoginItems> m_loginItems;
    std::unique_ptr<QLockFile> m_instanceLock;

    std::unique_ptr<HotKeyBackend> m_hotKeyBackend;
    std::unique_ptr<ScreenCapturer> m_capturer;

    std::unique_ptr<HistoryStore> m_store;
    ClipboardWatcher m_watcher;
    std::unique_ptr<Paster> m_paster;
    std::unique_ptr<PreferencesWindowController> m_preferences;
    std::unique_ptr<PopupController> m_popup;
    std::unique_ptr<HotKeyManager> m_hotkey;
    std::unique_ptr<StatusItemController> m_statusController;
    std::unique_ptr<QMenuBar> m_mainMenu;
};
