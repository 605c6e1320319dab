/*
 * Exercises reading image sizes, turning clipboard images into a storable PNG, encoding, frame
 * detection and thumbnails. Inputs are built in memory: a valid encoding is altered byte by byte,
 * or a small TIFF or GIF is assembled by hand, so that one property at a time differs from a
 * working image. PNG edits normally recompute the header checksum, as otherwise the checksum and
 * not the edited field would cause a refusal. Results are judged by decoding them with Qt or by
 * looking at fixed PNG header offsets. Functions that take a path get files from the fixture's
 * temporary directory, and the last test reads stored sample files.
 */
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <optional>

#include "ClipboardImage.h"
#include "EncodedImage.h"

using ClipboardImage::Normalized;
using ClipboardImage::PixelSize;

namespace {

// The CRC-32 that PNG chunks carry, in its reflected, table-driven form. The register starts as
// all ones and is inverted at the end; leaving out either step gives checksums that PNG readers
// refuse.
quint32 crc32(const QByteArray &bytes)
{
    // Built on the first call and kept. Entry n is the effect of shifting the byte n through the
    // register bit by bit, which lets the loop below take a whole byte per step.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char ch : bytes)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Most significant byte first, as PNG stores its integers: 600 becomes 00 00 02 58.
void appendBig32(QByteArray &out, quint32 v)
{
    for (int shift : {24, 16, 8, 0})
        out.append(char(v >> shift));
}

// Least significant byte first, and only the lowest `bytes` bytes: 600 in two bytes becomes 58 02.
// Higher bits that do not fit are dropped silently.
void appendLittle(QByteArray &out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(v >> (8 * i)));
}

// Length, type, payload, checksum. The length counts the payload alone while the checksum covers
// type and payload, so an 8-byte payload makes a 20-byte chunk. type must have exactly four
// characters.
QByteArray pngChunk(const char *type, const QByteArray &payload)
{
    QByteArray chunk;
    appendBig32(chunk, quint32(payload.size()));
    const QByteArray body = QByteArray(type) + payload;
    chunk.append(body);
    appendBig32(chunk, crc32(body));
    return chunk;
}

// A TIFF-structured Exif block holding only an orientation.
QByteArray exifBlock(int orientation, bool bigEndian)
{
    // MM marks big-endian and II little-endian numbers; the 42 after it is stored in that same
    // order. The explicit length keeps the zero byte, at which a plain C string would end.
    QByteArray out = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    auto put = [&](quint32 v, int bytes) {
        if (bigEndian)
            for (int i = bytes - 1; i >= 0; --i)
                out.append(char(v >> (8 * i)));
        else
            appendLittle(out, v, bytes);
    };
    // Offset of the directory, which starts right after this 8-byte header. It holds one entry, so
    // the whole block is 8 + 2 + 12 + 4 = 26 bytes.
    put(8, 4);
    put(1, 2);
    // The entry: orientation tag, type 3 (a 16-bit number), one value.
    put(0x0112, 2);
    put(3, 2);
    put(1, 4);
    // A 16-bit value sits in the first two bytes of the four-byte value field in either byte
    // order, so the padding has to follow it. The final four zero bytes say that no further
    // directory comes.
    put(quint32(orientation), 2);
    put(0, 2);
    put(0, 4);
    return out;
}

// Top quarter red, the rest blue: shows which way an image was turned.
QImage marked(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is returned. The quarter is rounded down: 400 rows give 100 red ones, 2 rows give
    // none.
    QPainter(&image).fillRect(0, 0, width, height / 4, Qt::red);
    return image;
}

// Compresses badly, which makes its PNG large next to a marked() image. The seed is fixed, so two
// calls with the same size give the same pixels; the size limit tests rely on that.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state | 0xff000000u);
        }
    return image;
}

QByteArray withPngChunk(const QByteArray &png, const QByteArray &chunk)
{
    // 33 = 8 signature bytes + 4 length + 4 type + 13 data + 4 checksum. The new chunk thus comes
    // before the pixel data.
    return png.left(33) + chunk + png.mid(33); // after the signature and IHDR
}

// In a PNG the eXIf chunk holds the TIFF block directly; the Exif prefix that
// jpegWithOrientation() adds belongs to JPEG alone.
QByteArray pngWithOrientation(const QByteArray &png, int orientation, bool bigEndian = true)
{
    return withPngChunk(png, pngChunk("eXIf", exifBlock(orientation, bigEndian)));
}

QByteArray jpegWithOrientation(const QByteArray &jpeg, int orientation)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exifBlock(orientation, true);
    QByteArray segment("\xff\xe1", 2);
    // The segment length is big-endian and counts its own two bytes but not the marker: 6 + 26
    // bytes of payload give 34.
    segment.append(char((payload.size() + 2) >> 8)).append(char(payload.size() + 2));
    // The segment goes directly behind the two-byte start marker, ahead of what the encoder wrote.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// IHDR's fields from `offset` (16: width) replaced, its checksum made to match again.
