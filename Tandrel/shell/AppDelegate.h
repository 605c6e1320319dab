#pragma once

#include <QObject>

#include <memory>

#include "platform/PlatformServices.h"

class AppComposition;
class InstanceLock;

// The program's run: the single-instance check, then the application built from the platform
// the session offers, and the history saved when the application quits.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // Creates the platform services and the watcher, which records the clipboard's current
    // change count: whatever is on the clipboard at launch is never captured.
    explicit AppDelegate(PlatformServices platform, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The startup sequence, once the application object exists. False when another instance
    // is running: the caller exits without touching the history.
    bool applicationDidFinishLaunching();
    // Saves the history; connected to QCoreApplication::aboutToQuit.
    void applicationWillTerminate();

private:
    bool terminateIfAlreadyRunning();

    std::unique_ptr<AppComposition> m_app;
    std::unique_ptr<InstanceLock> m_instanceLock;
};
