#include "shell/PreferencesWindowController.h"

#include "HistoryStore.h"
#include "platform/LoginItems.h"
#include "platform/SystemLog.h"
#include "popup/TextStyle.h"
#include "shell/KeyNames.h"
#include "shell/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

namespace {

// The design's hint size at a 13-point system font.
constexpr double hintPoints = 11;

// The hint names the keys as this platform writes them; a ⌘ glyph means nothing on a PC keyboard.
QString shortcutHint()
{
    const QString separator = QStringLiteral("  \u00B7  ");
    QString pinsPrefix = keyText(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    pinsPrefix.chop(1);
    const auto named = [](const QKeySequence &keys) {
        return keys.isEmpty() ? QStringLiteral("none") : keyText(keys);
    };
    return QStringLiteral("Popup: ") + named(Settings::popupHotKey()) + separator +
           QStringLiteral("Quick paste: ") + keyText(Qt::CTRL | Qt::SHIFT | Qt::Key_1) +
           QStringLiteral("\u20139") + separator + QStringLiteral("Pins: ") + pinsPrefix +
           QStringLiteral("letter") + separator + QStringLiteral("Active display: ") +
           named(Settings::captureHotKey());
}

// The top-level window; it recolours its hint when the desktop switches between light and dark.
class PreferencesWindow : public QWidget
{
public:
    using QWidget::QWidget;
    QPointer<QLabel> hint;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
            restyleHint();
        QWidget::changeEvent(event);
    }

public:
    void restyleHint()
    {
        if (!hint)
            return;
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText,
                         TextStyle::secondaryText(this->palette().color(QPalette::WindowText),
                                                  this->palette().color(QPalette::Window)));
        hint->setPalette(palette);
        hint->setFont(TextStyle::scaled(font(), hintPoints));
    }
};

// The history size changes only by a choice from the open list: Qt's combo box also steps through
// its items on a wheel notch, an arrow key or a typed letter while closed, and reports that as
// activated(), the user's choice, which trims the history for good.
class PopUpButton : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            showPopup();
            return;
        default:
            break;
        }
        if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
            showPopup();
            return;
        }
        QComboBox::keyPressEvent(event);
    }
};

} // namespace

