#include "ClipboardImage.h"

#include "PngThumbnail.h"
#include "PngWriter.h"
#include "RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ClipboardImage {

namespace {

// Clipboard images come from any program, and a few hundred bytes can claim 60,000 x 60,000.
// Nothing with more pixels than this is decoded or stored; an 8K screenshot (33 MP) fits three
// times over, and at 4 bytes a pixel the decoded frame matches maxRawBytes.
constexpr qint64 maxDecodedPixels = 100'000'000;
// Qt's own guard (128 MB) refuses a 6000 x 6000 photo; ours admits the pixel bound at 8 bytes a
// pixel (16-bit channels) and still stops a handler that allocates more than it claimed.
constexpr int allocationLimitMB = int((maxDecodedPixels * 8 + (1 << 20) - 1) >> 20);

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 pngSignatureLength = 8;

// Reads `length` bytes at `offset`; a short or empty result means the bytes are not there.
using ByteSource = std::function<QByteArray(qint64 offset, qint64 length)>;

quint32 bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

struct PngHeader
{
    qint64 width = 0;
    qint64 height = 0;
    int orientation = 1;
    quint32 frameCount = 1;
};

// Orientation from an eXIf payload (a TIFF-structured Exif block); 1 when absent or malformed.
int exifOrientation(const QByteArray &exif)
{
    if (exif.size() < 8)
        return 1;
    const bool little = exif.startsWith(QByteArray("II*\0", 4));
    const bool big = exif.startsWith(QByteArray("MM\0*", 4));
    if (!little && !big)
        return 1;
    const auto *u = reinterpret_cast<const uchar *>(exif.constData());
    auto read16 = [&](qint64 at) -> quint32 {
        return little ? quint32(u[at]) | (quint32(u[at + 1]) << 8)
                      : (quint32(u[at]) << 8) | quint32(u[at + 1]);
    };
    auto read32 = [&](qint64 at) -> quint32 {
        return little ? read16(at) | (read16(at + 2) << 16) : (read16(at) << 16) | read16(at + 2);
    };
    const qint64 ifd = read32(4);
    if (ifd < 8 || ifd + 2 > exif.size())
        return 1;
    const qint64 count = read16(ifd);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + i * 12;
        if (entry + 12 > exif.size())
            return 1;
        constexpr quint32 orientationTag = 0x0112;
        constexpr quint32 shortType = 3;
        if (read16(entry) == orientationTag && read16(entry + 2) == shortType &&
            read32(entry + 4) >= 1)
            return int(read16(entry + 8));
    }
    return 1;
}

// The pairs of colour type and bit depth that the format defines; any other is undecodable.
bool validColourTypeAndDepth(int colourType, int bitDepth)
{
    switch (colourType) {
    case 0: // grey
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: // palette
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2: // RGB
    case 4: // grey and alpha
    case 6: // RGB and alpha
        return bitDepth == 8 || bitDepth == 16;
    default:
        return false;
    }
}

// An IHDR that a decoder refuses: broken checksum, or fields outside what the format defines.
bool validIhdr(const QByteArray &head)
{
    const auto *u = reinterpret_cast<const uchar *>(head.constData());
    const uLong crc = crc32(crc32(0, nullptr, 0), u + 12, 4 + 13);
    return bigEndian32(head.constData() + 12 + 4 + 13) == crc &&
           validColourTypeAndDepth(u[25], u[24]) && u[26] == 0 && u[27] == 0 &&
           (u[28] == 0 || u[28] == 1);
}

