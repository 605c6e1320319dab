/*
 * Owns the parts of the running program and takes them through start and shutdown. The constructor
 * builds the system-facing objects and a watcher on two of them; the launch step then takes a lock
 * file that admits one instance, loads the history and starts the watcher, whose handler adds each
 * reported clip to the store with the current UTC time. A launch that returns false has set up no
 * store. The store is saved when the application is about to quit.
 */
#include "AppDelegate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

#include "HistoryStore.h"
#include "Paster.h"
#include "Settings.h"
#include "platform/x11/SyslogSystemLog.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XdgLoginItems.h"

namespace {
const QString instanceLockName = QStringLiteral("com.morvik.tandrel.lock");
} // namespace

// m_watcher is built from references to *m_pasteboard and *m_workspace, so both must be
// initialised before it; that order comes from the class declaration, not from this list.
AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent),
      m_systemLog(std::make_unique<SyslogSystemLog>()),
      m_pasteboard(std::make_unique<X11Pasteboard>()),
      m_workspace(std::make_unique<X11Workspace>()),
      m_keySender(std::make_unique<X11KeySender>()),
      m_loginItems(std::make_unique<XdgLoginItems>()),
      m_watcher(*m_pasteboard, *m_workspace)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching()
{
    // Runs before the store exists, so a second instance neither reads the history nor, at quit,
    // writes it over the first one's.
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

    QPointer<AppDelegate> self(this);
    m_watcher.setOnCapture([self](const ClipContent &content,
                                  const std::optional<QString> &sourceApp) {
        if (self)
            self->captured(content, sourceApp);
    });
    // Started last: captured() uses m_store without a check, so the store must be there before the
    // first report.
    m_watcher.start();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    if (m_store)
        m_store->save();
}

bool AppDelegate::terminateIfAlreadyRunning()
{
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable, or one that names no directory, falls back to the data directory. That is
    // created first, because the lock file needs it to exist, and narrowed to its owner (mode
    // 0700).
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Tandrel");
}

void AppDelegate::captured(const ClipContent &content, const std::optional<QString> &sourceApp)
{
    m_store->add(content, sourceApp, QDateTime::currentDateTimeUtc());
}
