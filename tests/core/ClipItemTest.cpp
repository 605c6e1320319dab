/*
 * Exercises how clipboard content is fingerprinted and measured, and how a history entry is turned
 * into JSON and back. The JSON tests start from one fixed entry and change a few fields; those for
 * writing compare the bytes from appendJson(), since parsed objects would hide differences in
 * order, escaping or case. Expected values come from a second source where possible, such as Qt's
 * hasher, formatHistoryDate() or a slow reference escaper. The tests share no mutable state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <functional>

#include "ClipContent.h"
#include "ClipItem.h"

namespace {

// The literals passed here end in Z; without a zone Qt would read them as local time and the
// results would depend on the machine. A string that cannot be parsed gives an invalid date, not
// an error.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Optional fields such as label and pinnedAt stay unset and so out of the JSON. Hash and size
// belong to the text abc; a test that changes the text afterwards keeps the old ones.
ClipItem minimalItem()
{
    ClipItem item;
    item.id = QUuid::fromString(u"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    item.kind = ClipKind::text;
    item.text = QStringLiteral("abc");
    item.contentHash = ClipContent::text(item.text).contentHash();
    item.createdAt = utc("2024-05-01T09:30:00Z");
    item.lastUsedAt = utc("2024-05-01T10:00:00Z");
    item.byteSize = 3;
    return item;
}

QByteArray encoded(const ClipItem &item)
{
    QByteArray out;
    item.appendJson(out);
    return out;
}

} // namespace

TEST(ClipContentTest, FingerprintsAndSizes)
{
    // hashedBytes spells out what goes into the fingerprint: text and file content get a kind
    // prefix, paths are joined by a newline, and image data is hashed bare. byteSize leaves the
    // prefix out and counts UTF-8 bytes, so the single character U+00E9 is 2 and /a, newline, /b
    // is 5.
    struct Case
    {
        ClipContent content;
        QByteArray hashedBytes;
        qint64 byteSize;
    };
    const Case cases[] = {
        {ClipContent::text(u"abc"_qs), "text:abc", 3},
        {ClipContent::text(QString()), "text:", 0},
        {ClipContent::text(QStringLiteral("\u00e9")), "text:\xc3\xa9", 2},
        {ClipContent::file({u"/a"_qs, u"/b"_qs}), "file:/a\n/b", 5},
        {ClipContent::file({}), "file:", 0},
        {ClipContent::image("\x89PNG-bytes", u"Image 1\u00d71"_qs), "\x89PNG-bytes", 10},
    };
    for (const Case &c : cases) {
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(c.hashedBytes, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(c.content.contentHash(), expected) << c.hashedBytes.constData();
        EXPECT_EQ(c.content.byteSize(), c.byteSize) << c.hashedBytes.constData();
        EXPECT_EQ(c.content.contentHash().size(), 64);
        EXPECT_TRUE(
            QRegularExpression(u"^[0-9a-f]{64}$"_qs).match(c.content.contentHash()).hasMatch());
    }
}

TEST(ClipContentTest, KnownDigestAndKindSeparation)
{
    // SHA-256 of "text:abc", computed independently.
    EXPECT_EQ(ClipItem::hash(QByteArray("abc")),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_qs);
    // The kind prefix is what separates these two: text:/a against file:/a.
    EXPECT_NE(ClipContent::text(u"/a"_qs).contentHash(),
              ClipContent::file({u"/a"_qs}).contentHash());
    // The label takes no part in an image's fingerprint, so equal bytes under two labels give one
    // hash.
    EXPECT_EQ(ClipContent::image("same", u"one"_qs).contentHash(),
              ClipContent::image("same", u"two"_qs).contentHash());
}

TEST(ClipItemJsonTest, MinimalEntryHasEightMembersInSortedOrder)
{
    const ClipItem item = minimalItem();
    // Compared as raw bytes to fix member order, spacing and the form of each value. The id comes
    // out in upper case although minimalItem() parses it from lower case.
    EXPECT_EQ(encoded(item),
              "{\"byteSize\":3,\"contentHash\":\"" + item.contentHash.toLatin1() +
                  "\",\"createdAt\":\"2024-05-01T09:30:00Z\","
                  "\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"kind\":\"text\","
                  "\"lastUsedAt\":\"2024-05-01T10:00:00Z\",\"pinned\":false,\"text\":\"abc\"}");
    EXPECT_EQ(item.toJson().size(), 8);
}

TEST(ClipItemJsonTest, FullEntryRoundTripsThroughTheWriterAndQtReader)
{
    ClipItem item = minimalItem();
    item.kind = ClipKind::image;
    item.text.clear();
    item.imageFilename = u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.png"_qs;
    item.label = u"Image 640\u00d7480"_qs;
    item.pinned = true;
    item.pinnedAt = utc("2024-05-02T00:00:00Z");
    item.shortcutLetter = u"k"_qs;
    item.sourceApp = u"Path/Editor \"q\"\n\t\x01"_qs;
    // Does not fit in 32 bits, yet stays below 2^53, so a JSON number held as a double keeps it
    // exact.
    item.byteSize = 1234567890123;

    const QByteArray json = encoded(item);
    EXPECT_TRUE(json.contains("\"sourceApp\":\"Path\\/Editor \\\"q\\\"\\n\\t\\u0001\""));
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit, the
    // 480 would become part of it.
    EXPECT_TRUE(json.contains("\"label\":\"Image 640\xc3\x97"
                              "480\""));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // The eight members of a minimal entry plus imageFilename, label, pinnedAt, shortcutLetter and
    // sourceApp; the emptied text still counts.
    EXPECT_EQ(document.object().size(), 13);
    EXPECT_EQ(document.object(), item.toJson());
    const auto read = ClipItem::fromJson(document.object());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, item);
}

// Dates are written without QDateTime's formatter; it stays the reference for every form.
TEST(ClipItemJsonTest, DatesAreWrittenAsQtFormatsThem)
{
    const QDateTime epoch = utc("1970-01-01T00:00:00Z");
    // The times just before 1970 catch seconds rounded toward zero: -1 ms belongs to 23:59:59 of
    // the day before, not to midnight. 1900 is no leap year while 2000 and 2024 are, and the dates
    // stepped past years 1 and 9999 leave the four-digit range. The last is an invalid date.
    const QDateTime dates[] = {
        epoch,
        epoch.addMSecs(-1),
        epoch.addMSecs(-999),
        epoch.addMSecs(-1000),
        epoch.addMSecs(999),
        utc("1969-12-31T23:59:59Z"),
        utc("1900-02-28T12:00:00Z"),
        utc("1900-03-01T00:00:00Z"),
        utc("2000-02-29T23:59:59Z"),
        utc("2024-02-29T10:11:12Z"),
        utc("2024-12-31T23:59:59Z"),
        utc("0001-01-01T00:00:00Z"),
        utc("9999-12-31T23:59:59Z"),
        QDateTime::fromString(u"2024-05-01T10:00:00.750+02:00"_qs, Qt::ISODate),
        utc("9999-12-31T23:59:59Z").addSecs(1),
        utc("0001-01-01T00:00:00Z").addSecs(-1),
        QDateTime(),
    };
    for (const QDateTime &date : dates) {
        ClipItem item = minimalItem();
        item.createdAt = date;
        // The derived dates carry a valid row across a further day boundary: 2024-12-31T23:59:59
        // also yields 2025-01-01T23:59:59 and 2024-12-31T00:00:00.
        item.lastUsedAt = date.addDays(1);
        item.pinnedAt = date.addSecs(-86399);
        const QByteArray json = encoded(item);
        for (const auto &[name, value] :
             {std::pair{"createdAt", item.createdAt}, std::pair{"lastUsedAt", item.lastUsedAt},
              std::pair{"pinnedAt", *item.pinnedAt}}) {
            const QByteArray expected =
                "\"" + QByteArray(name) + "\":\"" + formatHistoryDate(value).toUtf8() + "\"";
            EXPECT_TRUE(json.contains(expected))
                << expected.constData() << " in " << json.constData();
        }
    }
}

// Escaping is scanned in blocks: each special character at every position of a block, beside
// multi-byte characters, against a character-by-character reference.
TEST(ClipItemJsonTest, TextEscapesAtEveryPositionOfALongText)
{
    // Copies ordinary characters in runs and escapes the others one at a time. A control character
    // without a short form is written as four hex digits, 0x1f as 001f. From 0x20 up only quote,
    // backslash and slash are escaped; 0x7f passes through.
    const auto reference = [](const QString &text) {
        QByteArray out = "\"";
        QString run; // Converted whole, so surrogate pairs stay paired.
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x20 && u != '"' && u != '\\' && u != '/') {
                run += c;
                continue;
            }
            out += run.toUtf8();
            run.clear();
            if (u == '"' || u == '\\' || u == '/')
                out += QByteArray("\\") + char(u);
            else if (u == '\b')
                out += "\\b";
            else if (u == '\f')
                out += "\\f";
            else if (u == '\n')
                out += "\\n";
            else if (u == '\r')
                out += "\\r";
            else if (u == '\t')
                out += "\\t";
            else
                out += "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
        }
        return out + run.toUtf8() + "\"";
    };
    const QString specials = u"\"\\/\b\f\n\r\t\x01\x1f"_qs;
    const QString fillers[] = {
        u"plain text, plain text, plain text"_qs,
        u"\u00e9t\u00e9 \u00d7 \u65e5\u672c \U0001F600 \x7f\u00a0 caf\u00e9"_qs};
    for (const QString &filler : fillers) {
        for (const QChar special : specials) {
            // Runs up to and including size(), so the special character is also tried after the
            // last one. Between the two halves of U+1F600 it leaves lone surrogates, and there the
            // writer must agree with what toUtf8() makes of them.
            for (qsizetype at = 0; at <= filler.size(); ++at) {
                ClipItem item = minimalItem();
                item.text = filler.left(at) + special + filler.mid(at) + filler + special;
                const QByteArray json = encoded(item);
                // text sorts last among the members of a minimal entry, so the object's closing
                // brace follows it directly.
                const QByteArray expected = "\"text\":" + reference(item.text) + "}";
                EXPECT_TRUE(json.endsWith(expected))
                    << "at " << at << " character " << int(special.unicode()) << ": "
                    << json.constData();
            }
        }
    }
}

TEST(ClipItemJsonTest, ReadingRejectsWhatTheFormatForbids)
{
    struct Case
    {
        const char *name;
        // Edits a freshly written entry in place; the row that changes nothing shows that a
        // refusal comes from the edit.
        std::function<void(QJsonObject &)> change;
        bool readable;
    };
    // The nil id rows belong together: QUuid::fromString() returns the nil UUID for unparsable
    // text as well, so its result alone cannot tell a valid nil id from a malformed one.
    const Case cases[] = {
        {"as written", [](QJsonObject &) {}, true},
        {"kind Text", [](QJsonObject &o) { o[u"kind"] = u"Text"_qs; }, false},
        {"kind video", [](QJsonObject &o) { o[u"kind"] = u"video"_qs; }, false},
        {"extra member", [](QJsonObject &o) { o[u"color"] = u"red"_qs; }, true},
        {"pinnedAt null", [](QJsonObject &o) { o[u"pinnedAt"] = QJsonValue::Null; }, true},
        {"pinnedAt garbage", [](QJsonObject &o) { o[u"pinnedAt"] = u"soon"_qs; }, false},
        {"lower-case id", [](QJsonObject &o) { o[u"id"] = o[u"id"].toString().toLower(); }, true},
        {"id not a UUID", [](QJsonObject &o) { o[u"id"] = u"not-a-uuid"_qs; }, false},
        {"nil id", [](QJsonObject &o) { o[u"id"] = u"00000000-0000-0000-0000-000000000000"_qs; },
         true},
        {"nil id, hyphen misplaced",
         [](QJsonObject &o) { o[u"id"] = u"0000000-00000-0000-0000-000000000000"_qs; }, false},
        {"nil id, hyphen replaced",
         [](QJsonObject &o) { o[u"id"] = u"00000000x0000-0000-0000-000000000000"_qs; }, false},
        {"id in braces",
         [](QJsonObject &o) {
             o[u"id"] = QLatin1Char('{') + o[u"id"].toString() + QLatin1Char('}');
         },
         false},
        {"text missing", [](QJsonObject &o) { o.remove(u"text"); }, false},
        {"text null", [](QJsonObject &o) { o[u"text"] = QJsonValue::Null; }, false},
        {"pinned as string", [](QJsonObject &o) { o[u"pinned"] = u"false"_qs; }, false},
        {"byteSize fraction", [](QJsonObject &o) { o[u"byteSize"] = 1.5; }, false},
        {"byteSize as string", [](QJsonObject &o) { o[u"byteSize"] = u"3"_qs; }, false},
        {"date without zone", [](QJsonObject &o) { o[u"createdAt"] = u"2024-05-01T09:30:00"_qs; },
         false},
        {"date not a date", [](QJsonObject &o) { o[u"lastUsedAt"] = u"yesterday"_qs; }, false},
        // Other ISO 8601 forms that name their zone are read too.
        {"date with a fraction",
         [](QJsonObject &o) { o[u"createdAt"] = u"2024-05-01T09:30:00.250Z"_qs; }, true},
        {"date with an offset",
         [](QJsonObject &o) { o[u"createdAt"] = u"2024-05-01T11:30:00+02:00"_qs; }, true},
        {"label a number", [](QJsonObject &o) { o[u"label"] = 5; }, false},
    };
    for (const Case &c : cases) {
        QJsonObject object = minimalItem().toJson();
        c.change(object);
        EXPECT_EQ(ClipItem::fromJson(object).has_value(), c.readable) << c.name;
    }
    QJsonObject withExtra = minimalItem().toJson();
    withExtra[u"color"] = u"red"_qs;
    EXPECT_EQ(*ClipItem::fromJson(withExtra), minimalItem());

    ClipItem nil = minimalItem();
    nil.id = QUuid();
    EXPECT_EQ(ClipItem::fromJson(nil.toJson()), nil);
}

TEST(ClipItemJsonTest, DatesAreWrittenInWholeSecondsUtc)
{
    ClipItem item = minimalItem();
    // 11:30:00.750 at two hours (7200 s) east of UTC is 09:30:00.750; the fraction is cut, not
    // rounded, or the result would end in 09:30:01.
    item.createdAt = QDateTime(QDate(2024, 5, 1), QTime(11, 30, 0, 750), QTimeZone(7200));
    EXPECT_TRUE(encoded(item).contains("\"createdAt\":\"2024-05-01T09:30:00Z\""));
}

TEST(ClipKindTest, NamesAreExactAndCaseSensitive)
{
    for (ClipKind kind : {ClipKind::text, ClipKind::image, ClipKind::file})
        EXPECT_EQ(clipKindFromName(clipKindName(kind)), kind);
    EXPECT_FALSE(clipKindFromName(u"Image"_qs));
    EXPECT_FALSE(clipKindFromName(QString()));
}
