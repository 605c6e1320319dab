#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>

#include "platform/PlatformServices.h"

class AppComposition;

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

public:
    // Where the single-instance lock lives: $XDG_RUNTIME_DIR when it is a directory of this user
    // with mode 0700 (another user could create the lock in any other), else the data directory.
    static QString instanceLockDirectory();

private:
    std::unique_ptr<AppComposition> m_app;
    std::unique_ptr<QLockFile> m_instanceLock;
};
