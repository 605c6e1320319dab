#include "shell/AppComposition.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

#include "HistoryStore.h"
#include "LogCategories.h"
#include "control/ControlService.h"
#include "popup/PopupController.h"
#include "recorder/ClipboardWatcher.h"
#include "recorder/Paster.h"
#include "recorder/ScreenCapturer.h"
#include "shell/GlobalHotKeys.h"
#include "shell/HistoryNotices.h"
#include "shell/HotKeyManager.h"
#include "shell/KeyNames.h"
#include "shell/MainMenu.h"
#include "shell/PreferencesWindowController.h"
#include "shell/Settings.h"
#include "shell/StatusItemController.h"

AppComposition::AppComposition(PlatformServices platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)),
      m_capturer(
          std::make_unique<ScreenCapturer>(*m_platform.systemLog, m_platform.captureProgram)),
      m_watcher(std::make_unique<ClipboardWatcher>(*m_platform.pasteboard, *m_platform.workspace)),
      m_hotkey(
          std::make_unique<HotKeyManager>(m_platform.hotKeyBackend.get(), *m_platform.systemLog))
{
    QPointer<AppComposition> self(this);
    m_globalHotKeys = std::make_unique<GlobalHotKeys>(
        *m_hotkey, *m_platform.notifier,
        [self] {
            if (self)
                self->m_popup->toggle();
        },
        [self] {
            if (self)
                self->captureDisplay();
        });
}

// The controllers refer to the store, the paster and each other: tear down users first.
AppComposition::~AppComposition()
{
    m_control.reset();
    m_mainMenu.reset();
    m_statusController.reset();
    m_globalHotKeys.reset();
    m_hotkey.reset();
    m_popup.reset();
    m_preferences.reset();
    m_paster.reset();
    m_watcher.reset();
    m_historyNotices.reset();
    m_store.reset();
}

void AppComposition::launch(const AppOptions &options)
{
    Settings::registerDefaults();

    const QString directory =
        options.dataDirectory.isEmpty() ? defaultDataDirectory() : options.dataDirectory;
    // The store creates the folder: its absence is how the very first start is told.
    const bool firstStart = !QFileInfo::exists(directory);
    m_store = std::make_unique<HistoryStore>(directory, Settings::maxItems());
    m_historyNotices = std::make_unique<HistoryNotices>(*m_store, *m_platform.notifier);
    m_store->load();
    // Told now, while the user still knows what the history held, not at the first copy.
    m_store->setUnreadableFileAside();
    qCDebug(lcShell) << "history of" << m_store->items().size() << "entries in" << directory;
    // A copy into a long history must not wait for the file to reach the disk.
    m_store->setSavesInBackground(true);
    m_store->setThumbnails(ThumbnailFiles(ThumbnailFiles::defaultDirectory()));

    m_paster = std::make_unique<Paster>(*m_watcher, *m_platform.pasteboard, *m_platform.workspace,
                                        *m_platform.keySender);
    m_preferences = std::make_unique<PreferencesWindowController>(
        *m_store, *m_platform.loginItems, *m_platform.systemLog, *m_globalHotKeys);
    showDirectPasteAvailability();
    // Where the desktop asks the user first, the answer comes later.
    connect(m_platform.keySender.get(), &KeySender::availabilityChanged, this,
            &AppComposition::showDirectPasteAvailability);
    m_popup = std::make_unique<PopupController>(*m_store, *m_paster, *m_preferences,
                                                *m_platform.workspace);

    QPointer<AppComposition> self(this);
    m_watcher->setOnCapture(
        [self](const ClipContent &content, const std::optional<QString> &sourceApp) {
            if (self)
                self->captured(content, sourceApp);
        });
    m_watcher->start();

    m_globalHotKeys->registerAll();

    m_statusController =
        std::make_unique<StatusItemController>(*m_popup, *m_store, *m_preferences, [self] {
            if (self)
                self->captureDisplay();
        });
    m_platform.notifier->setTrayIcon(m_statusController->statusItem());
    connect(m_globalHotKeys.get(), &GlobalHotKeys::keysChanged, m_statusController.get(),
            &StatusItemController::updateToolTip);
    m_mainMenu = buildMainMenu();
    // A menu bar without parent is never shown on X11, so no window would see its Quit key;
    // the preferences window carries it itself (the popup and the tray menu have their own).
    m_preferences->window()->addAction(quitAction(*m_mainMenu));
    if (firstStart)
        welcome(options.trayHostGraceMs);
    m_control = std::make_unique<ControlService>(*m_store, *m_popup, *m_paster, [self] {
        if (self)
            self->captureDisplay();
    });
}

void AppComposition::showDirectPasteAvailability()
{
    const QString reason =
        m_platform.keySender->isTrusted() ? QString() : m_platform.keySender->unavailableReason();
    m_preferences->setDirectPasteUnavailable(reason);
    if (!reason.isEmpty() && reason != m_loggedPasteReason)
        m_platform.systemLog->log(QStringLiteral("Tandrel: direct paste is unavailable: ") +
                                  reason);
    m_loggedPasteReason = reason;
}

void AppComposition::welcome(int trayHostGraceMs)
{
    m_platform.notifier->notify(
        QStringLiteral("Tandrel is running"),
        m_globalHotKeys->isRegistered(GlobalHotKeys::popup)
            ? keyText(Settings::popupHotKey()) + QStringLiteral(" opens your clipboard history")
            : QStringLiteral("The tray icon or the command tandrel show opens your clipboard "
                             "history"));
    // A desktop without a tray (stock GNOME) would otherwise show nothing at all.
    QTimer::singleShot(trayHostGraceMs, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            m_popup->show();
    });
}

void AppComposition::captureDisplay()
{
    m_capturer->captureActiveDisplay(this, [this] { m_watcher->check(); });
}

void AppComposition::saveHistory()
{
    if (m_store) {
        m_store->save();
        m_store->waitForSaves();
    }
}

QString AppComposition::defaultDataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tandrel");
}

void AppComposition::captured(const ClipContent &content, const std::optional<QString> &sourceApp)
{
    // An open popup follows through the store's change notice.
    const std::optional<ClipItem> item =
        m_store->add(content, sourceApp, QDateTime::currentDateTimeUtc());
    if (!item)
        return;
    // The row's thumbnail is made now, off the GUI thread, so no opening of the popup waits for it.
    if (const std::optional<QString> path = m_store->imageURL(*item)) {
        QThreadPool::globalInstance()->start(
            [files = m_store->thumbnails(), path = *path, name = *item->imageFilename] {
                if (files.isEnabled() && !QFile::exists(files.pathFor(name)))
                    files.make(path, name);
            });
    }
}

std::unique_ptr<AppComposition> buildApplication(PlatformServices platform,
                                                 const AppOptions &options)
{
    auto app = std::make_unique<AppComposition>(std::move(platform));
    app->launch(options);
    return app;
}
