#include "ClipItem.h"
#include "SearchCache.h"

#include <QDir>

#include <algorithm>
#include <charconv>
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
    // Only a prefix is collapsed and segmented, however long the text: enough code units for
    // `limit` clusters of two units each, doubled while the clusters turn out to be longer.
    qsizetype wanted = qsizetype(std::max(limit, 0)) * 2 + 2;
    QString result;
    result.reserve(std::min(text.size(), wanted));
    qsizetype position = 0;
    bool pendingSpace = false;
    for (;;) {
        for (; position < text.size() && result.size() < wanted; ++position) {
            const QChar c = text.at(position);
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
        const bool complete = position >= text.size();
        // Every cluster holds at least one code unit, so a short enough text needs no counting.
        if (result.isEmpty() || (complete && result.size() <= limit))
            return result;
        if (limit <= 0)
            return QString(QChar(0x2026));

        // A boundary depends only on what precedes it and the unit after it, so one found
        // before the prefix's end holds for the whole text.
        const std::vector<bool> boundaries = SearchCache::clusterBoundaries(result);
        int clusters = 0;
        for (qsizetype end = 1; end < result.size(); ++end) {
            if (boundaries[size_t(end)] && ++clusters == limit)
                return result.first(end) + QChar(0x2026);
        }
        if (complete)
            return result;
        wanted *= 2;
    }
}

QString ClipItem::formatBytes(qint64 bytes)
{
    if (bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" B");
    const double kilobytes = double(bytes) / 1024.0;
    if (kilobytes < 1024)
        return QString::number(qint64(std::round(kilobytes))) + QStringLiteral(" KB");
    // to_chars rounds the exact binary value as C's printf("%.1f") does (1.25 gives "1.2"), and
    // never uses the locale's decimal separator.
    char digits[32];
    const char *end = std::to_chars(digits, digits + sizeof digits, kilobytes / 1024.0,
                                    std::chars_format::fixed, 1)
                          .ptr;
    return QString::fromLatin1(digits, end - digits) + QStringLiteral(" MB");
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
