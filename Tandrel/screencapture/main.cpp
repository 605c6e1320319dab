// tandrel-screencapture -c -D N: puts a PNG of display N (1-based, in Qt's screen order) on the
// clipboard and exits; xclip keeps serving the image after we are gone, or wl-copy when Tandrel
// watches the Wayland clipboard (TANDREL_CLIPBOARD=wayland, set by the app for its children).

#include <QBuffer>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "tandrel-screencapture: %s\n", qPrintable(message));
    return 1;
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
    const QCommandLineOption display(QStringLiteral("D"),
                                     QStringLiteral("Capture display <number> (from 1)."),
                                     QStringLiteral("number"), QStringLiteral("1"));
    parser.addOption(clipboard);
    parser.addOption(display);
    parser.process(app);

    if (!parser.isSet(clipboard))
        return fail(QStringLiteral("only -c (to the clipboard) is supported"));
    bool ok = false;
    const int number = parser.value(display).toInt(&ok);
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!ok || number < 1 || number > screens.size())
        return fail(QStringLiteral("no display %1 (there are %2)")
                        .arg(parser.value(display))
                        .arg(screens.size()));

    const QImage image = screens.at(number - 1)->grabWindow(0).toImage();
    if (image.isNull())
        return fail(QStringLiteral("could not grab display %1").arg(number));

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's default PNG compression takes seconds on a large screen; this costs ~15 % in size.
    writer.setQuality(80);
    if (!writer.write(image))
        return fail(QStringLiteral("could not encode PNG: %1").arg(writer.errorString()));

    // The X11 clipboard reaches Wayland programs only while an X11 window has the focus.
    const bool wayland = qgetenv("TANDREL_CLIPBOARD") == "wayland";
    const QString program = wayland ? QStringLiteral("wl-copy") : QStringLiteral("xclip");
    const QStringList arguments =
        wayland ? QStringList{QStringLiteral("--type"), QStringLiteral("image/png")}
                : QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                              QStringLiteral("-t"), QStringLiteral("image/png")};
    QProcess copier;
    // The copier's background server inherits our descriptors: only a pipe of ours, never our
    // caller's standard output, so nobody waiting on it hangs until the clipboard changes hands.
    copier.setStandardOutputFile(QProcess::nullDevice());
    copier.start(program, arguments);
    if (!copier.waitForStarted(-1))
        return fail(QStringLiteral("failed to run %1: %2").arg(program, copier.errorString()));
    copier.write(png);
    copier.closeWriteChannel();
    copier.waitForFinished(-1);
    if (copier.exitStatus() != QProcess::NormalExit || copier.exitCode() != 0) {
        return fail(QStringLiteral("%1 exited with status %2: %3")
                        .arg(program)
                        .arg(copier.exitCode())
                        .arg(QString::fromLocal8Bit(copier.readAllStandardError()).trimmed()));
    }
    return 0;
}
