#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>

#include "shell/GlobalHotKeys.h"

class HistoryStore;
class LoginItems;
class SystemLog;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QWidget;

// The "Tandrel Preferences" window: one window for the whole run, hidden when closed.
class PreferencesWindowController : public QObject
{
    Q_OBJECT
public:
    PreferencesWindowController(HistoryStore &store, LoginItems &loginItems, SystemLog &log,
                                GlobalHotKeys &hotKeys, QObject *parent = nullptr);
    ~PreferencesWindowController() override;

    // Refreshes the controls from the settings and brings the window to the front.
    void show();
    QWidget *window() const { return m_window.get(); }
    // Says under the "Paste directly" box why direct pasting cannot work on this desktop; an
    // empty reason takes the note away.
    void setDirectPasteUnavailable(const QString &reason);

    // The choices of the history-size pop-up, by index.
    static constexpr std::array<int, 4> historySizes{100, 500, 1000, 5000};

private:
    friend class PreferencesWindowControllerTestAccess;

    struct KeyField
    {
        GlobalHotKeys::Id id;
        QPointer<QKeySequenceEdit> edit;
        QPointer<QLabel> status;
        QString description;
    };

    void buildUI();
    void refreshFromSettings();
    void togglePasteDirectly();
    void toggleLaunchAtLogin();
    void togglePreviewImages();
    void changeHistorySize();
    void changeHotKey(KeyField &field);
    // The field's key, and beside it why the key does not work when it does not.
    void showHotKey(KeyField &field);
    // Beside the field and in its accessible description; an empty problem hides it.
    void showProblem(KeyField &field, const QString &problem);
    void updateHint();

    HistoryStore &m_store;
    LoginItems &m_loginItems;
    SystemLog &m_log;
    GlobalHotKeys &m_hotKeys;
    std::unique_ptr<QWidget> m_window;
    QPointer<QCheckBox> m_pasteDirectlyCheckbox;
    QPointer<QLabel> m_directPasteNote;
    QPointer<QCheckBox> m_launchAtLoginCheckbox;
    QPointer<QCheckBox> m_previewImagesCheckbox;
    QPointer<QComboBox> m_historySizePopup;
    std::array<KeyField, 2> m_keyFields{KeyField{GlobalHotKeys::popup, {}, {}, {}},
                                        KeyField{GlobalHotKeys::capture, {}, {}, {}}};
    QPointer<QLabel> m_hint;
};