QByteArray patchedIhdr(QByteArray png, int offset, const QByteArray &fields)
{
    // The replacement must stay within IHDR's data, offsets 16 to 28, and has the same length as
    // what it replaces, so nothing after it moves.
    png.replace(offset, fields.size(), fields);
    QByteArray crc;
    // The checksum covers the type at offset 12 and the 13 data bytes, and is itself stored at
    // offset 29.
    appendBig32(crc, crc32(png.mid(12, 4 + 13)));
    return png.replace(12 + 4 + 13, 4, crc);
}

// Changes the claim only; the pixel data stays that of the original image, so a large claim costs
// no memory here.
QByteArray patchedPngSize(const QByteArray &png, quint32 width, quint32 height)
{
    QByteArray size;
    appendBig32(size, width);
    appendBig32(size, height);
    return patchedIhdr(png, 16, size);
}

// Bit depth and colour type, the two bytes after the size.
QByteArray patchedPngType(const QByteArray &png, int bitDepth, int colourType)
{
    const char fields[] = {char(bitDepth), char(colourType)};
    return patchedIhdr(png, 24, QByteArray(fields, 2));
}

QByteArray patchedJpegSize(QByteArray jpeg, quint16 width, quint16 height)
{
    // Finds the baseline frame header. Behind the marker come two length bytes and one precision
    // byte, so height starts at +5 and width at +7, height first. A JPEG with another frame type
    // would fail the check below.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(sof, 0);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

struct TiffPage
{
    quint32 width;
    quint32 height;
    quint8 gray;
    quint32 storedBytes; // pixel bytes actually present, may fall short of the claim
};

// Uncompressed 8-bit grey pages, one IFD each, chained.
QByteArray tiffPages(const std::vector<TiffPage> &pages)
{
    QByteArray out("II*\0", 4);
    // Where the offset of the next directory has to be written. That offset is known only once the
    // page's pixels are in place, so a zero goes in first and is overwritten later.
    qsizetype nextPointer = out.size();
    appendLittle(out, 0, 4);
    for (const TiffPage &page : pages) {
        const quint32 dataOffset = quint32(out.size());
        out.append(QByteArray(page.storedBytes, char(page.gray)));
        // TIFF directories must start at an even offset.
        if (out.size() % 2)
            out.append('\0');
        const quint32 ifd = quint32(out.size());
        for (int i = 0; i < 4; ++i)
            out[nextPointer + i] = char(ifd >> (8 * i));
        // Tags must be in ascending order. Each page is a single strip: 273 is where its pixels
        // start, 278 its rows and 279 its claimed byte count. The claim follows from width and
        // height and not from storedBytes, so a page of 60000 x 60000 can promise 3,600,000,000
        // bytes, which still fits 32 bits, and hold 64.
        const std::vector<std::array<quint32, 3>> entries = {
            {256, 4, page.width}, {257, 4, page.height}, {258, 3, 8},
            {259, 3, 1},          {262, 3, 1},           {273, 4, dataOffset},
            {277, 3, 1},          {278, 4, page.height}, {279, 4, page.width * page.height},
        };
        appendLittle(out, quint32(entries.size()), 2);
        for (const auto &[tag, type, value] : entries) {
            appendLittle(out, tag, 2);
            appendLittle(out, type, 2);
            appendLittle(out, 1, 4);
            // 16-bit values are written as four bytes too: in little-endian order they land in the
            // first two, where readers expect them.
            appendLittle(out, value, 4);
        }
        // The zero written here ends the chain unless another page follows and replaces it.
        nextPointer = out.size();
        appendLittle(out, 0, 4);
    }
    return out;
}

// Two 2x2 frames, global palette of two colours, no compression tricks.
QByteArray twoFrameGif()
{
    QByteArray gif("GIF89a");
    gif.append(QByteArray::fromHex("02000200"
                                   "80"
                                   "0000"
                                   "000000"
                                   "ffffff"));
    // The application extension for looping; a count of zero means endless repetition.
    gif.append(QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" +
               QByteArray::fromHex("03010000"
                                   "00"));
    const QByteArray frame = QByteArray::fromHex("21f904"
                                                 "000a0000"
                                                 "00") // control, 0.1 s
                             + QByteArray::fromHex("2c"
                                                   "00000000"
                                                   "02000200"
                                                   "00") +
                             QByteArray::fromHex("02"
                                                 "03"
                                                 "04a000"
                                                 "00");
    // The same frame twice is enough, since the tests count frames and do not compare them. The
    // semicolon is GIF's end mark.
    gif.append(frame).append(frame).append(';');
    return gif;
}

// Adds only the control chunk with the frame count and a play count of 0, which means endless. No
// frame data is added, so what the tests see is the effect of the announced count.
QByteArray apng(const QByteArray &png, quint32 frames)
{
    QByteArray control;
    appendBig32(control, frames);
    appendBig32(control, 0);
    return withPngChunk(png, pngChunk("acTL", control));
}

class ClipboardImageTest : public ::testing::Test
{
protected:
    // Opening for writing empties an existing file, so a loop can reuse one name. The file is
    // closed on return, which puts all bytes on disk before a caller reads the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

// Gives a null image, with an empty size, when the bytes cannot be decoded.
QImage decoded(const QByteArray &bytes)
{
    return QImage::fromData(bytes);
}

} // namespace

TEST(ClipboardImageLabel, ReadsWidthTimesHeight)
{
    // Here too the literals are split so that the digits after the multiplication sign are not
    // read as part of the hex escape.
    EXPECT_EQ((Normalized{{}, 1, 1}.label()), QString::fromUtf8("Image 1\xc3\x97"
                                                                "1"));
    EXPECT_EQ((Normalized{{}, 1920, 1080}.label()), QString::fromUtf8("Image 1920\xc3\x97"
                                                                      "1080"));
}

TEST_F(ClipboardImageTest, PixelSizeFromDataAndFile)
{
    const QByteArray png = encoded(marked(600, 400), "png");
    const QByteArray jpeg = encoded(marked(600, 400), "jpeg");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<PixelSize> expected;
    };
    // Orientations 5 to 8 swap width and height; 2 and 3 do not, and 9 is outside the defined
    // range and has no effect. 0x80000000 is one more than the largest PNG width, 2^31 - 1. The
    // bit depth and colour type rows follow the combinations PNG permits, such as grey at 16 bits
    // but a palette only up to 8.
    const Case cases[] = {
        {"png", png, PixelSize{600, 400}},
        {"png orientation 6, big-endian Exif", pngWithOrientation(png, 6), PixelSize{400, 600}},
        {"png orientation 8, little-endian Exif", pngWithOrientation(png, 8, false),
         PixelSize{400, 600}},
        {"png orientation 3 keeps the size", pngWithOrientation(png, 3), PixelSize{600, 400}},
        {"png orientation 9 is no quarter turn", pngWithOrientation(png, 9), PixelSize{600, 400}},
        {"png with a cut-off eXIf", withPngChunk(png, QByteArray::fromHex("000000ff") + "eXIfMM"),
         PixelSize{600, 400}},
        {"jpeg", jpeg, PixelSize{600, 400}},
        {"jpeg orientation 6", jpegWithOrientation(jpeg, 6), PixelSize{400, 600}},
        {"jpeg orientation 5", jpegWithOrientation(jpeg, 5), PixelSize{400, 600}},
        {"jpeg orientation 2", jpegWithOrientation(jpeg, 2), PixelSize{600, 400}},
        {"tiff", encoded(marked(30, 20), "tiff"), PixelSize{30, 20}},
        {"gif", twoFrameGif(), PixelSize{2, 2}},
        {"claimed size is only read", patchedPngSize(png, 60000, 60000), PixelSize{60000, 60000}},
        {"zero width", patchedPngSize(png, 0, 400), std::nullopt},
        {"width beyond the format", patchedPngSize(png, 0x80000000u, 400), std::nullopt},
        {"cut inside IHDR", png.left(20), std::nullopt},
        {"IHDR checksum broken",
         QByteArray(png).replace(29, 1, QByteArray(1, char(png.at(29) ^ 1))), std::nullopt},
        {"IHDR without its checksum", png.left(33 - 4), std::nullopt},
        {"grey at 16 bits", patchedPngType(png, 16, 0), PixelSize{600, 400}},
        {"grey at 3 bits", patchedPngType(png, 3, 0), std::nullopt},
        {"RGB at 4 bits", patchedPngType(png, 4, 2), std::nullopt},
        {"palette at 16 bits", patchedPngType(png, 16, 3), std::nullopt},
        {"grey and alpha at 8 bits", patchedPngType(png, 8, 4), PixelSize{600, 400}},
        {"colour type 5", patchedPngType(png, 8, 5), std::nullopt},
        {"colour type 7", patchedPngType(png, 8, 7), std::nullopt},
        {"compression method 1", patchedIhdr(png, 26, QByteArray(1, 1)), std::nullopt},
        {"filter method 1", patchedIhdr(png, 27, QByteArray(1, 1)), std::nullopt},
        {"interlaced", patchedIhdr(png, 28, QByteArray(1, 1)), PixelSize{600, 400}},
        {"interlace method 2", patchedIhdr(png, 28, QByteArray(1, 2)), std::nullopt},
        {"signature only", png.left(8), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"not an image", QByteArray("hello, clipboard"), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClipboardImage::pixelSize(c.bytes), c.expected) << c.name;
        // The name ends in .png for all formats, so the JPEG, TIFF and GIF rows also show that the
        // content decides and not the suffix.
        EXPECT_EQ(ClipboardImage::pixelSizeAt(write(QStringLiteral("size.png"), c.bytes)),
                  c.expected)
            << c.name << " (file)";
    }
    EXPECT_EQ(ClipboardImage::pixelSizeAt(m_dir.filePath(QStringLiteral("missing.png"))),
              std::nullopt);
}

