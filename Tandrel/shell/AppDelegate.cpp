#include "shell/AppDelegate.h"

#include <QCoreApplication>

#include "control/CommandLine.h"
#include "control/ControlService.h"
#include "shell/AppComposition.h"
#include "shell/InstanceLock.h"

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
    m_instanceLock = std::make_unique<InstanceLock>();
    // Anything but a lock held by a live process must not keep the only instance from starting.
    if (m_instanceLock->tryAcquire() != InstanceLock::Outcome::heldByAnother)
        return false;
    m_app->systemLog().log(QStringLiteral("Tandrel: another instance is running, exiting"));
    // A second launch is how a user looks for a program that shows no window.
    CommandLine::showRunningInstance();
    return true;
}
