#include "PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// How the image's rows reach libpng.
enum class Rows {
    Direct,        // scan lines as stored, libpng transforms only
    GreyFromRgb32, // 0xffRRGGBB with R == G == B, one byte kept per pixel
};

struct Layout
{
    int colorType = 0;
    int bitDepth = 8;
    Rows rows = Rows::Direct;
    bool bgr = false;           // memory order B, G, R(, A), as QRgb on little-endian
    bool stripFiller = false;   // a fourth byte after the colour that is not alpha
    bool swap16 = false;        // 16-bit samples in host order
    bool unpremultiply = false; // ARGB32_Premultiplied with real alpha
};

bool opaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// Stops at the first coloured pixel, which in most colour images is the first one.
bool grey(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return false;
        }
    }
    return true;
}

// PNG allows an RGB profile only on an RGB image (libpng drops it from a grey one), so a frame is
// reduced to grey only when it carries no profile or a grey one.
bool profileAllowsGrey(const QImage &image)
{
    if (!image.colorSpace().isValid())
        return true;
    // The ICC header names the profile's colour space at bytes 16 to 19.
    return image.colorSpace().iccProfile().mid(16, 4) == "GRAY";
}

// Screen content repeats its left neighbour in most pixels; photographs and gradients rarely do.
// A sample of rows is enough to tell the two apart.
bool looksFlat(const QImage &image)
{
    const int bytesPerPixel = image.depth() / 8;
    if (bytesPerPixel < 1 || image.width() < 2)
        return false;
    const int sampledRows = std::min(image.height(), 64);
    qint64 repeats = 0;
    qint64 compared = 0;
    for (int i = 0; i < sampledRows; ++i) {
        const uchar *line = image.constScanLine(int(qint64(i) * image.height() / sampledRows));
        for (int x = 1; x < image.width(); ++x) {
            repeats +=
                std::memcmp(line + qsizetype(x) * bytesPerPixel,
                            line + qsizetype(x - 1) * bytesPerPixel, size_t(bytesPerPixel)) == 0;
        }
        compared += image.width() - 1;
    }
    return repeats * 2 > compared;
}

// Formats whose scan lines libpng takes as stored, given these transforms; 16-bit samples are in
// host order.
struct DirectFormat
{
    QImage::Format format;
    int colorType;
    int bitDepth;
    bool bgr;
    bool stripFiller;
};

