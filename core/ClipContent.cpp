/*
 * Builds a captured clip through one factory per kind and derives its fingerprint and size. A
 * factory fills only its own kind's fields, and the hash and size switch on that kind to read them
 * back.
 */
#include "ClipContent.h"

ClipContent ClipContent::text(const QString &text)
{
    ClipContent content;
    content.m_kind = ClipKind::text;
    content.m_text = text;
    return content;
}

ClipContent ClipContent::image(const QByteArray &data, const QString &label)
{
    ClipContent content;
    content.m_kind = ClipKind::image;
    content.m_data = data;
    content.m_label = label;
    return content;
}

ClipContent ClipContent::file(const QStringList &paths)
{
    ClipContent content;
    content.m_kind = ClipKind::file;
    content.m_paths = paths;
    return content;
}

QString ClipContent::contentHash() const
{
    // The prefixes keep a copied text "/a" and a copied file "/a" apart. An image's label does not
    // affect its hash.
    switch (m_kind) {
    case ClipKind::text:
        return ClipItem::hash(QStringLiteral("text:") + m_text);
    case ClipKind::image:
        return ClipItem::hash(m_data);
    case ClipKind::file:
        return ClipItem::hash(QStringLiteral("file:") + m_paths.join(QLatin1Char('\n')));
    }
    return {};
}

qint64 ClipContent::byteSize() const
{
    switch (m_kind) {
    case ClipKind::text:
        return m_text.toUtf8().size();
    case ClipKind::image:
        return m_data.size();
    case ClipKind::file:
        // The separators count: "/a" and "/b" give 5 bytes.
        return m_paths.join(QLatin1Char('\n')).toUtf8().size();
    }
    return 0;
}