TEST(ClipboardImageNormalize, PngWithAnUndecodableHeaderIsNotStored)
{
    const QByteArray png = encoded(marked(16, 16), "png");
    const QByteArray tiff = encoded(marked(30, 20), "tiff");
    // The first has one checksum bit flipped; the second has a matching checksum but claims RGBA
    // at 4 bits, which PNG does not have.
    const QByteArray broken[] = {
        QByteArray(png).replace(30, 1, QByteArray(1, char(png.at(30) ^ 0x10))),
        patchedPngType(png, 4, 6),
    };
    for (const QByteArray &bad : broken) {
        EXPECT_TRUE(QImage::fromData(bad, "png").isNull()); // never shown, never pasted
        EXPECT_FALSE(ClipboardImage::normalize(bad, {}, {}));
        // A refused PNG must not end the search: the TIFF offered beside it is used, as its width
        // of 30 shows.
        const std::optional<Normalized> fallback = ClipboardImage::normalize(bad, tiff, {});
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->width, 30);
    }
    // Control: the unaltered PNG is accepted, so the damage is what caused the refusals above.
    EXPECT_TRUE(ClipboardImage::normalize(png, {}, {}));
}

TEST(ClipboardImageNormalize, PngIsKeptAsGivenWithoutCopying)
{
    // A PNG is stored unchanged and keeps its orientation chunk, so the size reported below is the
    // turned one, 400 x 600.
    const QByteArray png = pngWithOrientation(encoded(marked(600, 400), "png"), 6);
    const std::optional<Normalized> result = ClipboardImage::normalize(png, {}, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 400);
    EXPECT_EQ(result->height, 600);
    EXPECT_EQ(result->data.constData(), png.constData()); // the same buffer, shared
}

