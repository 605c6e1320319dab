#include "shell/AppDelegate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

#include <QMenuBar>

#include "HistoryStore.h"
#include "platform/x11/SyslogSystemLog.h"
#include "platform/x11/X11HotKeyBackend.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XdgLoginItems.h"
#include "popup/PopupController.h"
#include "recorder/Paster.h"
#include "recorder/ScreenCapturer.h"
#include "shell/HotKeyManager.h"
#include "shell/MainMenu.h"
#include "shell/PreferencesWindowController.h"
#include "shell/Settings.h"
#include "shell/StatusItemController.h"

namespace {
const QString instanceLockName = QStringLiteral("com.morvik.tandrel.lock");
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_systemLog(std::make_unique<SyslogSystemLog>()),
      m_pasteboard(std::make_unique<X11Pasteboard>()),
      m_workspace(std::make_unique<X11Workspace>()), m_keySender(std::make_unique<X11KeySender>()),
      m_loginItems(std::make_unique<XdgLoginItems>()),
      m_hotKeyBackend(std::make_unique<X11HotKeyBackend>()),
      m_capturer(std::make_unique<ScreenCapturer>(*m_systemLog)),
      m_watcher(*m_pasteboard, *m_workspace),
      m_hotkey(std::make_unique<HotKeyManager>(m_hotKeyBackend.get(), *m_systemLog))
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

// The controllers refer to the store, the paster and each other: tear down users first.
AppDelegate::~AppDelegate()
{
    m_mainMenu.reset();
    m_statusController.reset();
    m_hotkey.reset();
    m_popup.reset();
    m_preferences.reset();
    m_paster.reset();
}

bool AppDelegate::applicationDidFinishLaunching()
{
    if (terminateIfAlreadyRunning())
        return false;

    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        m_systemLog->log(QStringLiteral("Tandrel: cannot watch the clipboard on the \"%1\" display "
                                        "platform; copies are recorded only in an X11 session or "
                                        "under XWayland")
                             .arg(QGuiApplication::platformName()));

    Settings::registerDefaults();

    m_store = std::make_unique<HistoryStore>(dataDirectory(), Settings::maxItems());
    m_store->load();

    m_paster = std::make_unique<Paster>(m_watcher, *m_pasteboard, *m_workspace, *m_keySender);
    m_preferences =
        std::make_unique<PreferencesWindowController>(*m_store, *m_loginItems, *m_systemLog);
    m_popup = std::make_unique<PopupController>(*m_store, *m_paster, *m_preferences, *m_workspace);

    QPointer<AppDelegate> self(this);
    m_watcher.setOnCapture(
        [self](const ClipContent &content, const std::optional<QString> &sourceApp) {
            if (self)
                self->captured(content, sourceApp);
        });
    m_watcher.start();

    registerHotKeys();

    m_statusController =
        std::make_unique<StatusItemController>(*m_popup, *m_store, *m_preferences, [self] {
            if (self)
                self->captureDisplay();
        });
    m_mainMenu = buildMainMenu();
    return true;
}

void AppDelegate::registerHotKeys()
{
    QPointer<AppDelegate> self(this);
    m_hotkey->registerHotKey(1, Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier, [self] {
        if (self)
            self->m_popup->toggle();
    });
    m_hotkey->registerHotKey(2, Qt::Key_3, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier,
                             [self] {
                                 if (self)
                                     self->captureDisplay();
                             });
}

void AppDelegate::captureDisplay()
{
    m_capturer->captureActiveDisplay(this, [this] { m_watcher.check(); });
}

void AppDelegate::applicationWillTerminate()
{
    if (m_store)
        m_store->save();
}

bool AppDelegate::terminateIfAlreadyRunning()
{
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        directory = dataDirectory();
        QDir().mkpath(directory);
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    m_instanceLock = std::make_unique<QLockFile>(directory + QLatin1Char('/') + instanceLockName);
    // Only a lock whose process is gone is stale, however long the first instance has run.
    m_instanceLock->setStaleLockTime(0);
    // Anything but a lock held by a live process (an unwritable directory, say) must not keep the
    // only instance from starting.
    if (m_instanceLock->tryLock(0) || m_instanceLock->error() != QLockFile::LockFailedError)
        return false;
    m_systemLog->log(QStringLiteral("Tandrel: another instance is running, exiting"));
    return true;
}

QString AppDelegate::dataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tandrel");
}

void AppDelegate::captured(const ClipContent &content, const std::optional<QString> &sourceApp)
{
    m_store->add(content, sourceApp, QDateTime::currentDateTimeUtc());
    m_popup->reloadIfVisible();
}
