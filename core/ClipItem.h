#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

enum class ClipKind { text, image, file };

// The file form of a kind: "text", "image" or "file".
QString clipKindName(ClipKind kind);
// Case-sensitive; anything but the three names gives none.
std::optional<ClipKind> clipKindFromName(const QString &name);

struct ClipItemFields;

// One history entry. A value: copies share their strings implicitly.
struct ClipItem
{
    QUuid id;
    ClipKind kind = ClipKind::text;
    QString text;
    std::optional<QString> imageFilename;
    std::optional<QString> label;
    QString contentHash;
    QDateTime createdAt;
    QDateTime lastUsedAt;
    bool pinned = false;
    std::optional<QDateTime> pinnedAt;
    std::optional<QString> shortcutLetter;
    std::optional<QString> sourceApp;
    qint64 byteSize = 0;

    bool operator==(const ClipItem &other) const;

    // SHA-256 as 64 lower-case hexadecimal digits; a text is hashed as its UTF-8 bytes.
    static QString hash(const QByteArray &bytes);
    static QString hash(const QString &text);

    // The JSON object of the history file. Dates are whole-second UTC; UUIDs upper case.
    QJsonObject toJson() const;
    // None when a required member is missing, null or mistyped, the kind is unknown,
    // the id is not a UUID or a date does not parse.
    static std::optional<ClipItem> fromJson(const QJsonObject &object);
    // The same checks on members a JSON reader found (fromJson, the history file's reader).
    static std::optional<ClipItem> fromFields(ClipItemFields fields);
    // The compact, key-sorted, slash-escaped encoding the history file uses, appended to out.
    void appendJson(QByteArray &out) const;

    // Search (HistoryStoreSearch.cpp)
    QString searchableText() const;

    // Presentation (ClipItemPresentation.cpp)
    QString preview() const;
    static QString collapse(const QString &text, int limit);
    static QString formatBytes(qint64 bytes);
    static QString previewCaption(const QString &title, std::optional<qint64> bytes,
                                  const std::optional<QString> &sourceApp);
    static const QSet<QString> &previewableImageExtensions();
    std::optional<QString> previewableFilePath() const;
    bool hasVisualPreview() const;
};

// A history entry's members as a JSON reader found them, before ClipItem::fromFields checks
// them: a required member is none when missing or mistyped; optionalsWellTyped is false when an
// optional member was there and neither null nor a string.
struct ClipItemFields
{
    std::optional<qint64> byteSize;
    std::optional<bool> pinned;
    std::optional<QString> contentHash;
    std::optional<QString> createdAt;
    std::optional<QString> id;
    std::optional<QString> kind;
    std::optional<QString> lastUsedAt;
    std::optional<QString> text;
    std::optional<QString> imageFilename;
    std::optional<QString> label;
    std::optional<QString> pinnedAt;
    std::optional<QString> shortcutLetter;
    std::optional<QString> sourceApp;
    bool optionalsWellTyped = true;
};

// Date and UUID forms shared by the entry and the file writer.
QString formatHistoryDate(const QDateTime &date);
std::optional<QDateTime> parseHistoryDate(const QString &text);
QString formatHistoryUuid(const QUuid &id);
