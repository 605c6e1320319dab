/*
 * Checks that the history decoder accepts, refuses and reads the same input as a decoder built on
 * Qt's JSON classes. Inputs come from three sources: a file made by the real writer, a table of
 * small variants of one entry, and thousands of randomly damaged copies of the written file. The
 * last two go through expectSameAnswer, which decodes the bytes twice and compares the results, so
 * they need no written-down expectation. The first also compares two decoded texts with literals,
 * which catches a mistake that both decoders share.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "HistoryFileReader.h"
#include "HistoryFileSupport.h"

namespace {

// The five texts cover plain ASCII, characters that JSON must escape, multi-byte UTF-8 with a
// control character, two paths joined by a newline, and a null string; an image makes the sixth
// entry. Ids are new on each call but have a fixed length, so the file has the same size every
// time.
QByteArray validFile()
{
    QList<ClipItem> items;
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const QStringList texts = {
        u"plain"_qs,
        u"quotes \" backslash \\ slash / tab \t newline \n done"_qs,
        u"Caf\u00e9 \u6771\u4eac \U0001F600 \u0001 control"_qs,
        u"/home/user/a.txt\n/home/user/b.txt"_qs,
        QString(),
    };
    for (int i = 0; i < texts.size(); ++i) {
        ClipItem item;
        item.id = QUuid::createUuid();
        item.kind = i == 3 ? ClipKind::file : ClipKind::text;
        item.text = texts.at(i);
        item.contentHash = ClipItem::hash(item.text);
        item.createdAt = t0.addSecs(qint64(-100) * i);
        item.lastUsedAt = t0.addSecs(qint64(-10) * i);
        item.byteSize = item.text.toUtf8().size();
        // Optional members are set on single entries, so one file holds entries with and without
        // each of them.
        if (i == 1) {
            item.pinned = true;
            item.pinnedAt = t0.addSecs(5);
            item.shortcutLetter = u"a"_qs;
        }
        if (i == 2)
            item.sourceApp = u"Editor"_qs;
        items.append(item);
    }
    // The image starts as a copy of the "plain" entry and keeps its dates, hash and byteSize of 5;
    // its file name comes from its own new id.
    ClipItem image = items.first();
    image.id = QUuid::createUuid();
    image.kind = ClipKind::image;
    image.text.clear();
    image.imageFilename = formatHistoryUuid(image.id) + u".png"_qs;
    image.label = u"Image 2\u00d71"_qs;
    items.append(image);
    return historyFileBytes(items);
}

// Both readers give the same answer: both none, or the same entries.
void expectSameAnswer(const QByteArray &bytes, const std::string &what)
{
    const std::optional<QList<ClipItem>> qt = HistoryFileReader::decodeWithQt(bytes);
    const std::optional<QList<ClipItem>> ours = HistoryFileReader::decode(bytes);
    // Presence is compared first, and a mismatch ends this helper, so *ours below is read only
    // when it holds a list. The caller keeps running after that. At most 400 bytes of the input go
    // into the message.
    ASSERT_EQ(ours.has_value(), qt.has_value()) << what << "\n" << bytes.left(400).toStdString();
    if (qt) {
        EXPECT_EQ(*ours, *qt) << what;
    }
}

} // namespace

TEST(HistoryFileReaderTest, ReadsWhatTheWriterWrites)
{
    const QByteArray bytes = validFile();
    // Starts as true so that the check below passes only if decodeFast itself sets it to false.
    bool refused = true;
    const std::optional<QList<ClipItem>> fast = HistoryFileReader::decodeFast(bytes, &refused);
    EXPECT_FALSE(refused);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->size(), 6);
    const std::optional<QList<ClipItem>> qt = HistoryFileReader::decodeWithQt(bytes);
    ASSERT_TRUE(qt);
    EXPECT_EQ(*fast, *qt);
    EXPECT_EQ(fast->at(1).text, u"quotes \" backslash \\ slash / tab \t newline \n done"_qs);
    EXPECT_EQ(fast->at(2).text, u"Caf\u00e9 \u6771\u4eac \U0001F600 \u0001 control"_qs);
}

TEST(HistoryFileReaderTest, AcceptsAndRefusesExactlyWhatQtDoes)
{
    // The cases below alter this valid entry by text replacement, so its spelling and member order
    // matter. The edit for kind searches for "text","lastUsedAt because "text" alone would also
    // match the member name at the end.
    const QByteArray entry =
        R"({"byteSize":1,"contentHash":"h","createdAt":"2024-01-01T00:00:00Z","id":"0A6D3A3C-0DB1-4F8B-9D2A-9A1D8C0D9E11","kind":"text","lastUsedAt":"2024-01-01T00:00:00Z","pinned":false,"text":"x"})";
    const auto file = [](const QByteArray &items, const QByteArray &version = "1") {
        return "{\"items\":[" + items + "],\"version\":" + version + "}";
    };
    // QByteArray::replace changes each match and does nothing when there is none. If from no
    // longer matches the entry, the valid entry goes through unchanged and the case tests nothing.
    const auto with = [&](const char *from, const char *to) {
        QByteArray changed = entry;
        changed.replace(from, to);
        return file(changed);
    };
    // The first half of each pair only labels a failure; whether the bytes are valid is left to
    // the Qt decoder. The literals with \x01 and \xfe are split before the b because a hex escape
    // takes in every hex digit that follows: "\x01b" would be the single byte 0x1b.
    const std::pair<const char *, QByteArray> cases[] = {
        {"valid", file(entry)},
        {"empty history", file("")},
        {"version 2", file(entry, "2")},
        {"version 0", file(entry, "0")},
        {"version 1.5", file(entry, "1.5")},
        {"version as text", file(entry, "\"1\"")},
        {"version 1e3", file(entry, "1e3")},
        {"no version", "{\"items\":[" + entry + "]}"},
        {"items not an array", "{\"items\":{},\"version\":1}"},
        {"entry not an object", file("[]")},
        {"one bad entry of two", file(entry + ",{}")},
        {"kind video", with("\"text\",\"lastUsedAt", "\"video\",\"lastUsedAt")},
        {"byteSize 1.5", with("\"byteSize\":1", "\"byteSize\":1.5")},
        {"byteSize 1e3", with("\"byteSize\":1", "\"byteSize\":1e3")},
        {"byteSize -7", with("\"byteSize\":1", "\"byteSize\":-7")},
        {"byteSize 9.3e18", with("\"byteSize\":1", "\"byteSize\":9.3e18")},
        {"byteSize beyond 64 bits", with("\"byteSize\":1", "\"byteSize\":18446744073709551615")},
        {"byteSize huge", with("\"byteSize\":1", "\"byteSize\":1234567890123456789012345")},
        {"byteSize as text", with("\"byteSize\":1", "\"byteSize\":\"1\"")},
        {"pinned as number", with("\"pinned\":false", "\"pinned\":0")},
        {"no pinned", with("\"pinned\":false,", "")},
        {"null label", with("\"kind\"", "\"label\":null,\"kind\"")},
        {"label as number", with("\"kind\"", "\"label\":3,\"kind\"")},
        {"unknown member", with("\"kind\"", "\"extra\":[1,{\"a\":null}],\"kind\"")},
        {"bad date", with("\"createdAt\":\"2024-01-01T00:00:00Z\"", "\"createdAt\":\"yesterday\"")},
        {"date with offset", with("\"createdAt\":\"2024-01-01T00:00:00Z\"",
                                  "\"createdAt\":\"2024-01-01T02:00:00+02:00\"")},
        {"date without zone",
         with("\"createdAt\":\"2024-01-01T00:00:00Z\"", "\"createdAt\":\"2024-01-01T00:00:00\"")},
        {"date with milliseconds", with("\"createdAt\":\"2024-01-01T00:00:00Z\"",
                                        "\"createdAt\":\"2024-01-01T00:00:00.250Z\"")},
        {"February 30th",
         with("\"createdAt\":\"2024-01-01T00:00:00Z\"", "\"createdAt\":\"2024-02-30T00:00:00Z\"")},
        {"hour 24",
         with("\"createdAt\":\"2024-01-01T00:00:00Z\"", "\"createdAt\":\"2024-01-01T24:00:00Z\"")},
        {"lower-case id",
         with("0A6D3A3C-0DB1-4F8B-9D2A-9A1D8C0D9E11", "0a6d3a3c-0db1-4f8b-9d2a-9a1d8c0d9e11")},
        {"id in braces", with("\"0A6D3A3C-0DB1-4F8B-9D2A-9A1D8C0D9E11\"",
                              "\"{0A6D3A3C-0DB1-4F8B-9D2A-9A1D8C0D9E11}\"")},
        {"nil id",
         with("0A6D3A3C-0DB1-4F8B-9D2A-9A1D8C0D9E11", "00000000-0000-0000-0000-000000000000")},
        {"id not a uuid",
         with("0A6D3A3C-0DB1-4F8B-9D2A-9A1D8C0D9E11", "0A6D3A3C-0DB1-4F8B-9D2A-9A1D8C0D9EXX")},
        {"escaped text", with("\"text\":\"x\"", R"("text":"a\u00e9\ud83d\ude00\/\b\f\r\t")")},
        {"lone surrogate", with("\"text\":\"x\"", R"("text":"a\ud800b")")},
        {"raw control character", with("\"text\":\"x\"", "\"text\":\"a\x01"
                                                         "b\"")},
        {"invalid UTF-8", with("\"text\":\"x\"", "\"text\":\"a\xff\xfe"
                                                 "b\"")},
        {"trailing garbage", file(entry) + "x"},
        {"trailing comma", file(entry + ",")},
        {"not JSON", "history"},
        {"empty", ""},
        {"top level array", "[]"},
        {"white space around", " \n" + file(entry) + "\n "},
    };
    for (const auto &[what, bytes] : cases)
        expectSameAnswer(bytes, what);
}

TEST(HistoryFileReaderTest, DamagedFilesGetTheSameAnswerFromBothReaders)
{
    // Bytes of a real file changed, dropped, duplicated and cut at random: whatever either reader
    // makes of them, the fast one must agree with QJsonDocument's.
    const QByteArray original = validFile();
    // The fixed seed repeats the same edits at the same offsets in every run, so a reported round
    // can be reached again; only the ids in the file differ.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = original;
        const int edits = 1 + int(random.bounded(3));
        // One to three edits a round. A cut at offset 0 leaves nothing, and bounded() would then
        // have no range to draw from, so emptiness is checked before each edit.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
            switch (random.bounded(4)) {
            case 0:
                // The bound is the number of characters in the literal, 31, which keeps its
                // terminating zero out of the draw. The two must change together.
                bytes[at] = char(" \"\\{}[],:0123456789eE.-tfnulXu/"[random.bounded(31)]);
                break;
            case 1:
                bytes.remove(at, 1 + qsizetype(random.bounded(8)));
                break;
            case 2:
                // Copies up to six bytes from a random place; mid() returns fewer near the end of
                // the data.
                bytes.insert(at, bytes.mid(qsizetype(random.bounded(quint32(bytes.size()))), 6));
                break;
            default:
                bytes.truncate(at);
                break;
            }
        }
        expectSameAnswer(bytes, "round " + std::to_string(round));
        // A failed assertion in expectSameAnswer leaves only that function, so the loop has to
        // stop itself. Otherwise one defect could print thousands of reports.
        if (::testing::Test::HasFailure())
            return;
    }
}