TEST(ClipboardImageNormalize, JpegIsReencodedAsDecodedIgnoringOrientation)
{
    const QByteArray jpeg = jpegWithOrientation(encoded(marked(600, 400), "jpeg"), 6);
    const std::optional<Normalized> result = ClipboardImage::normalize({}, {}, jpeg);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 600);
    EXPECT_EQ(result->height, 400);
    EXPECT_TRUE(result->data.startsWith("\x89PNG"));
    const QImage stored = decoded(result->data);
    ASSERT_EQ(stored.size(), QSize(600, 400));
    // Row 10 lies in the red top 100 rows and row 390 in the blue part. The threshold of 200
    // leaves room for JPEG's colour loss.
    EXPECT_GT(qRed(stored.pixel(300, 10)), 200); // red still on top: not turned
    EXPECT_GT(qBlue(stored.pixel(300, 390)), 200);
}

TEST(ClipboardImageNormalize, ChoosesTheFirstUsableInputWithinTheLimits)
{
    // Each source has its own width, so the result shows which one was used.
    const QByteArray png = encoded(noise(10, 10), "png");
    const QByteArray tiff = encoded(marked(20, 20), "tiff");
    const QByteArray noisyTiff = encoded(noise(20, 20), "tiff");
    const QByteArray jpeg = encoded(marked(30, 30), "jpeg");
    // Measured with encodePNG() itself, so that the limits in the table hit the exact byte at
    // which a re-encoded image stops fitting.
    const qint64 noisyPng = ClipboardImage::encodePNG(noise(20, 20)).value().size();
    const qint64 jpegPng = ClipboardImage::encodePNG(decoded(jpeg)).value().size();
    // The table depends on these relations. When the PNG is one byte over the limit, the TIFF's
    // PNG must still fit; when the TIFF is one byte over the raw limit, the JPEG must be below it;
    // and when the noisy TIFF's PNG is too large, the JPEG's must not be.
    ASSERT_LT(ClipboardImage::encodePNG(marked(20, 20)).value().size(), png.size() - 1);
    ASSERT_LT(jpeg.size(), tiff.size());
    ASSERT_LT(jpegPng, noisyPng);
    const qint64 big = 1'000'000;
    using Bytes = std::optional<QByteArray>;
    struct Case
    {
        const char *name;
        Bytes png, tiff, jpeg;
        // maxStored bounds the PNG that is kept, given or re-encoded; maxRaw bounds the TIFF or
        // JPEG input. Both limits are inclusive.
        qint64 maxStored, maxRaw;
        // Absent when no input is usable. The sources are square, so this one number also serves
        // as the expected height.
        std::optional<qint64> width;
    };
    const Case cases[] = {
        {"png first", png, tiff, jpeg, big, big, 10},
        {"png of exactly maxStoredBytes", png, tiff, jpeg, png.size(), big, 10},
        {"png one byte over falls through", png, tiff, jpeg, png.size() - 1, big, 20},
        {"png one byte over, nothing else", png, {}, {}, png.size() - 1, big, std::nullopt},
        {"empty png counts as absent", QByteArray(), tiff, jpeg, big, big, 20},
        {"png without a size", patchedPngSize(png, 10, 0), tiff, {}, big, big, 20},
        {"tiff of exactly maxRawBytes", {}, tiff, jpeg, big, tiff.size(), 20},
        {"tiff one byte over, jpeg next", {}, tiff, jpeg, big, tiff.size() - 1, 30},
        {"tiff whose png is too large, jpeg next", {}, noisyTiff, jpeg, noisyPng - 1, big, 30},
        {"tiff whose png fits exactly", {}, noisyTiff, jpeg, noisyPng, big, 20},
        {"empty tiff counts as absent", {}, QByteArray(), jpeg, big, big, 30},
        {"truncated tiff, jpeg next", {}, tiff.left(20), jpeg, big, big, 30},
        {"truncated jpeg", {}, {}, jpeg.left(100), big, big, std::nullopt},
        {"not an image", QByteArray("text"), QByteArray("text"), QByteArray("text"), big, big,
         std::nullopt},
        {"nothing", {}, {}, {}, big, big, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Normalized> result =
            ClipboardImage::normalize(c.png, c.tiff, c.jpeg, c.maxStored, c.maxRaw);
        ASSERT_EQ(result.has_value(), c.width.has_value()) << c.name;
        if (!result)
            continue;
        EXPECT_EQ(result->width, *c.width) << c.name;
        EXPECT_EQ(result->height, *c.width) << c.name;
        EXPECT_LE(result->data.size(), c.maxStored) << c.name;
        EXPECT_EQ(decoded(result->data).size(), QSize(int(*c.width), int(*c.width))) << c.name;
    }
}

// The bound lies between 10000 x 10000 = 100,000,000 pixels, which is accepted, and 10001 x 10000
// = 100,010,000, which is refused. It applies to the claim in the header, whatever amount of data
// follows.
TEST(ClipboardImageNormalize, RefusesImagesClaimingAbsurdSizes)
{
    // Tiny inputs whose headers claim more pixels than are ever decoded; 12000 x 12000 grey
    // would still pass Qt's own allocation guard.
    const QByteArray png = encoded(marked(16, 16), "png");
    const QByteArray jpeg = encoded(marked(16, 16), "jpeg");
    const QByteArray grayJpeg =
        encoded(marked(16, 16).convertToFormat(QImage::Format_Grayscale8), "jpeg");
    // One row per attempt, in the order PNG, TIFF, JPEG, with a single slot filled.
    const QByteArray claims[][3] = {
        {patchedPngSize(png, 60000, 60000), {}, {}},
        {patchedPngSize(png, 10001, 10000), {}, {}},
        {{}, tiffPages({{60000, 60000, 7, 64}}), {}},
        {{}, tiffPages({{12000, 12000, 7, 64}}), {}},
        {{}, {}, patchedJpegSize(jpeg, 60000, 60000)},
        {{}, {}, patchedJpegSize(grayJpeg, 12000, 12000)},
    };
    for (const auto &claim : claims) {
        // Empty entries become absent inputs, so that a row tests its one source alone.
        auto given = [](const QByteArray &b) {
            return b.isEmpty() ? std::nullopt : std::optional<QByteArray>(b);
        };
        EXPECT_FALSE(ClipboardImage::normalize(given(claim[0]), given(claim[1]), given(claim[2])))
            << claim[0].size() << " " << claim[1].size() << " " << claim[2].size();
    }
    // Just under the bound the claim is believed, so the bound is what refused the others.
    EXPECT_TRUE(ClipboardImage::normalize(patchedPngSize(png, 10000, 10000), {}, {}));
}

TEST(ClipboardImageNormalize, MultiPageTiffStoresTheFirstPage)
{
    // The pages differ in size and shade, black 3 x 2 before white 5 x 4, and both hold all their
    // pixels, so size and colour each tell which page was stored.
    const QByteArray tiff = tiffPages({{3, 2, 0, 6}, {5, 4, 255, 20}});
    const std::optional<Normalized> result = ClipboardImage::normalize({}, tiff, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 3);
    EXPECT_EQ(result->height, 2);
    EXPECT_EQ(qGray(decoded(result->data).pixel(0, 0)), 0);
}

TEST(ClipboardImageNormalize, LargePhotoPassesQtsDefaultAllocationLimit)
{
    // 36 million pixels are well below the pixel bound, but at 4 bytes each they take 144,000,000
    // bytes once decoded.
    const QByteArray jpeg = encoded(marked(6000, 6000), "jpeg");
    const std::optional<Normalized> result = ClipboardImage::normalize({}, {}, jpeg);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 6000);
    EXPECT_EQ(result->height, 6000);
}

