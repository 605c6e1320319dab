#include "shell/AppDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

bool AppDelegate::terminateIfAlreadyRunning()
{
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        directory = AppComposition::defaultDataDirectory();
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
    m_app->systemLog().log(QStringLiteral("Tandrel: another instance is running, exiting"));
    // A second launch is how a user looks for a program that shows no window.
    CommandLine::showRunningInstance();
    return true;
}
