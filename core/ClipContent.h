#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "ClipItem.h"

// What one capture produced: text, an image (PNG bytes and a label) or a list of file paths.
class ClipContent
{
public:
    static ClipContent text(const QString &text);
    static ClipContent image(const QByteArray &data, const QString &label);
    static ClipContent file(const QStringList &paths);

    ClipKind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    const QByteArray &data() const { return m_data; }
    const QString &label() const { return m_label; }
    const QStringList &paths() const { return m_paths; }

    // The fingerprint: "text:" + text, the image bytes alone, or "file:" + paths joined by '\n'.
    QString contentHash() const;
    qint64 byteSize() const;

    bool operator==(const ClipContent &other) const = default;

private:
    ClipKind m_kind = ClipKind::text;
    QString m_text;
    QByteArray m_data;
    QString m_label;
    QStringList m_paths;
};