// Qt 6.4's PNG reader ignores eXIf and acTL, so the header is read here: IHDR for the size,
// then only chunk headers are visited, to IEND, for the first eXIf and acTL payloads.
std::optional<PngHeader> readPngHeader(const ByteSource &read)
{
    const QByteArray head = read(0, pngSignatureLength + 8 + 13 + 4);
    if (head.size() < pngSignatureLength + 8 + 13 + 4 ||
        !head.startsWith(QByteArray(pngSignature, pngSignatureLength)) ||
        bigEndian32(head.constData() + 8) != 13 || head.mid(12, 4) != "IHDR" || !validIhdr(head))
        return std::nullopt;
    PngHeader header;
    header.width = bigEndian32(head.constData() + 16);
    header.height = bigEndian32(head.constData() + 20);
    // The format caps both at 2^31 - 1.
    if (header.width <= 0 || header.height <= 0 || header.width > 0x7fffffff ||
        header.height > 0x7fffffff)
        return std::nullopt;

    bool seenExif = false;
    bool seenAnimation = false;
    qint64 offset = pngSignatureLength + 8 + 13 + 4;
    for (;;) {
        const QByteArray chunk = read(offset, 8);
        if (chunk.size() < 8)
            break;
        const qint64 length = bigEndian32(chunk.constData());
        const QByteArray type = chunk.mid(4, 4);
        if (type == "IEND" || length > 0x7fffffff)
            break;
        if (type == "eXIf" && !seenExif) {
            seenExif = true;
            header.orientation = exifOrientation(read(offset + 8, length));
        } else if (type == "acTL" && !seenAnimation && length >= 4) {
            seenAnimation = true;
            const QByteArray control = read(offset + 8, 4);
            if (control.size() == 4)
                header.frameCount = bigEndian32(control.constData());
        }
        offset += 8 + length + 4;
    }
    return header;
}

ByteSource bytesOf(const QByteArray &data)
{
    return [&data](qint64 offset, qint64 length) {
        if (offset < 0 || offset >= data.size() || length <= 0)
            return QByteArray();
        length = std::min(length, qint64(data.size()) - offset);
        // A view into the caller's buffer: the PNG path copies nothing.
        return QByteArray::fromRawData(data.constData() + offset, length);
    };
}

ByteSource bytesOf(QFile &file)
{
    return [&file](qint64 offset, qint64 length) {
        if (offset < 0 || length <= 0 || offset >= file.size() || !file.seek(offset))
            return QByteArray();
        return file.read(std::min(length, file.size() - offset));
    };
}

bool quarterTurn(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

PixelSize oriented(qint64 width, qint64 height, bool swap)
{
    return swap ? PixelSize{height, width} : PixelSize{width, height};
}

void configure(QImageReader &reader)
{
    reader.setAllocationLimit(allocationLimitMB);
    // Stored files are named .png whatever they hold; the content decides, as it does for data.
    reader.setDecideFormatFromContent(true);
}

std::optional<PixelSize> pixelSizeFrom(QImageReader &reader)
{
    const QSize size = reader.size();
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    const bool swap = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    return oriented(size.width(), size.height(), swap);
}

bool withinPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxDecodedPixels / height;
}