TEST(ClipboardImageNormalize, PngAtTheRealStoredLimit)
{
    QByteArray png = encoded(marked(4, 4), "png");
    // Decoders stop at IEND, so the padding changes the length and not the picture. It brings the
    // data to the limit exactly, and the single byte appended further down takes it over.
    png.append(QByteArray(ClipboardImage::maxStoredBytes - png.size(), '\0')); // after IEND
    ASSERT_EQ(png.size(), 100'000'000);
    EXPECT_TRUE(ClipboardImage::normalize(png, {}, {}));
    png.append('\0');
    EXPECT_FALSE(ClipboardImage::normalize(png, {}, {}));
}

TEST(ClipboardImageEncode, WritesOnePngOrNothing)
{
    const QImage image = noise(17, 9);
    const std::optional<QByteArray> png = ClipboardImage::encodePNG(image);
    ASSERT_TRUE(png);
    // Converted first because the decoder may choose another pixel format; the pixel values are
    // what must match.
    EXPECT_EQ(decoded(*png).convertToFormat(QImage::Format_RGB32), image);
    EXPECT_FALSE(ClipboardImage::encodePNG(QImage()));
}

// A pixel pattern in which every channel of neighbouring pixels differs, alpha included.
QImage patterned(int width, int height, QImage::Format format, bool withAlpha, bool greyOnly)
{
    // Built at 16 bits per channel and converted at the end, so one generator serves deep, 8-bit,
    // grey and indexed formats.
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int n = y * width + x;
            // The products wrap at 16 bits, which spreads neighbouring values far apart. The
            // different offsets keep pixel 0 coloured (977, 40000, 12345), and alpha has none, so
            // pixel 0 is fully transparent. Even a 1 x 1 image therefore cannot be mistaken for
            // grey or opaque.
            const quint16 r = quint16(n * 40503u + 977u);
            const quint16 g = greyOnly ? r : quint16(n * 21661u + 40000u);
            const quint16 b = greyOnly ? r : quint16(n * 7919u + 12345u);
            const quint16 a = withAlpha ? quint16(n * 30011u) : quint16(0xffff);
            image.setPixelColor(x, y, QColor::fromRgba64(r, g, b, a));
        }
    return image.convertToFormat(format);
}

