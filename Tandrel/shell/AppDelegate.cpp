#include "shell/AppDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "control/CommandLine.h"
#include "control/ControlService.h"
#include "shell/AppComposition.h"

namespace {
const QString instanceLockName = QStringLiteral("com.morvik.tandrel.lock");
} // namespace

AppDelegate::AppDelegate(PlatformServices platform, QObject *parent)
    : QObject(parent), m_app(std::make_unique<AppComposition>(std::move(platform)))
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching()
{
    if (terminateIfAlreadyRunning())
        return false;

    m_app->launch();
    if (const std::optional<QString> error = m_app->control()->registerOnSessionBus())
        m_app->systemLog().log(QStringLiteral("Tandrel: the command line cannot reach this "
                                              "instance: no session bus name (") +
                               *error + QLatin1Char(')'));
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    m_app->saveHistory();
}

QString AppDelegate::instanceLockDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat status;
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &status) == 0 &&
        S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 07777) == 0700)
        return runtime;
    const QString directory = AppComposition::defaultDataDirectory();
    QDir().mkpath(directory);
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return directory;
}

bool AppDelegate::terminateIfAlreadyRunning()
{
    const QString directory = instanceLockDirectory();
    m_instanceLock = std::make_unique<QLockFile>(directory + QLatin1Char('/') + instanceLockName);
    // Only a lock whose process is gone is stale, however long the first instance has run.
    m_instanceLock->setStaleLockTime(0);
    // Anything but a lock held by a live process (an unwritable directory, say) must not keep the
    // only instance from starting.
    if (m_instanceLock->tryLock(0)) {
        // Like everything in the data directory, owner-only (QLockFile follows the umask).
        QFile::setPermissions(directory + QLatin1Char('/') + instanceLockName,
                              QFile::ReadOwner | QFile::WriteOwner);
        return false;
    }
    if (m_instanceLock->error() != QLockFile::LockFailedError)
        return false;
    m_app->systemLog().log(QStringLiteral("Tandrel: another instance is running, exiting"));
    // A second launch is how a user looks for a program that shows no window.
    CommandLine::showRunningInstance();
    return true;
}