// Decodes the first frame, refusing before any pixel is decoded an image that claims too many.
std::optional<QImage> readBounded(QImageReader &reader, bool autoTransform)
{
    configure(reader);
    reader.setAutoTransform(autoTransform);
    const QSize claimed = reader.size();
    if (!withinPixelLimit(claimed.width(), claimed.height()))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

std::optional<Normalized> normalizeDecoded(const std::optional<QByteArray> &data,
                                           qint64 maxStoredBytes, qint64 maxRawBytes)
{
    if (!data || data->isEmpty() || data->size() > maxRawBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(*data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    // The frame is stored as decoded; its orientation tag is not applied.
    const std::optional<QImage> image = readBounded(reader, false);
    if (!image)
        return std::nullopt;
    std::optional<QByteArray> png = encodePNG(*image);
    if (!png || png->size() > maxStoredBytes)
        return std::nullopt;
    return Normalized{*png, image->width(), image->height()};
}

QImage applyOrientation(const QImage &image, int orientation)
{
    // Mirror first, then turn a quarter clockwise: how the eight Exif orientations decompose.
    const bool mirror =
        orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5 || orientation == 8;
    QImage result = (mirror || flip) ? image.mirrored(mirror, flip) : image;
    if (quarterTurn(orientation))
        result = result.transformed(QTransform().rotate(90));
    return result;
}

} // namespace

QString Normalized::label() const
{
    return QStringLiteral("Image %1\u00D7%2").arg(width).arg(height);
}

std::optional<Normalized> normalize(const std::optional<QByteArray> &pngData,
                                    const std::optional<QByteArray> &tiffData,
                                    const std::optional<QByteArray> &jpegData,
                                    qint64 maxStoredBytes, qint64 maxRawBytes)
{
    if (pngData && !pngData->isEmpty() && pngData->size() <= maxStoredBytes) {
        const std::optional<PngHeader> header = readPngHeader(bytesOf(*pngData));
        // A PNG that could never be decoded for display is not worth keeping either.
        if (header && withinPixelLimit(header->width, header->height)) {
            const PixelSize size =
                oriented(header->width, header->height, quarterTurn(header->orientation));
            return Normalized{*pngData, size.width, size.height};
        }
    }
    if (auto tiff = normalizeDecoded(tiffData, maxStoredBytes, maxRawBytes))
        return tiff;
    return normalizeDecoded(jpegData, maxStoredBytes, maxRawBytes);
}

std::optional<QByteArray> encodePNG(const QImage &image)
{
    // libpng directly, with the row filter and zlib strategy chosen by bench_image.
    return PngWriter().write(image);
}

std::optional<PixelSize> pixelSize(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    if (data.startsWith(QByteArray(pngSignature, pngSignatureLength))) {
        const std::optional<PngHeader> header = readPngHeader(bytesOf(data));
        if (!header)
            return std::nullopt;
        return oriented(header->width, header->height, quarterTurn(header->orientation));
    }
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    configure(reader);
    return pixelSizeFrom(reader);
}

std::optional<PixelSize> pixelSizeAt(const QString &path)
{
    const auto opened = RegularFile::open(path);
    if (!opened)
        return std::nullopt;
    QFile &file = *opened;
    if (file.peek(pngSignatureLength) == QByteArray(pngSignature, pngSignatureLength)) {
        const std::optional<PngHeader> header = readPngHeader(bytesOf(file));
        if (!header)
            return std::nullopt;
        return oriented(header->width, header->height, quarterTurn(header->orientation));
    }
    QImageReader reader(&file);
    configure(reader);
    return pixelSizeFrom(reader);
}

bool isAnimated(const QString &path)
{
    const auto opened = RegularFile::open(path);
    if (!opened)
        return false;
    QFile &file = *opened;
    if (file.peek(pngSignatureLength) == QByteArray(pngSignature, pngSignatureLength)) {
        const std::optional<PngHeader> header = readPngHeader(bytesOf(file));
        return header && header->frameCount > 1;
    }
    QImageReader reader(&file);
    configure(reader);
    // Asked before anything else: in Qt 6.4 a TIFF reports one page once its size was read.
    return reader.imageCount() > 1;
}

std::optional<QImage> makeThumbnail(const QString &path, int maxPixelSize)
{
    if (maxPixelSize <= 0)
        return std::nullopt;
    const auto opened = RegularFile::open(path);
    if (!opened)
        return std::nullopt;
    QFile &file = *opened;
    int pngOrientation = 1;
    if (file.peek(pngSignatureLength) == QByteArray(pngSignature, pngSignatureLength)) {
        const std::optional<PngHeader> header = readPngHeader(bytesOf(file));
        if (!header)
            return std::nullopt;
        pngOrientation = header->orientation;
        // Scaled row by row: a 100-megapixel screenshot never lies decoded in memory.
        PngThumbnail::Result made = PngThumbnail::make(path, maxPixelSize, maxDecodedPixels);
        if (made.status == PngThumbnail::Status::made)
            return pngOrientation == 1 ? made.image : applyOrientation(made.image, pngOrientation);
        if (header->width * header->height > maxDecodedPixels)
            return std::nullopt;
        if (!file.seek(0))
            return std::nullopt;
    }
    QImageReader reader(&file);
    std::optional<QImage> decoded = readBounded(reader, true);
    if (!decoded)
        return std::nullopt;
    QImage image = std::move(*decoded);
    if (pngOrientation != 1)
        image = applyOrientation(image, pngOrientation);

    const int longest = std::max(image.width(), image.height());
    if (longest <= maxPixelSize)
        return image;
    const double scale = double(maxPixelSize) / longest;
    const QSize target(std::max(1, int(std::lround(image.width() * scale))),
                       std::max(1, int(std::lround(image.height() * scale))));
    QImage thumbnail = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (thumbnail.isNull())
        return std::nullopt;
    return thumbnail;
}

} // namespace ClipboardImage
