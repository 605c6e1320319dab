#include "shell/StatusItemController.h"

#include "HistoryStore.h"
#include "popup/PopupController.h"
#include "shell/AppIcon.h"
#include "shell/KeyNames.h"
#include "shell/PreferencesWindowController.h"
#include "shell/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>

namespace {

QString versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

} // namespace

StatusItemController::StatusItemController(PopupController &popup, HistoryStore &store,
                                           PreferencesWindowController &preferences,
                                           std::function<void()> onCaptureDisplay, QObject *parent)
    : QObject(parent), m_popup(popup), m_store(store), m_preferences(preferences),
      m_onCaptureDisplay(std::move(onCaptureDisplay))
{
    // Created even without a tray host: Qt embeds it once a panel appears (a login start often
    // wins the race with the panel). Until then it has no geometry and the popup opens centred.
    m_statusItem = new QSystemTrayIcon(appIcon(), this);
    updateToolTip();
    connect(m_statusItem, &QSystemTrayIcon::activated, this, &StatusItemController::clicked);
    m_popup.setStatusItem(m_statusItem);
    m_statusItem->show();
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::clicked(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        showMenu();
        break;
    case QSystemTrayIcon::Trigger:
        m_popup.toggle(m_statusItem);
        break;
    default:
        // A double click arrives as a Trigger, which toggled already, then a DoubleClick.
        break;
    }
}

std::unique_ptr<QMenu> StatusItemController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();

    QAction *version = menu->addAction(QStringLiteral("Tandrel ") + versionText());
    version->setEnabled(false);
    menu->addSeparator();

    connect(menu->addAction(QStringLiteral("Open Clipboard History")), &QAction::triggered, this,
            &StatusItemController::openPopup);
    const QKeySequence captureKeys = Settings::captureHotKey();
    connect(menu->addAction(captureKeys.isEmpty() ? QStringLiteral("Capture Active Display")
                                                  : QStringLiteral("Capture Active Display (") +
                                                        keyText(captureKeys) + QStringLiteral(")")),
            &QAction::triggered, this, &StatusItemController::captureDisplay);
    connect(menu->addAction(QStringLiteral("Preferences\u2026")), &QAction::triggered, this,
            &StatusItemController::openPreferences);
    menu->addSeparator();

    connect(menu->addAction(QStringLiteral("Clear Unpinned History")), &QAction::triggered, this,
            &StatusItemController::clearUnpinnedHistory);
    connect(menu->addAction(QStringLiteral("Clear All History\u2026")), &QAction::triggered, this,
            &StatusItemController::clearAllHistory, Qt::QueuedConnection);
    menu->addSeparator();

    QAction *quit = menu->addAction(QStringLiteral("Quit Tandrel"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    // The menu belongs to no window, so the action's own key never matches while it is open.
    new QShortcut(quit->shortcut(), menu.get(), quit, &QAction::trigger);
    return menu;
}

void StatusItemController::updateToolTip()
{
    const QKeySequence keys = Settings::popupHotKey();
    m_statusItem->setToolTip(
        keys.isEmpty() ? QStringLiteral("Tandrel: click to open your clipboard history")
                       : QStringLiteral("Tandrel: click or press %1 to open your clipboard history")
                             .arg(keyText(keys)));
}

void StatusItemController::showMenu()
{
    // Shown without being attached to the item, so later left clicks still reach clicked().
    // The last menu is replaced only by the next one, never deleted while it handles its own click
    // or key; the alert of "Clear All History…" runs once that handling is over (queued).
    m_menu = buildMenu();
    m_menu->popup(QCursor::pos());
}

void StatusItemController::openPopup()
{
    m_popup.show(m_statusItem);
}

void StatusItemController::captureDisplay()
{
    if (m_onCaptureDisplay)
        m_onCaptureDisplay();
}

void StatusItemController::openPreferences()
{
    m_preferences.show();
}

void StatusItemController::clearUnpinnedHistory()
{
    m_store.clearUnpinned();
}

void StatusItemController::clearAllHistory()
{
    // The popup owns the alert, so the status menu and the popup's own command ask alike.
    m_popup.confirmClearAll();
}
