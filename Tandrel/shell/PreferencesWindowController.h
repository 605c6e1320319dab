#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>

class HistoryStore;
class LoginItems;
class SystemLog;
class QCheckBox;
class QComboBox;
class QWidget;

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

    // The choices of the history-size pop-up, by index.
    static constexpr std::array<int, 4> historySizes{100, 500, 1000, 5000};

private:
    friend class PreferencesWindowControllerTestAccess;

    void buildUI();
    void refreshFromSettings();
    void togglePasteDirectly();
    void toggleLaunchAtLogin();
    void togglePreviewImages();
    void changeHistorySize();

    HistoryStore &m_store;
    LoginItems &m_loginItems;
    SystemLog &m_log;
    std::unique_ptr<QWidget> m_window;
    QPointer<QCheckBox> m_pasteDirectlyCheckbox;
    QPointer<QCheckBox> m_launchAtLoginCheckbox;
    QPointer<QCheckBox> m_previewImagesCheckbox;
    QPointer<QComboBox> m_historySizePopup;
};