struct RoundTrip
{
    const char *name;
    QImage::Format format;
    bool withAlpha;
    bool greyOnly;
    // Also 3, a palette, in the row for indexed images.
    int pngColorType; // 0 grey, 2 RGB, 6 RGBA
    int pngBitDepth;
    // Both sides are converted to this before comparing, since the decoder returns a format of its
    // own choice. It has to keep all that the source format holds, or losses would go unnoticed.
    QImage::Format compareAs;
};

TEST(ClipboardImageEncode, RoundTripKeepsEveryPixelInTheCheapestColourType)
{
    // Besides plain conversions, the rows expect reductions: alpha is dropped when all pixels are
    // opaque, and RGB becomes grey when all channels are equal. A 16-bit source keeps its depth.
    const RoundTrip cases[] = {
        {"RGB", QImage::Format_RGB32, false, false, 2, 8, QImage::Format_RGB32},
        {"RGBA", QImage::Format_ARGB32, true, false, 6, 8, QImage::Format_ARGB32},
        {"RGBA premultiplied", QImage::Format_ARGB32_Premultiplied, true, false, 6, 8,
         QImage::Format_ARGB32},
        {"RGBA all opaque", QImage::Format_ARGB32, false, false, 2, 8, QImage::Format_RGB32},
        {"grey", QImage::Format_Grayscale8, false, true, 0, 8, QImage::Format_Grayscale8},
        {"RGB holding only greys", QImage::Format_RGB32, false, true, 0, 8, QImage::Format_RGB32},
        {"grey 16-bit", QImage::Format_Grayscale16, false, true, 0, 16, QImage::Format_Grayscale16},
        {"RGB 16-bit", QImage::Format_RGBX64, false, false, 2, 16, QImage::Format_RGBX64},
        {"RGBA 16-bit", QImage::Format_RGBA64, true, false, 6, 16, QImage::Format_RGBA64},
        {"RGB888", QImage::Format_RGB888, false, false, 2, 8, QImage::Format_RGB32},
        {"RGBA8888", QImage::Format_RGBA8888, true, false, 6, 8, QImage::Format_ARGB32},
        {"indexed, left to Qt's writer", QImage::Format_Indexed8, false, false, 3, 8,
         QImage::Format_RGB32},
    };
    // The odd widths matter because QImage pads rows to 4 bytes: 3 grey pixels occupy 4 bytes and
    // 3 RGB888 pixels 12 instead of 9. Padding taken for pixels would show up in the comparison.
    for (const RoundTrip &c : cases)
        for (const QSize size : {QSize(3, 5), QSize(1, 1), QSize(61, 37)}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " " << size.width() << "x" << size.height());
            const QImage image =
                patterned(size.width(), size.height(), c.format, c.withAlpha, c.greyOnly);
            const std::optional<QByteArray> png = ClipboardImage::encodePNG(image);
            ASSERT_TRUE(png);
            ASSERT_GT(png->size(), 26);
            // Offset 24 holds the bit depth and 25 the colour type, right behind width and height.
            EXPECT_EQ(int(quint8(png->at(24))), c.pngBitDepth);
            EXPECT_EQ(int(quint8(png->at(25))), c.pngColorType);
            const QImage back = decoded(*png);
            ASSERT_EQ(back.size(), size);
            EXPECT_EQ(back.convertToFormat(c.compareAs), image.convertToFormat(c.compareAs));
        }
}

