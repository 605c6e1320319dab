// tandrel-screencapture -c -D N: puts a PNG of display N (1-based, in Qt's screen order; 0 for the
// display the user is at, see chooseScreen) on the clipboard and exits; xclip keeps serving the
// image after we are gone, or wl-copy on Qt's Wayland platform or when Tandrel watches the Wayland
// clipboard (TANDREL_CLIPBOARD=wayland, set by the app for its children).

#include "PortalScreenshot.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCursor>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <cstdio>
#include <optional>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "tandrel-screencapture: %s\n", qPrintable(message));
    return 1;
}

std::optional<QByteArray> encodePng(const QImage &image, QString *error)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's default PNG compression takes seconds on a large screen; this costs ~15 % in size.
    writer.setQuality(80);
    if (!writer.write(image)) {
        *error = QStringLiteral("could not encode PNG: %1").arg(writer.errorString());
        return std::nullopt;
    }
    return png;
}

// Runs program with input on its standard input; true when it exits with status 0.
bool run(const QString &program, const QStringList &arguments, const QByteArray &input,
         QByteArray *output, QString *error)
{
    QProcess process;
    // A clipboard tool's background server inherits our descriptors: only a pipe of ours, never
    // our caller's standard output, so nobody waiting on it hangs until the clipboard changes.
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        *error = QStringLiteral("failed to run %1: %2").arg(program, process.errorString());
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 exited with status %2: %3")
                     .arg(program)
                     .arg(process.exitCode())
                     .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// Wayland: the screencopy protocol through grim on wlroots compositors, else the desktop
// portal's screenshot cut down to the screen.
std::optional<QByteArray> captureWayland(const QScreen *screen, QString *error)
{
    QByteArray png;
    QString grimError;
    if (run(QStringLiteral("grim"), {QStringLiteral("-o"), screen->name(), QStringLiteral("-")}, {},
            &png, &grimError) &&
        !png.isEmpty())
        return png;

    PortalScreenshot portal;
    QString portalError;
    const QImage desktop = portal.take(&portalError);
    if (desktop.isNull()) {
        *error = grimError + QStringLiteral("; ") + portalError;
        return std::nullopt;
    }
    // The portal's image spans every screen; scale our logical geometry to its pixels.
    const QRect all = screen->virtualGeometry();
    const double scale = all.width() > 0 ? double(desktop.width()) / all.width() : 1.0;
    const QRect own = screen->geometry().translated(-all.topLeft());
    const QRect pixels(int(own.x() * scale), int(own.y() * scale), int(own.width() * scale),
                       int(own.height() * scale));
    return encodePng(desktop.copy(pixels.intersected(desktop.rect())), error);
}

// The output with the keyboard focus, as sway reports it; empty on other compositors.
QString swayFocusedOutput()
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return {};
    QByteArray json;
    QString error;
    if (!run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_outputs")}, {},
             &json, &error))
        return {};
    const QJsonArray outputs = QJsonDocument::fromJson(json).array();
    for (const QJsonValueConstRef output : outputs) {
        if (output[QLatin1String("focused")].toBool())
            return output[QLatin1String("name")].toString();
    }
    return {};
}

// Display 0 is the one under the pointer where its position is known (X11). Wayland tells no
// program where the pointer is: there it is the output with the keyboard focus where the
// compositor says which, else the primary one.
QScreen *chooseScreen(bool wayland)
{
    if (!wayland)
        return QGuiApplication::screenAt(QCursor::pos());
    const QString focused = swayFocusedOutput();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (!focused.isEmpty() && screen->name() == focused)
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

std::optional<QByteArray> captureX11(QScreen *screen, QString *error)
{
    const QImage image = screen->grabWindow(0).toImage();
    if (image.isNull()) {
        *error = QStringLiteral("could not grab the display");
        return std::nullopt;
    }
    return encodePng(image, error);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tandrel-screencapture"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Copies a screenshot of a display to the clipboard."));
    parser.addHelpOption();
    const QCommandLineOption clipboard(QStringLiteral("c"),
                                       QStringLiteral("Put the image on the clipboard."));
    const QCommandLineOption display(
        QStringLiteral("D"),
        QStringLiteral("Capture display <number> (from 1; 0: the one under the pointer, or with "
                       "the keyboard focus on Wayland)."),
        QStringLiteral("number"), QStringLiteral("1"));
    parser.addOption(clipboard);
    parser.addOption(display);
    parser.process(app);

    if (!parser.isSet(clipboard))
        return fail(QStringLiteral("only -c (to the clipboard) is supported"));
    bool ok = false;
    const int number = parser.value(display).toInt(&ok);
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!ok || number < 0 || number > screens.size())
        return fail(QStringLiteral("no display %1 (there are %2)")
                        .arg(parser.value(display))
                        .arg(screens.size()));

    const bool wayland = QGuiApplication::platformName() == QLatin1String("wayland");
    QScreen *screen = number == 0 ? chooseScreen(wayland) : screens.at(number - 1);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return fail(QStringLiteral("no display"));
    QString error;
    const std::optional<QByteArray> png =
        wayland ? captureWayland(screen, &error) : captureX11(screen, &error);
    if (!png)
        return fail(QStringLiteral("display %1: %2").arg(number).arg(error));

    // The X11 clipboard reaches Wayland programs only while an X11 window has the focus.
    const bool toWayland = wayland || qgetenv("TANDREL_CLIPBOARD") == "wayland";
    const bool copied = toWayland ? run(QStringLiteral("wl-copy"),
                                        {QStringLiteral("--type"), QStringLiteral("image/png")},
                                        *png, nullptr, &error)
                                  : run(QStringLiteral("xclip"),
                                        {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-t"), QStringLiteral("image/png")},
                                        *png, nullptr, &error);
    return copied ? 0 : fail(error);
}
