#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Turns clipboard image data into bounded PNG bytes and answers questions about stored
// image files. Stateless; every function may run on any thread.
namespace ClipboardImage {

inline constexpr qint64 maxStoredBytes = 100'000'000;
inline constexpr qint64 maxRawBytes = 400'000'000;

struct PixelSize
{
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const PixelSize &) const = default;
};

struct Normalized
{
    QByteArray data;
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const Normalized &) const = default;
    // "Image " + width + U+00D7 + height
    QString label() const;
};

std::optional<Normalized> normalize(const std::optional<QByteArray> &pngData,
                                    const std::optional<QByteArray> &tiffData,
                                    const std::optional<QByteArray> &jpegData,
                                    qint64 maxStoredBytes = ClipboardImage::maxStoredBytes,
                                    qint64 maxRawBytes = ClipboardImage::maxRawBytes);
std::optional<QByteArray> encodePNG(const QImage &image);
std::optional<PixelSize> pixelSize(const QByteArray &data);
// The file functions open only regular files (a FIFO or a device reads as no image) and never
// wait to open one.
std::optional<PixelSize> pixelSizeAt(const QString &path);
bool isAnimated(const QString &path);
std::optional<QImage> makeThumbnail(const QString &path, int maxPixelSize);

} // namespace ClipboardImage
