// clipboard-owner [--hang] [--photo WxH] TYPE=VALUE...: takes the CLIPBOARD selection offering
// every TYPE at once, prints "ready" and serves requests until another program takes the selection
// over. VALUE "@image:WxH" is a generated image in TYPE's format (image/png, image/tiff,
// image/jpeg).
// --photo WxH offers a photo-like image the way Qt programs copy images: Qt encodes it only when
// a format is asked for, which takes seconds at 3840x2160.
// --hang stops answering right after taking the selection, like a frozen program.
#include "Offers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {

// Smooth shading with fine grain: compresses about as badly as a photograph does.
QImage photo(const QString &size)
{
    const QStringList wh = size.split(QLatin1Char('x'));
    QImage image(wh.value(0).toInt(), wh.value(1).toInt(), QImage::Format_RGB32);
    QRandomGenerator generator(1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(generator.bounded(16));
            line[x] = qRgb((x * 255 / image.width() + grain) & 0xff,
                           (y * 255 / image.height() + grain) & 0xff, (x + y + grain) & 0xff);
        }
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    bool hang = false;
    auto *data = new QMimeData;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--hang")) {
            hang = true;
            continue;
        }
        if (argument == QLatin1String("--photo") && i + 1 < arguments.size()) {
            data->setImageData(photo(arguments[++i]));
            continue;
        }
        if (!addOffer(*data, argument, "clipboard-owner"))
            return 2;
    }

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    QCoreApplication::processEvents();
    std::puts("ready");
    std::fflush(stdout);
    if (hang) {
        for (;;)
            QThread::sleep(60);
    }
    return QGuiApplication::exec();
}