constexpr DirectFormat directFormats[] = {
    {QImage::Format_Grayscale8, PNG_COLOR_TYPE_GRAY, 8, false, false},
    {QImage::Format_Grayscale16, PNG_COLOR_TYPE_GRAY, 16, false, false},
    {QImage::Format_RGB888, PNG_COLOR_TYPE_RGB, 8, false, false},
    {QImage::Format_BGR888, PNG_COLOR_TYPE_RGB, 8, true, false},
    {QImage::Format_RGBX8888, PNG_COLOR_TYPE_RGB, 8, false, true},
    {QImage::Format_RGBA8888, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
    {QImage::Format_RGBX64, PNG_COLOR_TYPE_RGB, 16, false, true},
    {QImage::Format_RGBA64, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
};

// The cheapest lossless PNG form of the image; nullopt where Qt's writer is left to decide.
std::optional<Layout> layoutFor(const QImage &image)
{
    constexpr bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    Layout layout;
    QImage::Format format = image.format();
    const bool argb =
        format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied;
    // An alpha channel that is 255 everywhere is dropped: a quarter less to filter and deflate.
    if (argb && opaque(image))
        format = QImage::Format_RGB32;
    if (format == QImage::Format_RGB32 || argb) {
        // QRgb words, which libpng reads as B, G, R, A only on little-endian.
        if (!little)
            return std::nullopt;
        if (format != QImage::Format_RGB32) {
            layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
            layout.bgr = true;
            layout.unpremultiply = format == QImage::Format_ARGB32_Premultiplied;
        } else if (profileAllowsGrey(image) && grey(image)) {
            layout.colorType = PNG_COLOR_TYPE_GRAY;
            layout.rows = Rows::GreyFromRgb32;
        } else {
            layout.colorType = PNG_COLOR_TYPE_RGB;
            layout.bgr = true;
            layout.stripFiller = true;
        }
        return layout;
    }
    const auto *direct =
        std::find_if(std::begin(directFormats), std::end(directFormats),
                     [format](const DirectFormat &d) { return d.format == format; });
    if (direct == std::end(directFormats))
        return std::nullopt;
    layout.colorType = direct->colorType;
    layout.bitDepth = direct->bitDepth;
    layout.bgr = direct->bgr;
    layout.stripFiller = direct->stripFiller;
    layout.swap16 = little && direct->bitDepth == 16;
    return layout;
}

int rowBufferBytes(const QImage &image, const Layout &layout)
{
    switch (layout.rows) {
    case Rows::GreyFromRgb32:
        return image.width();
    case Rows::Direct:
        return 0;
    }
    return 0;
}

void appendOutput(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void flushNothing(png_structp) {}

[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Qt's writer reports these on the console; a clipboard image is not worth a log line.
void ignoreWarning(png_structp, png_const_charp) {}

// What libpng is handed besides pixels, prepared before any call that can jump.
struct Extras
{
    QByteArray iccName;
    QByteArray icc;
    std::vector<QByteArray> strings;
    std::vector<png_text> texts;
};

// Text chunks as Qt's writer makes them: Latin-1 tEXt where it fits, iTXt in UTF-8 otherwise,
// compressed from 40 characters on.
Extras extrasFor(const QImage &image)
{
    Extras extras;
    if (image.colorSpace().isValid()) {
        extras.icc = image.colorSpace().iccProfile();
        extras.iccName = image.colorSpace().description().toLatin1();
        if (extras.iccName.isEmpty())
            extras.iccName = QByteArrayLiteral("Custom");
    }
    const QStringList keys = image.textKeys();
    extras.strings.reserve(size_t(keys.size()) * 2);
    for (const QString &key : keys) {
        const QString value = image.text(key);
        if (key.isEmpty())
            continue;
        bool latin1 = true;
        for (QChar c : value) {
            const uchar cell = c.cell();
            if (c.row() || (cell < 0x20 && cell != '\n') || (cell > 0x7e && cell < 0xa0)) {
                latin1 = false;
                break;
            }
        }
        const bool compress = value.length() >= 40;
        png_text text{};
        extras.strings.push_back(key.left(79).toLatin1());
        text.key = extras.strings.back().data();
        extras.strings.push_back(latin1 ? value.toLatin1() : value.toUtf8());
        text.text = extras.strings.back().data();
        if (latin1) {
            text.compression = compress ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
            text.text_length = size_t(extras.strings.back().size());
        } else {
            text.compression = compress ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
            text.itxt_length = size_t(extras.strings.back().size());
            text.lang = const_cast<char *>("UTF-8");
            text.lang_key = text.key;
        }
        extras.texts.push_back(text);
    }
    return extras;
}

// Every libpng call that can fail lives here: its error handler jumps back into this frame,
// which therefore holds nothing with a destructor.
bool encode(png_structp png, png_infop info, const QImage &image, const Layout &layout,
            const PngWriter::Settings &settings, Extras &extras, uchar *row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Fewer, larger IDAT chunks: less per-chunk CRC and bookkeeping on multi-megabyte frames.
    png_set_compression_buffer_size(png, 1 << 18);
    png_set_compression_level(png, settings.zlibLevel);
    const int strategy = settings.zlibStrategy != PngWriter::adaptiveStrategy
                             ? settings.zlibStrategy
                         : looksFlat(image) ? Z_DEFAULT_STRATEGY
                                            : Z_RLE;
    png_set_compression_strategy(png, strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()),
                 layout.bitDepth, layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (!extras.icc.isEmpty())
        png_set_iCCP(png, info, extras.iccName.constData(), PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(extras.icc.constData()),
                     png_uint_32(extras.icc.size()));
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()),
                     png_uint_32(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    if (!image.offset().isNull())
        png_set_oFFs(png, info, image.offset().x(), image.offset().y(), PNG_OFFSET_PIXEL);
    if (!extras.texts.empty())
        png_set_text(png, info, extras.texts.data(), int(extras.texts.size()));
    png_write_info(png, info);

    if (layout.bgr)
        png_set_bgr(png);
    if (layout.stripFiller)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout.swap16)
        png_set_swap(png);

    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        const auto *pixels = reinterpret_cast<const QRgb *>(line);
        switch (layout.rows) {
        case Rows::Direct:
            png_write_row(png, line);
            break;
        case Rows::GreyFromRgb32:
            for (int x = 0; x < width; ++x)
                row[x] = uchar(qBlue(pixels[x]));
            png_write_row(png, row);
            break;
        }
    }
    png_write_end(png, info);
    return true;
}

// The formats without a path of their own are rare on the clipboard; Qt's writer at zlib level 1.
std::optional<QByteArray> writeWithQt(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);
    if (!writer.write(image))
        return std::nullopt;
    buffer.close();
    return bytes;
}

} // namespace

PngWriter::Settings PngWriter::defaultSettings()
{
    return {PNG_FILTER_UP, 1, adaptiveStrategy};
}

PngWriter::PngWriter(Settings settings) : m_settings(settings) {}

std::optional<QByteArray> PngWriter::write(const QImage &source) const
{
    if (source.isNull())
        return std::nullopt;
    const std::optional<Layout> layout = layoutFor(source);
    if (!layout)
        return writeWithQt(source);
    // Qt's own conversion, whose rounding Qt's writer used too; qUnpremultiply differs from it
    // by one in some pixels.
    const QImage image =
        layout->unpremultiply ? source.convertToFormat(QImage::Format_ARGB32) : source;
    if (image.isNull())
        return std::nullopt;

    Extras extras = extrasFor(image);
    std::vector<uchar> row(size_t(rowBufferBytes(image, *layout)));
    QByteArray out;
    // Most clipboard frames compress to between a fifth and a half of their raw size.
    out.reserve(qsizetype(std::min<qint64>(qint64(image.sizeInBytes()) / 3, 64 << 20)));

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, appendOutput, flushNothing);
    png_set_benign_errors(png, 1);
    const bool written = encode(png, info, image, *layout, m_settings, extras, row.data());
    png_destroy_write_struct(&png, &info);
    if (!written)
        return std::nullopt;
    return out;
}
