/*
 * Shrinks a PNG by adding each source row into per-column sums, which emitRow() turns into an
 * output row once the source rows for it are done. make() checks size and interlacing before
 * reading any row and keeps its resources in a Decoder. An error inside libpng jumps back to the
 * setjmp in make(), which then returns a failed result.
 */
#include "PngThumbnail.h"

#include "RegularFile.h"

#include <QFile>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace PngThumbnail {

namespace {

// libpng requires that an error handler does not return.
[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

// Everything that must survive a longjmp out of libpng lives here, in memory.
struct Decoder
{
    std::unique_ptr<FILE, FileCloser> file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
    // Per output column: premultiplied red, green, blue, alpha and the pixel count.
    std::vector<quint64> sums;
    std::vector<int> columnOf;
    QImage image;

    // Runs before the members are destroyed, so the file is still open while libpng's structures
    // are freed.
    ~Decoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Divides the sums with rounding, then clears them for the next row. An opaque red pixel averaged
// with a transparent one gives (65025 + 255) / 510 = 128 for red and (255 + 1) / 2 = 128 for
// alpha.
void emitRow(Decoder &d, int outY)
{
    auto *out = reinterpret_cast<QRgb *>(d.image.scanLine(outY));
    const int width = d.image.width();
    for (int x = 0; x < width; ++x) {
        quint64 *s = &d.sums[size_t(x) * 5];
        const quint64 n = std::max<quint64>(s[4], 1);
        const auto channel = [n](quint64 sum) { return int((sum + n * 255 / 2) / (n * 255)); };
        out[x] = qRgba(channel(s[0]), channel(s[1]), channel(s[2]), int((s[3] + n / 2) / n));
        std::fill(s, s + 5, 0);
    }
}

} // namespace

Result make(const QString &path, int maxPixelSize, qint64 maxPixels)
{
    if (maxPixelSize <= 0)
        return {};
    // On the heap and set before setjmp, so the pointer still holds after a jump and its
    // destructor cleans up.
    auto d = std::make_unique<Decoder>();
    const int fd = RegularFile::openDescriptor(path);
    if (fd < 0)
        return {};
    d->file.reset(::fdopen(fd, "rb"));
    // Once fdopen succeeds the stream owns the descriptor; until then it must be closed by hand.
    if (!d->file) {
        ::close(fd);
        return {};
    }
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!d->png)
        return {};
    d->info = png_create_info_struct(d->png);
    if (!d->info)
        return {};
    if (setjmp(png_jmpbuf(d->png)))
        return {};
    png_init_io(d->png, d->file.get());
    png_read_info(d->png, d->info);

    const qint64 width = png_get_image_width(d->png, d->info);
    const qint64 height = png_get_image_height(d->png, d->info);
    if (width <= 0 || height <= 0 || width * height > maxPixels)
        return {};
    if (png_get_interlace_type(d->png, d->info) != PNG_INTERLACE_NONE)
        return {Status::notStreamable, {}};

    // Every colour type arrives as 8-bit RGBA.
    png_set_expand(d->png);
    png_set_strip_16(d->png);
    png_set_gray_to_rgb(d->png);
    png_set_add_alpha(d->png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(d->png, d->info);
    if (png_get_rowbytes(d->png, d->info) != size_t(width) * 4)
        return {};

    const qint64 longest = std::max(width, height);
    // Never enlarges. A 4000 x 1000 image with a limit of 256 becomes 256 x 64, and the floor of 1
    // below keeps very thin images from losing an edge.
    const double scale = longest <= maxPixelSize ? 1.0 : double(maxPixelSize) / double(longest);
    const int outWidth = std::max(1, int(std::lround(double(width) * scale)));
    const int outHeight = std::max(1, int(std::lround(double(height) * scale)));
    d->image = QImage(outWidth, outHeight, QImage::Format_ARGB32_Premultiplied);
    if (d->image.isNull())
        return {};
    d->row.resize(size_t(width) * 4);
    d->sums.assign(size_t(outWidth) * 5, 0);
    d->columnOf.resize(size_t(width));
    // Columns may take unequal shares, hence the pixel count in the sums: 10 columns into 4 split
    // as 3, 2, 3, 2.
    for (qint64 x = 0; x < width; ++x)
        d->columnOf[size_t(x)] = int(x * outWidth / width);

    // Each output pixel is the mean of the source pixels that fall in it (a box filter), in
    // premultiplied colour so transparent pixels do not darken their neighbours.
    int outY = 0;
    for (qint64 y = 0; y < height; ++y) {
        png_read_row(d->png, d->row.data(), nullptr);
        // The output is never taller than the source, so target rises by at most one and no output
        // row is skipped.
        const int target = int(y * outHeight / height);
        if (target != outY) {
            emitRow(*d, outY);
            outY = target;
        }
        const png_byte *p = d->row.data();
        for (qint64 x = 0; x < width; ++x, p += 4) {
            quint64 *s = &d->sums[size_t(d->columnOf[size_t(x)]) * 5];
            const quint64 alpha = p[3];
            s[0] += p[0] * alpha;
            s[1] += p[1] * alpha;
            s[2] += p[2] * alpha;
            s[3] += alpha;
            s[4] += 1;
        }
    }
    // No later source row triggers the last output row, so it is written here.
    emitRow(*d, outY);
    return {Status::made, std::move(d->image)};
}

} // namespace PngThumbnail
