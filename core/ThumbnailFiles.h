#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Row thumbnails of image entries kept as small PNG files, one per image file and named like it,
// so showing a screenshot's row reads a few kilobytes instead of decoding megapixels. The folder
// and its files are owner-only, like the history. A value: copies name the same folder.
class ThumbnailFiles
{
public:
    static constexpr int maxPixelSize = 280;

    explicit ThumbnailFiles(QString directory = {});
    // "Tandrel/thumbnails" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
    static QString defaultDirectory();

    bool isEnabled() const { return !m_directory.isEmpty(); }
    const QString &directory() const { return m_directory; }
    QString pathFor(const QString &imageFilename) const;

    // A thumbnail made earlier; none when there is none or it does not read.
    std::optional<QImage> read(const QString &imageFilename) const;
    // Makes the thumbnail of the image file and keeps it (when enabled). Any thread; the image is
    // read row by row, never whole.
    std::optional<QImage> make(const QString &imagePath, const QString &imageFilename) const;
    void remove(const QString &imageFilename) const;

private:
    QString m_directory;
};
