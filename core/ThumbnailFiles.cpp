/*
 * Keeps PNG thumbnails on disk, one per image file name, in a single folder. Reading, making and
 * removing all get their path from the same function, where an empty result means nothing on disk
 * may be touched. Making a thumbnail still returns the picture in that case, so the folder is only
 * a cache.
 */
#include "ThumbnailFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "AtomicFile.h"
#include "ClipboardImage.h"
#include "RegularFile.h"

namespace {

// The name is an entry's own image file name; anything that would leave the folder is refused.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/'));
}

} // namespace

ThumbnailFiles::ThumbnailFiles(QString directory) : m_directory(std::move(directory)) {}

QString ThumbnailFiles::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Tandrel/thumbnails"));
}

QString ThumbnailFiles::pathFor(const QString &imageFilename) const
{
    if (!isEnabled() || !isPlainFileName(imageFilename))
        return {};
    return QDir(m_directory).filePath(imageFilename);
}

std::optional<QImage> ThumbnailFiles::read(const QString &imageFilename) const
{
    const QString path = pathFor(imageFilename);
    if (path.isEmpty())
        return std::nullopt;
    // A symbolic link in the folder counts as a missing thumbnail, so the read stays with files
    // stored there directly.
    const auto file = RegularFile::open(path, RegularFile::Links::notFollowed);
    if (!file)
        return std::nullopt;
    QImage image;
    if (!image.load(file.get(), "PNG"))
        return std::nullopt;
    return image;
}

std::optional<QImage> ThumbnailFiles::make(const QString &imagePath,
                                           const QString &imageFilename) const
{
    std::optional<QImage> thumbnail = ClipboardImage::makeThumbnail(imagePath, maxPixelSize);
    const QString path = pathFor(imageFilename);
    if (!thumbnail || thumbnail->isNull() || path.isEmpty())
        return thumbnail;
    // Owner-only: a thumbnail shows what the user copied.
    const QDir folder(m_directory);
    // Permissions are set only when the folder is created here; an existing folder keeps its own.
    if (!folder.exists()) {
        QDir().mkpath(m_directory);
        QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The parent is narrowed too; for the default directory that is the Tandrel folder, not
        // the shared cache location above it.
        const QString parent = QFileInfo(m_directory).path();
        QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The result of the write is not checked: the caller gets the thumbnail even if nothing was
    // stored.
    if (const std::optional<QByteArray> png = ClipboardImage::encodePNG(*thumbnail))
        AtomicFile::write(path, *png);
    // The entry may have gone while its thumbnail was being made.
    if (!QFileInfo::exists(imagePath))
        QFile::remove(path);
    return thumbnail;
}

void ThumbnailFiles::remove(const QString &imageFilename) const
{
    const QString path = pathFor(imageFilename);
    if (!path.isEmpty())
        QFile::remove(path);
}
