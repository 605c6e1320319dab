// image-info FILE [FORMAT]: prints "FORMAT WIDTHxHEIGHT" of the image in FILE as Qt's readers
// decode it (FORMAT forces a reader), or fails with status 1 when it cannot be decoded.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: image-info FILE [FORMAT]\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]),
                        argc == 3 ? QByteArray(argv[2]) : QByteArray());
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "image-info: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    std::printf("%s %dx%d\n", format.constData(), image.width(), image.height());
    return 0;
}
