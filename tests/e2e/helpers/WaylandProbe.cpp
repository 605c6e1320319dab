// wayland-probe frontmost | paste | reactivate: the Wayland workspace and key sender of Tandrel
// on their own. frontmost prints the active window's app id (or an empty line); paste sends the
// paste keystroke to it; reactivate remembers the active window, prints "remembered APP_ID",
// waits for a line on standard input, brings the remembered window back to the front and prints
// the app id then in front. Exits 3 when the compositor lacks the protocol the command needs.
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySender.h"
#include "platform/wayland/WaylandWorkspace.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: wayland-probe frontmost | paste | activate APP_ID\n");
        return 2;
    }
    auto connection = std::make_shared<WaylandConnection>();
    if (!connection->isConnected()) {
        std::fprintf(stderr, "wayland-probe: no Wayland display\n");
        return 1;
    }
    WaylandWorkspace workspace(connection, QStringLiteral("wayland-probe"));
    WaylandKeySender keys(connection);
    const QString command = args.first();
    if (command == QLatin1String("frontmost")) {
        if (!workspace.isAvailable())
            return 3;
        const std::optional<AppWindow> front = workspace.frontmostApplication();
        std::printf("%s\n", front ? qPrintable(front->windowClass) : "");
        return 0;
    }
    if (command == QLatin1String("paste")) {
        if (!keys.isTrusted())
            return 3;
        keys.sendPaste(workspace.frontmostApplication());
        connection->roundtrip();
        return 0;
    }
    if (command == QLatin1String("reactivate")) {
        if (!workspace.isAvailable())
            return 3;
        const std::optional<AppWindow> remembered = workspace.frontmostApplication();
        std::printf("remembered %s\n", remembered ? qPrintable(remembered->windowClass) : "");
        std::fflush(stdout);
        // The compositor's events keep arriving while we wait for the go-ahead.
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            input.setEnabled(false);
            if (remembered && !workspace.isActive(*remembered))
                workspace.activate(*remembered);
            connection->roundtrip();
            connection->roundtrip();
            const std::optional<AppWindow> front = workspace.frontmostApplication();
            std::printf("%s\n", front ? qPrintable(front->windowClass) : "");
            QCoreApplication::quit();
        });
        return QGuiApplication::exec();
    }
    std::fprintf(stderr, "wayland-probe: unknown command %s\n", qPrintable(command));
    return 2;
}
