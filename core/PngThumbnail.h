#pragma once

#include <QImage>
#include <QString>

// A downscaled copy of a PNG file made while its rows are read, so the whole image is never in
// memory: one source row and one row of sums, whatever the image's size.
namespace PngThumbnail {

enum class Status {
    made,
    // Interlaced: rows do not arrive in order; the caller decodes the whole image instead.
    notStreamable,
    failed,
};

struct Result
{
    Status status = Status::failed;
    // ARGB32 premultiplied, longest edge at most maxPixelSize; the file's orientation not applied.
    QImage image;
};

// Refuses (failed) an image of more than maxPixels pixels before reading any row.
Result make(const QString &path, int maxPixelSize, qint64 maxPixels);

} // namespace PngThumbnail
