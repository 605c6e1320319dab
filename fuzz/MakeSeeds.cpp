// Writes a few small valid images and history files as starting corpora for the fuzzers:
// seeds/<kind>/...
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

// Encodes in memory: the QImageWriter writes through the QBuffer into bytes, so no file is
// involved until save() stores the result.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

QImage sample(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The fill is blended over the opaque white at alpha 180 of 255, so the pixels stay opaque:
    // red becomes 255 - 55 * 180 / 255, about 216.
    painter.fillRect(0, 0, width / 2, height / 2, QColor(200, 30, 40, 180));
    painter.drawLine(0, height - 1, width - 1, 0);
    return image;
}

// A PNG with an eXIf chunk (orientation 6) before IDAT; the CRC is left zero, readers of
// the header do not check it.
QByteArray withExif(const QByteArray &png)
{
    const QByteArray exif =
        QByteArray::fromHex("4d4d002a00000008000101120003000000010006000000000000");
    QByteArray chunk;
    // A PNG chunk starts with the length of its data alone, most significant byte first; type and
    // CRC are not counted. The 26 bytes here give 00 00 00 1a.
    const quint32 length = quint32(exif.size());
    for (int shift : {24, 16, 8, 0})
        chunk.append(char(length >> shift));
    chunk.append("eXIf").append(exif).append(QByteArray(4, '\0'));
    // 33 is the end of IHDR: 8 bytes of signature, then 4 of length, 4 of type, 13 of data and 4
    // of CRC. The new chunk goes there because IHDR has to stay first.
    return png.left(33) + chunk + png.mid(33);
}

// Creates the folder if needed and replaces a file of the same name. A folder that cannot be made
// shows up as a failed open, and a short write also gives false.
bool save(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <directory>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QImage rgb = sample(16, 12, QImage::Format_RGB32);
    const QImage argb = sample(9, 7, QImage::Format_ARGB32);
    const QImage gray = sample(8, 8, QImage::Format_Grayscale8);
    const QByteArray png = encoded(rgb, "png");
    // The chain stops at the first file that fails, leaving the later ones unwritten.
    const bool ok = save(root + "/png", "rgb.png", png) &&
                    save(root + "/png", "argb.png", encoded(argb, "png")) &&
                    save(root + "/png", "exif.png", withExif(png)) &&
                    save(root + "/tiff", "rgb.tiff", encoded(rgb, "tiff")) &&
                    save(root + "/tiff", "argb.tiff", encoded(argb, "tiff")) &&
                    save(root + "/tiff", "gray.tiff", encoded(gray, "tiff")) &&
                    save(root + "/jpeg", "rgb.jpg", encoded(rgb, "jpeg")) &&
                    save(root + "/jpeg", "gray.jpg", encoded(gray, "jpeg"));
    // pixelSize(data) takes every kind.
    QDir().mkpath(root + "/pixelsize");
    // Runs after the saves because it lists what is on disk. The kind goes in front of the name:
    // png/rgb.png becomes pixelsize/png-rgb.png.
    for (const char *kind : {"png", "tiff", "jpeg"}) {
        const QString dir = root + QLatin1Char('/') + QLatin1String(kind);
        for (const QString &name : QDir(dir).entryList(QDir::Files))
            QFile::copy(dir + QLatin1Char('/') + name,
                        root + "/pixelsize/" + QLatin1String(kind) + QLatin1Char('-') + name);
    }
    // History files: empty, and two entries using every member and the escapes the writer uses.
    const QByteArray entries =
        R"({"items":[{"byteSize":11,"contentHash":")" + QByteArray(64, 'a') +
        R"(","createdAt":"2024-05-01T09:30:00Z","id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
        R"("kind":"text","label":"L\u00e9","lastUsedAt":"2024-05-01T10:00:00Z","pinned":true,)"
        R"("pinnedAt":"2024-05-02T00:00:00Z","shortcutLetter":"k","sourceApp":"a\/b",)"
        R"("text":"line\none \"q\" \ud83d\ude00"},{"byteSize":5,"contentHash":")" +
        QByteArray(64, 'b') +
        R"(","createdAt":"2024-05-01T09:30:00.5+02:00","id":"00000000-0000-0000-0000-000000000000",)"
        R"("imageFilename":"x.png","kind":"image","lastUsedAt":"2024-05-01T10:00:00Z",)"
        R"("pinned":false,"text":""}],"version":1})";
    // Tried even when an image could not be saved; either failure makes the exit status 1, while 2
    // is kept for wrong usage.
    const bool historyOk = save(root + "/history", "empty.json", R"({"items":[],"version":1})") &&
                           save(root + "/history", "entries.json", entries);
    return ok && historyOk ? 0 : 1;
}