PreferencesWindowController::PreferencesWindowController(HistoryStore &store,
                                                         LoginItems &loginItems, SystemLog &log,
                                                         GlobalHotKeys &hotKeys, QObject *parent)
    : QObject(parent), m_store(store), m_loginItems(loginItems), m_log(log), m_hotKeys(hotKeys),
      m_window(std::make_unique<PreferencesWindow>())
{
    // A plain top-level QWidget only hides on close, so the same window comes back next time.
    m_window->setWindowTitle(QStringLiteral("Tandrel Preferences"));
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildUI();
    connect(&m_hotKeys, &GlobalHotKeys::keysChanged, this,
            &PreferencesWindowController::updateHint);
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::buildUI()
{
    QWidget *content = m_window.get();

    // What sends the keystroke: a virtual keyboard of the compositor or the desktop portal's
    // remote desktop keyboard on Wayland, the portal or XTEST under XWayland, XTEST on X11.
    QString pasteDirectly = QStringLiteral("Paste directly (needs the XTEST extension)");
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        pasteDirectly = QStringLiteral(
            "Paste directly (needs a virtual keyboard or the remote desktop portal)");
    else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        pasteDirectly = QStringLiteral(
            "Paste directly (needs the remote desktop portal or the XTEST extension)");
    m_pasteDirectlyCheckbox = new QCheckBox(pasteDirectly, content);
    m_pasteDirectlyCheckbox->setAccessibleDescription(
        QStringLiteral("After you choose an entry, paste it into the window that was in front "
                       "with a synthetic Ctrl+V"));
    // clicked(), not toggled(): refreshing the boxes from the settings must not write them back.
    connect(m_pasteDirectlyCheckbox, &QCheckBox::clicked, this,
            &PreferencesWindowController::togglePasteDirectly);

    m_launchAtLoginCheckbox = new QCheckBox(QStringLiteral("Launch at login"), content);
    m_launchAtLoginCheckbox->setEnabled(m_loginItems.canChange());
    m_launchAtLoginCheckbox->setAccessibleDescription(
        QStringLiteral("Start Tandrel when you log in"));
    connect(m_launchAtLoginCheckbox, &QCheckBox::clicked, this,
            &PreferencesWindowController::toggleLaunchAtLogin);

    m_previewImagesCheckbox = new QCheckBox(QStringLiteral("Preview images on hover"), content);
    m_previewImagesCheckbox->setAccessibleDescription(
        QStringLiteral("Show a selected image entry enlarged beside the popup"));
    connect(m_previewImagesCheckbox, &QCheckBox::clicked, this,
            &PreferencesWindowController::togglePreviewImages);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(14);

    auto *sizeLabel = new QLabel(QStringLiteral("History size:"), content);
    m_historySizePopup = new PopUpButton(content);
    for (int size : historySizes)
        m_historySizePopup->addItem(QString::number(size) + QStringLiteral(" items"));
    // Screen readers take a combo box's label from this relation; its name is the current item.
    sizeLabel->setBuddy(m_historySizePopup);
    m_historySizePopup->setAccessibleDescription(
        QStringLiteral("The most entries the history keeps; pinned entries are never dropped"));
    // activated() fires for the user's choice only, also when the same size is chosen again.
    connect(m_historySizePopup, &QComboBox::activated, this,
            &PreferencesWindowController::changeHistorySize);
    grid->addWidget(sizeLabel, 0, 0);
    grid->addWidget(m_historySizePopup, 0, 1, Qt::AlignLeft);

    const std::array<std::pair<QString, QString>, 2> keyTexts{{
        {QStringLiteral("Popup key:"), QStringLiteral("Opens and closes the clipboard history "
                                                      "from any program")},
        {QStringLiteral("Capture key:"), QStringLiteral("Captures the display under the "
                                                        "pointer into the history")},
    }};
    for (int i = 0; i < int(m_keyFields.size()); ++i) {
        KeyField &field = m_keyFields[i];
        auto *label = new QLabel(keyTexts[i].first, content);
        field.edit = new QKeySequenceEdit(content);
        field.edit->setClearButtonEnabled(true);
        label->setBuddy(field.edit);
        field.edit->setAccessibleName(keyTexts[i].first.chopped(1));
        field.description = keyTexts[i].second;
        field.edit->setAccessibleDescription(field.description);
        field.status = new QLabel(content);
        field.status->setVisible(false);
        connect(field.edit, &QKeySequenceEdit::editingFinished, this,
                [this, &field] { changeHotKey(field); });
        // The clear button empties the field without finishing an edit: the key is switched off.
        connect(field.edit, &QKeySequenceEdit::keySequenceChanged, this,
                [this, &field](const QKeySequence &keys) {
                    if (keys.isEmpty())
                        changeHotKey(field);
                });
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(field.edit, i + 1, 1);
        grid->addWidget(field.status, i + 1, 2);
    }
    grid->setColumnStretch(2, 1);

    m_hint = new QLabel(shortcutHint(), content);
    // One line, as designed: the window is as wide as the line needs at the desktop's font size.
    m_hint->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    static_cast<PreferencesWindow *>(content)->hint = m_hint;
    static_cast<PreferencesWindow *>(content)->restyleHint();

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The window takes the size its content asks for, at whatever font size the desktop uses.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(m_pasteDirectlyCheckbox);
    column->addWidget(m_launchAtLoginCheckbox);
    column->addWidget(m_previewImagesCheckbox);
    column->addLayout(grid);
    column->addWidget(m_hint);

    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, content), &QShortcut::activated, content, &QWidget::close);
}

