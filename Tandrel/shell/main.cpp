#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/socket.h>
#include <unistd.h>

#include "control/CommandLine.h"
#include "platform/PlatformChooser.h"
#include "platform/x11/SyslogSystemLog.h"
#include "shell/AppDelegate.h"
#include "shell/AppIcon.h"

namespace {

// The write end of the self-pipe; a signal handler may do no more than write(2) to it.
int quitSignalFd = -1;
// Set once the event loop runs. Until then nothing reads the pipe, and nothing needs saving: the
// history is as it was read.
volatile sig_atomic_t eventLoopRunning = 0;

void quitSignalHandler(int signal)
{
    if (!eventLoopRunning) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalFd, &byte, 1);
}

// SIGTERM, SIGHUP and SIGINT end the event loop normally, so the history is saved on the way out.
void installQuitSignals(QCoreApplication &app)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    quitSignalFd = fds[0];
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    struct sigaction action = {};
    action.sa_handler = quitSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tandrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tandrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TANDREL_VERSION));
}

} // namespace

int main(int argc, char *argv[])
{
    // Any argument makes this a command: it needs no display and never takes the instance lock.
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        setIdentity();
        return CommandLine::run(QCoreApplication::arguments());
    }

#ifdef __GLIBC__
    // A fixed threshold: glibc otherwise raises it to the size of the largest block freed (the
    // history file read at launch, each save's encoding), after which long texts and those
    // passing buffers share the heap and the freed ones are never returned (12 MB at 5,000
    // entries, 33 MB with a 25 MB history).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif

    // Before the application object: the choice decides which platform Qt starts on.
    const PlatformChoice choice = choosePlatform();
    if (choice.backend == PlatformChoice::Backend::none) {
        SyslogSystemLog().log(choice.description);
        return 1;
    }
    if (!choice.qtPlatform.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice.qtPlatform);
    // The capture tool, a child, puts its image on the clipboard that this process watches.
    if (choice.backend == PlatformChoice::Backend::wayland)
        qputenv("TANDREL_CLIPBOARD", "wayland");

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    setIdentity();
    QApplication::setWindowIcon(appIcon());
    // Our windows' Wayland app id, matching data/tandrel.desktop; compositor rules name it.
    QApplication::setDesktopFileName(QStringLiteral("tandrel"));
    installQuitSignals(app);

    QString error;
    PlatformServices platform = createPlatform(choice, &error);
    if (!platform.pasteboard) {
        SyslogSystemLog().log(error);
        return 1;
    }
    platform.systemLog->log(choice.description);
    AppDelegate delegate(std::move(platform));
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    QTimer::singleShot(0, &app, [] { eventLoopRunning = 1; });
    return QApplication::exec();
}
