#include "ClipItem.h"
#include "SearchCache.h"

#include <QDir>

#include <cmath>

namespace {

bool isCollapsibleSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029 ||
           c.category() == QChar::Separator_Space;
}

QStringList splitPaths(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QString abbreviatingWithTilde(const QString &path)
{
    const QString home = QDir::homePath();
    // A home of "/" would turn every absolute path into "~..."; leave paths alone then.
    if (home.isEmpty() || home == QLatin1String("/") || !path.startsWith(home))
        return path;
    if (path.size() == home.size())
        return QStringLiteral("~");
    if (path.at(home.size()) != u'/')
        return path;
    return u'~' + path.mid(home.size());
}

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QStringView trimmed = QStringView(path).first(end);
    if (trimmed == u"/")
        return QStringLiteral("/");
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).toString();
}

QString pathExtension(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

QString ClipItem::preview() const
{
    switch (kind) {
    case ClipKind::text:
        return collapse(text, 200);
    case ClipKind::image:
        return label ? *label : QStringLiteral("Image");
    case ClipKind::file: {
        const QStringList paths = splitPaths(text);
        if (paths.size() == 1)
            return abbreviatingWithTilde(paths.first());
        QStringList names;
        names.reserve(paths.size());
        for (const QString &path : paths)
            names << lastPathComponent(path);
        return QString::number(paths.size()) + QStringLiteral(" files: ") +
               names.join(QStringLiteral(", "));
    }
    }
    return {};
}

QString ClipItem::collapse(const QString &text, int limit)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isCollapsibleSpace(c)) {
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace) {
            result.append(u' ');
            pendingSpace = false;
        }
        result.append(c);
    }
    // Every cluster holds at least one code unit, so a short enough text needs no counting.
    if (result.isEmpty() || result.size() <= limit)
        return result;
    if (limit <= 0)
        return QString(QChar(0x2026));

    const std::vector<bool> boundaries = SearchCache::clusterBoundaries(result);
    int clusters = 0;
    for (qsizetype end = 1; end < result.size(); ++end) {
        if (boundaries[size_t(end)] && ++clusters == limit)
            return result.first(end) + QChar(0x2026);
    }
    return result;
}

QString ClipItem::formatBytes(qint64 bytes)
{
    if (bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" B");
    const double kilobytes = double(bytes) / 1024.0;
    if (kilobytes < 1024)
        return QString::number(qint64(std::round(kilobytes))) + QStringLiteral(" KB");
    return QString::asprintf("%.1f MB", kilobytes / 1024.0);
}

QString ClipItem::previewCaption(const QString &title, std::optional<qint64> bytes,
                                 const std::optional<QString> &sourceApp)
{
    QStringList parts;
    if (!title.isEmpty())
        parts << title;
    if (bytes && *bytes > 0)
        parts << formatBytes(*bytes);
    if (sourceApp && !sourceApp->isEmpty())
        parts << *sourceApp;
    return parts.join(QStringLiteral("  \u00B7  "));
}

const QSet<QString> &ClipItem::previewableImageExtensions()
{
    static const QSet<QString> extensions = {"png", "jpg",  "jpeg", "gif",  "heic", "heif",
                                             "tif", "tiff", "bmp",  "webp", "ico",  "icns"};
    return extensions;
}

std::optional<QString> ClipItem::previewableFilePath() const
{
    if (kind != ClipKind::file)
        return std::nullopt;
    for (const QString &path : splitPaths(text)) {
        if (previewableImageExtensions().contains(pathExtension(path).toLower()))
            return path;
    }
    return std::nullopt;
}

bool ClipItem::hasVisualPreview() const
{
    switch (kind) {
    case ClipKind::image:
        return true;
    case ClipKind::file:
        return previewableFilePath().has_value();
    case ClipKind::text:
        return false;
    }
    return false;
}