void PreferencesWindowController::setDirectPasteUnavailable(const QString &reason)
{
    if (reason.isEmpty()) {
        if (m_directPasteNote)
            m_directPasteNote->hide();
        return;
    }
    if (!m_directPasteNote) {
        m_directPasteNote = new QLabel(m_window.get());
        m_directPasteNote->setWordWrap(true);
        m_directPasteNote->setAccessibleName(QStringLiteral("Why direct pasting is off"));
        auto *column = static_cast<QVBoxLayout *>(m_window->layout());
        column->insertWidget(column->indexOf(m_pasteDirectlyCheckbox) + 1, m_directPasteNote);
    }
    m_directPasteNote->setText(reason);
    m_directPasteNote->show();
}

void PreferencesWindowController::show()
{
    refreshFromSettings();

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_window->adjustSize();
    if (screen) {
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }

    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PreferencesWindowController::refreshFromSettings()
{
    m_pasteDirectlyCheckbox->setChecked(Settings::pasteDirectly());
    m_launchAtLoginCheckbox->setChecked(Settings::launchAtLogin(m_loginItems));
    m_previewImagesCheckbox->setChecked(Settings::previewImagesOnHover());

    // A size set outside the program shows as 500 but stays in force until the user picks one.
    const qint64 maxItems = Settings::maxItems();
    int index = 1;
    for (int i = 0; i < int(historySizes.size()); ++i) {
        if (historySizes[i] == maxItems)
            index = i;
    }
    m_historySizePopup->setCurrentIndex(index);

    for (KeyField &field : m_keyFields) {
        const QSignalBlocker blocker(field.edit);
        field.edit->setKeySequence(GlobalHotKeys::keys(field.id));
        showHotKey(field);
    }
    updateHint();
}

void PreferencesWindowController::togglePasteDirectly()
{
    Settings::setPasteDirectly(m_pasteDirectlyCheckbox->isChecked());
}

void PreferencesWindowController::toggleLaunchAtLogin()
{
    // A refused change is only logged; the box keeps the user's state until the next refresh.
    Settings::setLaunchAtLogin(m_loginItems, m_log, m_launchAtLoginCheckbox->isChecked());
}

void PreferencesWindowController::togglePreviewImages()
{
    Settings::setPreviewImagesOnHover(m_previewImagesCheckbox->isChecked());
}

void PreferencesWindowController::changeHistorySize()
{
    const int index = m_historySizePopup->currentIndex();
    if (index < 0 || index >= int(historySizes.size()))
        return;
    const int size = historySizes[index];
    Settings::setMaxItems(size);
    m_store.setMaxItems(size);
}

void PreferencesWindowController::changeHotKey(KeyField &field)
{
    // The field records up to four combinations; a global hot key is one.
    QKeySequence keys = field.edit->keySequence();
    if (keys.count() > 1) {
        keys = QKeySequence(keys[0]);
        const QSignalBlocker blocker(field.edit);
        field.edit->setKeySequence(keys);
    }
    if (!keys.isEmpty() && !GlobalHotKeys::isAcceptable(keys)) {
        showProblem(field, QStringLiteral("Needs Ctrl, Alt or Meta"));
        return;
    }
    if (keys == GlobalHotKeys::keys(field.id) && m_hotKeys.isRegistered(field.id))
        return;
    if (field.id == GlobalHotKeys::popup)
        Settings::setPopupHotKey(keys);
    else
        Settings::setCaptureHotKey(keys);
    m_hotKeys.reregister(field.id);
    showHotKey(field);
}

void PreferencesWindowController::showHotKey(KeyField &field)
{
    const QKeySequence keys = GlobalHotKeys::keys(field.id);
    QString problem;
    if (keys.isEmpty())
        problem = QStringLiteral("Off");
    else if (!m_hotKeys.isRegistered(field.id))
        problem = QStringLiteral("Not available");
    showProblem(field, problem);
}

void PreferencesWindowController::showProblem(KeyField &field, const QString &problem)
{
    field.status->setText(problem);
    field.status->setVisible(!problem.isEmpty());
    field.edit->setAccessibleDescription(
        problem.isEmpty() ? field.description : field.description + QStringLiteral(". ") + problem);
}

void PreferencesWindowController::updateHint()
{
    m_hint->setText(shortcutHint());
}
