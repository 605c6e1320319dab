// thumbnail_peak FILE [--whole]: the row thumbnail (280 pixels) of one PNG file, with the time it
// took and the process's peak resident memory (VmHWM) before and after. --whole decodes the
// whole image with Qt and scales it instead, as the thumbnails were made before.
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>

#include <cstdio>

#include "ClipboardImage.h"

namespace {

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: thumbnail_peak FILE [--whole]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool whole = argc > 2 && QByteArray(argv[2]) == "--whole";
    const long before = peakKb();
    QElapsedTimer timer;
    timer.start();
    QImage thumbnail;
    if (whole) {
        QImageReader reader(path);
        reader.setAllocationLimit(2048);
        const QImage image = reader.read();
        if (!image.isNull())
            thumbnail = image.scaled(280, 280, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (const std::optional<QImage> made = ClipboardImage::makeThumbnail(path, 280)) {
        thumbnail = *made;
    }
    const qint64 ms = timer.elapsed();
    std::printf("%s %dx%d in %lld ms, peak resident %ld kB before, %ld kB after\n",
                whole ? "whole-image decode:" : "row by row:", thumbnail.width(),
                thumbnail.height(), ms, before, peakKb());
    return thumbnail.isNull() ? 1 : 0;
}
