#include "shell/PreferencesWindowController.h"

#include "HistoryStore.h"
#include "platform/LoginItems.h"
#include "platform/SystemLog.h"
#include "shell/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString keyText(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

// The hint names the keys as this platform writes them; a ⌘ glyph means nothing on a PC keyboard.
QString shortcutHint()
{
    const QString separator = QStringLiteral("  \u00B7  ");
    QString pinsPrefix = keyText(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    pinsPrefix.chop(1);
    return QStringLiteral("Popup: ") + keyText(Qt::META | Qt::SHIFT | Qt::Key_C) + separator +
           QStringLiteral("Quick paste: ") + keyText(Qt::CTRL | Qt::SHIFT | Qt::Key_1) +
           QStringLiteral("\u20139") + separator + QStringLiteral("Pins: ") + pinsPrefix +
           QStringLiteral("letter") + separator + QStringLiteral("Active display: ") +
           keyText(Qt::META | Qt::ALT | Qt::SHIFT | Qt::Key_3);
}

} // namespace

PreferencesWindowController::PreferencesWindowController(HistoryStore &store,
                                                         LoginItems &loginItems, SystemLog &log,
                                                         QObject *parent)
    : QObject(parent), m_store(store), m_loginItems(loginItems), m_log(log),
      m_window(std::make_unique<QWidget>())
{
    // A plain top-level QWidget only hides on close, so the same window comes back next time.
    m_window->setWindowTitle(QStringLiteral("Tandrel Preferences"));
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_window->setFixedSize(470, 230);
    buildUI();
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::buildUI()
{
    QWidget *content = m_window.get();

    m_pasteDirectlyCheckbox =
        new QCheckBox(QStringLiteral("Paste directly (needs Accessibility)"), content);
    // clicked(), not toggled(): refreshing the boxes from the settings must not write them back.
    connect(m_pasteDirectlyCheckbox, &QCheckBox::clicked, this,
            &PreferencesWindowController::togglePasteDirectly);

    m_launchAtLoginCheckbox = new QCheckBox(QStringLiteral("Launch at login"), content);
    m_launchAtLoginCheckbox->setEnabled(m_loginItems.canChange());
    connect(m_launchAtLoginCheckbox, &QCheckBox::clicked, this,
            &PreferencesWindowController::toggleLaunchAtLogin);

    m_previewImagesCheckbox = new QCheckBox(QStringLiteral("Preview images on hover"), content);
    connect(m_previewImagesCheckbox, &QCheckBox::clicked, this,
            &PreferencesWindowController::togglePreviewImages);

    auto *sizeLabel = new QLabel(QStringLiteral("History size:"), content);

    m_historySizePopup = new QComboBox(content);
    for (int size : historySizes)
        m_historySizePopup->addItem(QString::number(size) + QStringLiteral(" items"));
    // activated() fires for the user's choice only, also when the same size is chosen again.
    connect(m_historySizePopup, &QComboBox::activated, this,
            &PreferencesWindowController::changeHistorySize);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(sizeLabel);
    row->addWidget(m_historySizePopup);
    row->addStretch();

    auto *hint = new QLabel(shortcutHint(), content);
    QFont hintFont = hint->font();
    hintFont.setPixelSize(11);
    hint->setFont(hintFont);
    hint->setForegroundRole(QPalette::PlaceholderText);
    // The key names are longer than glyphs; wrapping keeps the whole line inside the margin.
    hint->setWordWrap(true);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(14);
    column->addWidget(m_pasteDirectlyCheckbox, 0, Qt::AlignLeft);
    column->addWidget(m_launchAtLoginCheckbox, 0, Qt::AlignLeft);
    column->addWidget(m_previewImagesCheckbox, 0, Qt::AlignLeft);
    column->addLayout(row);
    column->addWidget(hint);
    column->addStretch();
}

void PreferencesWindowController::show()
{
    refreshFromSettings();

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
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
    const int maxItems = Settings::maxItems();
    int index = 1;
    for (int i = 0; i < int(historySizes.size()); ++i) {
        if (historySizes[i] == maxItems)
            index = i;
    }
    m_historySizePopup->setCurrentIndex(index);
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