// A black-and-white photograph tagged with an RGB profile keeps its profile: PNG allows an RGB
// profile only on an RGB image, so such a frame is not reduced to grey.
TEST(ClipboardImageEncode, GreyPixelsAreReducedToGreyOnlyWithoutAnRgbProfile)
{
    const struct
    {
        const char *name;
        QColorSpace colourSpace;
        int pngColorType;
    } cases[] = {
        {"no profile", QColorSpace(), 0},
        {"Adobe RGB", QColorSpace(QColorSpace::AdobeRgb), 2},
        {"sRGB", QColorSpace(QColorSpace::SRgb), 2},
        {"Display P3", QColorSpace(QColorSpace::DisplayP3), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The pixels are the same grey ones in each row, so only the profile can account for a
        // different colour type.
        QImage image = patterned(9, 7, QImage::Format_RGB32, false, true);
        image.setColorSpace(c.colourSpace);
        const std::optional<QByteArray> png = ClipboardImage::encodePNG(image);
        ASSERT_TRUE(png);
        EXPECT_EQ(int(quint8(png->at(25))), c.pngColorType);
        const QImage back = decoded(*png);
        EXPECT_EQ(back.colorSpace(), c.colourSpace);
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
    }
}

TEST(ClipboardImageEncode, KeepsColourSpaceResolutionAndText)
{
    QImage image = patterned(8, 4, QImage::Format_RGB32, false, false);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // Different values for the two axes, so that swapping them would be noticed.
    image.setDotsPerMeterX(5906);
    image.setDotsPerMeterY(2953);
    image.setText(QStringLiteral("Title"), QStringLiteral("short"));
    // Long, and with a character outside Latin-1, which PNG's plain text chunk cannot hold; the
    // short title covers the simple case.
    image.setText(QStringLiteral("Description"),
                  QStringLiteral("longer than forty characters, and not Latin-1: \u2603"));
    const std::optional<QByteArray> png = ClipboardImage::encodePNG(image);
    ASSERT_TRUE(png);
    const QImage back = decoded(*png);
    EXPECT_EQ(back.colorSpace(), image.colorSpace());
    EXPECT_EQ(back.dotsPerMeterX(), 5906);
    EXPECT_EQ(back.dotsPerMeterY(), 2953);
    EXPECT_EQ(back.text(QStringLiteral("Title")), QStringLiteral("short"));
    EXPECT_EQ(back.text(QStringLiteral("Description")), image.text(QStringLiteral("Description")));
}

TEST_F(ClipboardImageTest, IsAnimatedCountsFrames)
{
    const QByteArray png = encoded(marked(8, 8), "png");
    struct Case
    {
        const char *name;
        std::optional<QByteArray> bytes; // absent: no file at all
        bool animated;
    };
    // It is the number of frames that counts and not the format, so a TIFF with two pages is
    // reported as animated, while an animated PNG announcing one frame is not. Missing and
    // unreadable files give false.
    const Case cases[] = {
        {"missing file", std::nullopt, false},
        {"one-frame png", png, false},
        {"one-frame tiff", encoded(marked(8, 8), "tiff"), false},
        {"two-page tiff", tiffPages({{3, 2, 0, 6}, {5, 4, 255, 20}}), true},
        {"two-frame gif", twoFrameGif(), true},
        {"animated png, two frames", apng(png, 2), true},
        {"animated png, one frame", apng(png, 1), false},
        {"not an image", QByteArray("text"), false},
    };
    for (const Case &c : cases) {
        const QString path = c.bytes ? write(QString::fromLatin1(c.name), *c.bytes)
                                     : m_dir.filePath(QStringLiteral("missing"));
        EXPECT_EQ(ClipboardImage::isAnimated(path), c.animated) << c.name;
    }
}

TEST_F(ClipboardImageTest, ThumbnailsFitTheLongestEdgeAndApplyOrientation)
{
    const QByteArray png = encoded(marked(600, 400), "png");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int maxPixelSize;
        std::optional<QSize> expected;
        bool turned = false; // orientation 6: the red top edge ends on the right
    };
    // The longest edge shrinks to the bound and the other in proportion: 2800 x 1400 becomes 280 x
    // 140. Orientation is applied first, so 600 x 400 counts as 400 x 600, and 400 * 280 / 600 =
    // 186.7 rounds to 187. For 3000 x 2 the short edge would be 0.19 and is held at 1.
    const Case cases[] = {
        {"wide", encoded(marked(2800, 1400), "png"), 280, QSize(280, 140)},
        {"tall tiff", encoded(marked(700, 1400), "tiff"), 280, QSize(140, 280)},
        {"smaller than the bound is not enlarged", png, 1200, QSize(600, 400)},
        {"thin line keeps a pixel", encoded(marked(3000, 2), "png"), 280, QSize(280, 1)},
        {"png orientation 6", pngWithOrientation(png, 6), 280, QSize(187, 280), true},
        {"jpeg orientation 6", jpegWithOrientation(encoded(marked(600, 400), "jpeg"), 6), 280,
         QSize(187, 280), true},
        {"zero bound", png, 0, std::nullopt},
        {"negative bound", png, -1, std::nullopt},
        {"absurd claim", patchedPngSize(png, 60000, 60000), 280, std::nullopt},
        {"truncated", png.left(png.size() / 3), 280, std::nullopt},
        {"empty", QByteArray(), 280, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QImage> thumb = ClipboardImage::makeThumbnail(
            write(QStringLiteral("thumb.png"), c.bytes), c.maxPixelSize);
        ASSERT_EQ(thumb.has_value(), c.expected.has_value()) << c.name;
        if (!thumb)
            continue;
        EXPECT_EQ(thumb->size(), *c.expected) << c.name;
        if (c.turned) {
            // After the turn the red quarter covers about 46 of the 187 columns. Five pixels in
            // from either side is well clear of the blurred colour boundary and of the outer edge.
            EXPECT_GT(qRed(thumb->pixel(thumb->width() - 5, thumb->height() / 2)), 200) << c.name;
            EXPECT_GT(qBlue(thumb->pixel(5, thumb->height() / 2)), 200) << c.name;
        }
    }
}

TEST(ClipboardImageRegression, FuzzerInputsFinishAndStayConsistent)
{
    // Inputs the fuzzer flagged (tests/data/clipboard-image): each path must finish, and whatever
    // normalize keeps must be a PNG of the size it reports.
    const QDir dir(QStringLiteral(TANDREL_TEST_DATA "/clipboard-image"));
    const QStringList names = dir.entryList(QDir::Files);
    // A wrong or empty directory would otherwise let the test pass without checking anything.
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        const std::optional<PixelSize> claimed = ClipboardImage::pixelSize(bytes);
        // Each file is offered as PNG, as TIFF and as JPEG in turn, whatever it really contains,
        // with the other two inputs absent.
        for (int slot = 0; slot < 3; ++slot) {
            std::array<std::optional<QByteArray>, 3> inputs;
            inputs[slot] = bytes;
            const std::optional<Normalized> result =
                ClipboardImage::normalize(inputs[0], inputs[1], inputs[2]);
            if (!result)
                continue;
            EXPECT_EQ(ClipboardImage::pixelSize(result->data),
                      (PixelSize{result->width, result->height}))
                << name.toStdString() << " slot " << slot;
            // Compares with the size read from the original bytes. This cannot hold for a JPEG
            // with a quarter-turn orientation, whose size is read as turned but which is stored
            // unturned, so such a sample would fail here.
            EXPECT_EQ(claimed, (PixelSize{result->width, result->height})) << name.toStdString();
        }
    }
}
