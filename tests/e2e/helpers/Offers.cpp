/*
 * Turns a TYPE=VALUE argument into data stored under that type: addOffer splits the argument, and
 * value makes the bytes, either the text as UTF-8 or a newly encoded image.
 */
#include "Offers.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>

#include <cstdio>

namespace {

QByteArray value(const QString &type, const QString &text)
{
    static const QString imagePrefix = QStringLiteral("@image:");
    if (!text.startsWith(imagePrefix))
        return text.toUtf8();
    const QStringList size = text.mid(imagePrefix.size()).split(QLatin1Char('x'));
    QImage image(size.value(0).toInt(), size.value(1).toInt(), QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The part after the slash picks the encoder: image/png gives png.
    QImageWriter(&buffer, type.section(QLatin1Char('/'), 1).toLatin1()).write(image);
    return bytes;
}

} // namespace

bool addOffer(QMimeData &data, const QString &argument, const char *program)
{
    const qsizetype split = argument.indexOf(QLatin1Char('='));
    // The first equals sign splits, so a=b=c offers b=c as a. An empty value is accepted, an empty
    // type is not.
    if (split <= 0) {
        std::fprintf(stderr, "%s: expected TYPE=VALUE, got %s\n", program, qPrintable(argument));
        return false;
    }
    const QString type = argument.left(split);
    data.setData(type, value(type, argument.mid(split + 1)));
    return true;
}
