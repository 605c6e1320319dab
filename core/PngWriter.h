#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Writes a QImage as PNG through libpng, whose row filters and zlib strategy Qt's writer does
// not expose. Keeps what Qt's writer keeps (size, colours, alpha, 16-bit channels, ICC profile,
// resolution, text); formats it has no direct path for go to Qt's writer.
class PngWriter
{
public:
    struct Settings
    {
        int filters;      // PNG_FILTER_* mask
        int zlibLevel;    // 0-9
        int zlibStrategy; // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ... or adaptiveStrategy
    };

    // Z_RLE for photo-like images (fast, nearly as small), zlib's default for flat screen-like
    // ones, where RLE misses the repeated glyphs and grows the file by about 40 %.
    static constexpr int adaptiveStrategy = -1;

    // Chosen by bench_image, see docs/DESIGN.md.
    static Settings defaultSettings();

    explicit PngWriter(Settings settings = defaultSettings());

    std::optional<QByteArray> write(const QImage &source) const;

private:
    Settings m_settings;
};
