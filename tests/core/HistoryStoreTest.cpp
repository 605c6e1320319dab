/*
 * Drives a history store against real temporary directories and compares three things after each
 * step: the entries in memory, the bytes of history.json, and the files in the images directory. A
 * test usually plants a history file, loads it, edits the store with explicit times and then
 * expects the file to equal historyFileBytes of the list in memory. HistoryStoreTestAccess skips
 * that path where a test needs a list that loading or adding would not produce. Later tests make
 * writes fail under a process-wide file size limit while collecting warnings in one static list,
 * or put FIFOs and links where the store expects plain files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "HistoryFileSupport.h"
#include "HistoryStore.h"

// Static forwarders into HistoryStore. The class stands outside the unnamed namespace because a
// class in there would be local to this source file, and no declaration elsewhere could name it.
class HistoryStoreTestAccess
{
public:
    // The reference is mutable, and entries written through it are neither sorted, trimmed, saved
    // nor announced by the assignment. Tests use that to set up orders and letters directly.
    static QList<ClipItem> &items(HistoryStore &store) { return store.m_items; }
    static std::optional<QString> nextShortcutLetter(const HistoryStore &store)
    {
        return store.nextShortcutLetter();
    }
    static void resort(HistoryStore &store) { store.resort(); }
};

namespace {

using Access = HistoryStoreTestAccess;

// Text that does not parse yields an invalid QDateTime rather than a failure, so the literals must
// be valid ISO dates; the ones here end in Z.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// The directory must exist already, since QFile does not create it. A failed open ends only this
// helper and marks the test as failed; the caller goes on. The data is flushed when file goes out
// of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// pinned, letter and pinnedAt are set independently, so a test can build states such as a pin
// without a date or a letter on an unpinned entry. Each call makes a new id, while the creation
// time is the same for all; lastUsedAt is what tells entries apart in time.
ClipItem textItem(const QString &text, const char *lastUsedAt, bool pinned = false,
                  std::optional<QString> letter = std::nullopt,
                  std::optional<QDateTime> pinnedAt = std::nullopt)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipKind::text;
    item.text = text;
    item.contentHash = ClipContent::text(text).contentHash();
    item.createdAt = utc("2024-01-01T00:00:00Z");
    item.lastUsedAt = utc(lastUsedAt);
    item.pinned = pinned;
    item.pinnedAt = std::move(pinnedAt);
    item.shortcutLetter = std::move(letter);
    // Counted in UTF-8 bytes, not in UTF-16 units: "é" gives 2.
    item.byteSize = text.toUtf8().size();
    return item;
}

// Builds the entry only and creates no file. The hash is taken from the file name instead of image
// bytes, so entries with different names get different hashes.
ClipItem imageItem(const std::optional<QString> &filename, const char *lastUsedAt)
{
    ClipItem item = textItem(QString(), lastUsedAt);
    item.kind = ClipKind::image;
    item.imageFilename = filename;
    item.label = u"Image 1\u00d71"_qs;
    item.contentHash = ClipItem::hash(filename.value_or(QString()));
    return item;
}

// Keeps the list order, so one comparison checks both which entries are there and how they are
// sorted.
QStringList texts(const QList<ClipItem> &items)
{
    QStringList out;
    for (const ClipItem &item : items)
        out.append(item.text);
    return out;
}

// Hidden files are included so that a leftover temporary file whose name starts with a dot is
// noticed too. Subdirectories are left out, which is why the images directory does not show up in
// listings of the data directory.
QStringList filesIn(const QString &directory, const QString &pattern = u"*"_qs)
{
    return QDir(directory).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Returns the permission bits without the file type, or -1 when stat fails, a value no real mode
// can equal. stat follows links, so for a link this is the mode of its target.
int modeOf(const QString &path)
{
    // The keyword struct is needed because the function stat hides the type of the same name.
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own empty
// temporary directory. The data directory inside it is not created here: it appears when a test
// makes it or a store writes to it.
class HistoryStoreTest : public ::testing::Test
{
protected:
    QString dataDir() const { return m_temp.filePath(u"Tandrel"_qs); }
    QString historyPath() const { return dataDir() + u"/history.json"_qs; }
    // The directory is made first because writeFile cannot create it. An existing history file is
    // replaced, which lets a loop plant one content after another.
    void writeHistory(const QByteArray &bytes)
    {
        QDir().mkpath(dataDir());
        writeFile(historyPath(), bytes);
    }

    QTemporaryDir m_temp;
};

// Tests pass times to the store as offsets from this moment, so sorting does not depend on the
// clock or on how fast a test runs.
const QDateTime t0 = utc("2024-05-01T10:00:00Z");

} // namespace

// Pins the layout down to the byte, first for an empty list and then for entries with a slash,
// quotes, a non-ASCII letter and two file paths.
TEST_F(HistoryStoreTest, SavesTheExactFileFormat)
{
    // Saving without loading first is allowed and creates the directory and the file.
    HistoryStore store(dataDir(), 10);
    store.save();
    EXPECT_EQ(readFile(historyPath()), QByteArray(R"({"items":[],"version":1})"));
    // The 24 bytes of the line above: no white space and no newline at the end.
    EXPECT_EQ(QFileInfo(historyPath()).size(), 24);

    store.add(ClipContent::text(u"a/b \"q\" \u00e9"_qs), u"Editor"_qs, t0);
    store.add(ClipContent::file({u"/x"_qs, u"/y"_qs}), std::nullopt, t0.addSecs(60));
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));

    // A second store on the same directory knows nothing but the file, so equal lists show that
    // every compared member survives writing and reading.
    HistoryStore reloaded(dataDir(), 10);
    reloaded.load();
    EXPECT_EQ(reloaded.items(), store.items());
}

// Loading is all or nothing: one entry that does not fit leaves the list empty, even with good
// ones around it. Member order, white space and unknown members do not matter, and 0, 1 and 2 are
// all accepted as versions, while 1.5, "1" and a missing version are not.
TEST_F(HistoryStoreTest, ReadsOnlyWhatTheFormatAllows)
{
    const QByteArray entry = [] {
        QByteArray out;
        textItem(u"a/b"_qs, "2024-05-01T10:00:00Z").appendJson(out);
        return out;
    }();
    // replace() edits in place, so it works on a copy and entry stays valid for the other cases.
    const QByteArray video = QByteArray(entry).replace("\"kind\":\"text\"", "\"kind\":\"video\"");
    struct Case
    {
        const char *name;
        QByteArray file;
        qsizetype loaded;
    };
    // The expected count is 0 or 1. "One bad entry of three" expects 0 rather than 2, which rules
    // out a loader that skips bad entries. The "unescaped slash" case turns the a\/b that the
    // writer produces into a/b, and both must load as the same text.
    const Case cases[] = {
        {"version 1", "{\"items\":[" + entry + "],\"version\":1}", 1},
        {"version 0", "{\"items\":[" + entry + "],\"version\":0}", 1},
        {"version 2, spaced, members reversed",
         "{ \"version\" : 2,\n \"items\" : [" + entry + "] }", 1},
        {"unescaped slash",
         "{\"items\":[" + QByteArray(entry).replace("a\\/b", "a/b") + "],\"version\":1}", 1},
        {"extra member", "{\"extra\":true,\"items\":[" + entry + "],\"version\":1}", 1},
        {"no version", "{\"items\":[" + entry + "]}", 0},
        {"version as text", "{\"items\":[" + entry + "],\"version\":\"1\"}", 0},
        {"fractional version", "{\"items\":[" + entry + "],\"version\":1.5}", 0},
        {"no items", "{\"version\":1}", 0},
        {"items not an array", "{\"items\":{},\"version\":1}", 0},
        {"one bad entry of three",
         "{\"items\":[" + entry + "," + video + "," + entry + "],\"version\":1}", 0},
        {"entry not an object", "{\"items\":[" + entry + ",1],\"version\":1}", 0},
        {"not JSON", "{\"items\":[", 0},
        {"top-level array", "[" + entry + "]", 0},
    };
    for (const Case &c : cases) {
        writeHistory(c.file);
        // A new store for each case, so nothing loaded from an earlier file can be counted.
        HistoryStore store(dataDir(), 10);
        store.load();
        EXPECT_EQ(store.items().size(), c.loaded) << c.name;
        if (c.loaded == 1) {
            EXPECT_EQ(store.items().first().text, u"a/b"_qs) << c.name;
        }
    }
}

// A missing file is an ordinary start, not an error: load leaves the disk alone, and the file
// appears with the first edit.
TEST_F(HistoryStoreTest, MissingFileLoadsEmptyAndFirstChangeCreatesIt)
{
    HistoryStore store(dataDir(), 10);
    store.load();
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(historyPath()));
    store.add(ClipContent::text(u"x"_qs), std::nullopt, t0);
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));
}

// An image entry survives loading only if its name denotes a file directly inside the images
// directory. Other kinds are not checked against the disk.
TEST_F(HistoryStoreTest, LoadDropsImageEntriesWithoutTheirFile)
{
    QDir().mkpath(dataDir() + u"/images"_qs);
    writeFile(dataDir() + u"/images/present.png"_qs, "png");
    // This file exists and is where ../../outside.png leads from the images directory, so that
    // entry is dropped for its name and not because the file is missing. The same holds for
    // ../images/present.png.
    writeFile(m_temp.filePath(u"outside.png"_qs), "png");
    // The path does not exist, yet the entry must stay: a file entry is kept as text.
    ClipItem file = textItem(u"/no/such/file"_qs, "2024-05-01T10:00:00Z");
    file.kind = ClipKind::file;
    // Last-used times fall from entry to entry, so the sort during loading leaves the order as it
    // is and the survivors can be compared by index.
    const QList<ClipItem> stored = {
        imageItem(u"present.png"_qs, "2024-05-01T10:06:00Z"),
        imageItem(u"gone.png"_qs, "2024-05-01T10:05:00Z"),
        imageItem(std::nullopt, "2024-05-01T10:04:00Z"),
        imageItem(u"../../outside.png"_qs, "2024-05-01T10:03:00Z"),
        textItem(u"text"_qs, "2024-05-01T10:02:00Z"),
        file,
        // Names that would reach the images directory itself or beyond it.
        imageItem(u""_qs, "2024-05-01T09:59:00Z"),
        imageItem(u"."_qs, "2024-05-01T09:58:00Z"),
        imageItem(u".."_qs, "2024-05-01T09:57:00Z"),
        imageItem(u"../images/present.png"_qs, "2024-05-01T09:56:00Z"),
    };
    writeHistory(historyFileBytes(stored));

    HistoryStore store(dataDir(), 10);
    store.load();
    // Left over are the image with a file, the text and the file entry.
    EXPECT_EQ(store.items(), (QList<ClipItem>{stored[0], stored[4], stored[5]}));
    // Loading changes nothing on disk: the next change writes the result.
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(stored));
}

// Letters are handed out from a pool without c and q. A pinned entry with no letter, an empty one
// or one outside the pool gets a new letter on loading; a valid letter stays, and so does any
// letter on an unpinned entry, even c.
TEST_F(HistoryStoreTest, LoadRepairsMissingLettersOnPinnedEntriesOnly)
{
    const QDateTime pinnedAt = utc("2024-05-01T09:00:00Z");
    // Pin dates rise in steps of one second so that the pins keep this order after loading, which
    // lets the checks below use fixed indices. The unpinned entry comes first because unpinned
    // entries are listed before pins.
    writeHistory(historyFileBytes({
        textItem(u"unpinned c"_qs, "2024-05-01T10:00:00Z", false, u"c"_qs),
        textItem(u"c"_qs, "2024-05-01T10:00:00Z", true, u"c"_qs, pinnedAt),
        textItem(u"none"_qs, "2024-05-01T10:00:00Z", true, std::nullopt, pinnedAt.addSecs(1)),
        textItem(u"empty"_qs, "2024-05-01T10:00:00Z", true, u""_qs, pinnedAt.addSecs(2)),
        textItem(u"k"_qs, "2024-05-01T10:00:00Z", true, u"k"_qs, pinnedAt.addSecs(3)),
    }));
    HistoryStore store(dataDir(), 10);
    store.load();
    ASSERT_EQ(texts(store.items()),
              (QStringList{u"unpinned c"_qs, u"c"_qs, u"none"_qs, u"empty"_qs, u"k"_qs}));
    EXPECT_EQ(store.items()[0].shortcutLetter, u"c"_qs);
    EXPECT_EQ(store.items()[4].shortcutLetter, u"k"_qs);
    // Starts with the letter that was kept, so three repaired letters make four only if none of
    // them repeats another or takes k.
    QSet<QString> letters{u"k"_qs};
    for (int i = 1; i <= 3; ++i) {
        const auto &letter = store.items()[i].shortcutLetter;
        ASSERT_TRUE(letter.has_value());
        EXPECT_EQ(letter->size(), 1);
        EXPECT_TRUE(HistoryStore::shortcutLetterPool().contains(*letter)) << letter->toStdString();
        letters.insert(*letter);
    }
    EXPECT_EQ(letters.size(), 4) << "repaired letters are distinct and differ from 'k'";
}

// Sorting has to come before trimming. The file order is old, new, mid; sorted it is new, mid,
// old, and the limit of 2 drops old. Cutting the file order to two would have lost mid instead.
TEST_F(HistoryStoreTest, LoadReordersAndTrims)
{
    writeHistory(historyFileBytes({
        textItem(u"old"_qs, "2024-05-01T10:00:00Z"),
        textItem(u"new"_qs, "2024-05-01T10:02:00Z"),
        textItem(u"mid"_qs, "2024-05-01T10:01:00Z"),
    }));
    HistoryStore store(dataDir(), 2);
    store.load();
    EXPECT_EQ(texts(store.items()), (QStringList{u"new"_qs, u"mid"_qs}));
}

// The constructor raises a limit below 1 to 1, but setMaxItems stores what it is given. A limit of
// 0 still does not empty the list.
TEST_F(HistoryStoreTest, ConstructionClampsMaxItemsButTheSetterDoesNot)
{
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}};
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(HistoryStore(dataDir(), given).maxItems(), expected) << given;

    HistoryStore store(dataDir(), 5);
    store.add(ClipContent::text(u"a"_qs), std::nullopt, t0);
    store.add(ClipContent::text(u"b"_qs), std::nullopt, t0.addSecs(1));
    store.add(ClipContent::text(u"c"_qs), std::nullopt, t0.addSecs(2));

    // With the file gone, its reappearance would reveal a save. This trick is used in several
    // tests below.
    QFile::remove(historyPath());
    store.setMaxItems(5);
    EXPECT_FALSE(QFileInfo::exists(historyPath())) << "the same value neither trims nor saves";

    // Three unpinned entries are over the limit, so b and a go and c, the last used, remains.
    store.setMaxItems(0);
    EXPECT_EQ(store.maxItems(), 0);
    EXPECT_EQ(texts(store.items()), QStringList{u"c"_qs}) << "the latest unpinned entry stays";
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));
}

// Adding content that is already in the list updates that entry instead of making another. Id and
// creation time stay, the last-used time moves and the entry is sorted again. A source application
// replaces the old one, but a repeat without one leaves it alone.
TEST_F(HistoryStoreTest, RepeatedContentRefreshesTheExistingEntry)
{
    HistoryStore store(dataDir(), 10);
    // These are copies, so the later repeats change the store's entry but not first, and the two
    // can be compared.
    const ClipItem first =
        *store.add(ClipContent::text(u"x"_qs), u"Editor"_qs, utc("2024-05-01T10:00:00Z"));
    store.add(ClipContent::text(u"y"_qs), std::nullopt, utc("2024-05-01T10:01:00Z"));
    const ClipItem second =
        *store.add(ClipContent::text(u"x"_qs), std::nullopt, utc("2024-05-01T10:05:00Z"));

    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.createdAt, utc("2024-05-01T10:00:00Z"));
    EXPECT_EQ(second.lastUsedAt, utc("2024-05-01T10:05:00Z"));
    EXPECT_EQ(second.sourceApp, u"Editor"_qs);
    EXPECT_EQ(texts(store.items()), (QStringList{u"x"_qs, u"y"_qs}));
    EXPECT_EQ(store.items().first(), second);

    const ClipItem third =
        *store.add(ClipContent::text(u"x"_qs), u"Terminal"_qs, utc("2024-05-01T10:06:00Z"));
    EXPECT_EQ(third.sourceApp, u"Terminal"_qs);
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));
}

// byteSize counts UTF-8 bytes: "été" is 2 + 1 + 2 = 5. Several file paths become one text joined
// by newlines, so /a and /b also give 2 + 1 + 2 = 5.
TEST_F(HistoryStoreTest, NewEntriesByKind)
{
    HistoryStore store(dataDir(), 10);
    const ClipItem text = *store.add(ClipContent::text(u"\u00e9t\u00e9"_qs), std::nullopt, t0);
    EXPECT_EQ(text.kind, ClipKind::text);
    EXPECT_EQ(text.byteSize, 5);
    // A new text entry leaves all optional members unset, including the source application when
    // none was passed.
    EXPECT_FALSE(text.imageFilename || text.label || text.pinnedAt || text.shortcutLetter ||
                 text.sourceApp);
    EXPECT_EQ(text.createdAt, t0);
    EXPECT_EQ(text.lastUsedAt, t0);

    const ClipItem files = *store.add(ClipContent::file({u"/a"_qs, u"/b"_qs}), u"Files"_qs, t0);
    EXPECT_EQ(files.kind, ClipKind::file);
    EXPECT_EQ(files.text, u"/a\n/b"_qs);
    EXPECT_EQ(files.byteSize, 5);
    EXPECT_EQ(files.contentHash, ClipContent::file({u"/a"_qs, u"/b"_qs}).contentHash());
}

// The repeat is recognised by the image bytes and not by the label: the second add returns the
// first entry with its old label and writes no second file.
TEST_F(HistoryStoreTest, SameImageTwiceWritesOnePngFile)
{
    HistoryStore store(dataDir(), 10);
    // The length 16 covers the 15 characters of the literal and its terminating zero, so the data
    // contains a zero byte that must survive storing and reading.
    const QByteArray png("\x89PNG\r\n\x1a\n-pixels", 16);
    const ClipItem first =
        *store.add(ClipContent::image(png, u"Image 2\u00d73"_qs), std::nullopt, t0);
    const ClipItem again =
        *store.add(ClipContent::image(png, u"other"_qs), std::nullopt, t0.addSecs(5));

    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.label, u"Image 2\u00d73"_qs);
    ASSERT_TRUE(first.imageFilename.has_value());
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.png$"_qs)
                    .match(*first.imageFilename)
                    .hasMatch());
    // The file has a UUID of its own, so its name cannot be worked out from the entry's id;
    // imageFilename has to be used.
    EXPECT_NE(*first.imageFilename, formatHistoryUuid(first.id) + u".png"_qs);
    EXPECT_EQ(filesIn(store.imagesDirectory()), QStringList{*first.imageFilename});
    EXPECT_EQ(store.imageData(first), png);
    EXPECT_EQ(first.text, QString());
    EXPECT_EQ(first.byteSize, png.size());
}

// imageURL builds the path from the stored name without looking at the disk, so it gives the same
// answer after the file is deleted. imageData reads the file and returns nothing then. Both return
// nothing for a text entry.
TEST_F(HistoryStoreTest, ImageAccessors)
{
    HistoryStore store(dataDir(), 10);
    const ClipItem text = *store.add(ClipContent::text(u"t"_qs), std::nullopt, t0);
    const ClipItem image = *store.add(ClipContent::image("png", u"l"_qs), std::nullopt, t0);
    EXPECT_FALSE(store.imageURL(text));
    EXPECT_FALSE(store.imageData(text));
    const QString path = store.imagesDirectory() + u"/"_qs + *image.imageFilename;
    EXPECT_EQ(store.imageURL(image), path);
    QFile::remove(path);
    EXPECT_EQ(store.imageURL(image), path);
    EXPECT_FALSE(store.imageData(image));
}

// Pins are ordered by when they were pinned, not by use, so a repeat changes the entry's last-used
// time and source but not its position, letter or pin date.
TEST_F(HistoryStoreTest, RepeatOfAPinnedEntryKeepsPinAndPlace)
{
    HistoryStore store(dataDir(), 10);
    const ClipItem a = *store.add(ClipContent::text(u"a"_qs), std::nullopt, t0);
    const ClipItem b = *store.add(ClipContent::text(u"b"_qs), std::nullopt, t0.addSecs(1));
    store.add(ClipContent::text(u"u"_qs), std::nullopt, t0.addSecs(2));
    store.togglePin(a.id, t0.addSecs(10));
    store.togglePin(b.id, t0.addSecs(11));
    // The unpinned u is at index 0, so index 1 is a, pinned one second before b.
    const ClipItem pinnedA = store.items()[1];

    const ClipItem repeat = *store.add(ClipContent::text(u"a"_qs), u"Editor"_qs, t0.addSecs(20));
    EXPECT_EQ(texts(store.items()), (QStringList{u"u"_qs, u"a"_qs, u"b"_qs}));
    // Built from the state before the repeat, so any other member that changed would make the
    // comparison fail.
    ClipItem expected = pinnedA;
    expected.lastUsedAt = t0.addSecs(20);
    expected.sourceApp = u"Editor"_qs;
    EXPECT_EQ(repeat, expected);
    EXPECT_EQ(store.items()[1], expected);
}

// Pins count towards the limit but are not dropped, and neither is the last used unpinned entry,
// so the list can be longer than the limit.
TEST_F(HistoryStoreTest, TrimmingKeepsPinsAndTheLatestUnpinnedEntry)
{
    struct Case
    {
        const char *name;
        int maxItems;
        QStringList pinned;
        QStringList unpinned; // added after the pins, oldest first
        QStringList expected;
    };
    // With two pins and limit 3, u1 fits as the third entry, then u2 makes four and u1 goes. With
    // three pins and limit 2, nothing may be dropped and four entries stay.
    const Case cases[] = {
        {"two pins, limit 3",
         3,
         {u"p1"_qs, u"p2"_qs},
         {u"u1"_qs, u"u2"_qs},
         {u"u2"_qs, u"p1"_qs, u"p2"_qs}},
        {"three pins, limit 2",
         2,
         {u"p1"_qs, u"p2"_qs, u"p3"_qs},
         {u"u1"_qs},
         {u"u1"_qs, u"p1"_qs, u"p2"_qs, u"p3"_qs}},
        {"no pins, limit 2", 2, {}, {u"u1"_qs, u"u2"_qs, u"u3"_qs}, {u"u3"_qs, u"u2"_qs}},
    };
    for (const Case &c : cases) {
        // Each case gets a directory of its own, so files from the previous case cannot play a
        // part.
        QTemporaryDir temp;
        HistoryStore store(temp.path(), c.maxItems);
        int second = 0;
        for (const QString &text : c.pinned) {
            const ClipItem item =
                *store.add(ClipContent::text(text), std::nullopt, t0.addSecs(++second));
            // Each entry is pinned before the next is added. With limit 2, three unpinned entries
            // in a row would already have lost p1. The counter rises for every step, so no two
            // times are equal.
            store.togglePin(item.id, t0.addSecs(++second));
        }
        for (const QString &text : c.unpinned)
            store.add(ClipContent::text(text), std::nullopt, t0.addSecs(++second));
        EXPECT_EQ(texts(store.items()), c.expected) << c.name;
    }
}

// With limit 1 the new text pushes the image out, and its file has to go along with the entry or
// it would stay on disk with nothing referring to it.
TEST_F(HistoryStoreTest, TrimmingDeletesTheImageFile)
{
    HistoryStore store(dataDir(), 1);
    const ClipItem image = *store.add(ClipContent::image("png", u"l"_qs), std::nullopt, t0);
    ASSERT_EQ(filesIn(store.imagesDirectory()).size(), 1);
    store.add(ClipContent::text(u"t"_qs), std::nullopt, t0.addSecs(1));
    EXPECT_EQ(texts(store.items()), QStringList{u"t"_qs});
    EXPECT_TRUE(filesIn(store.imagesDirectory()).isEmpty());
}

// Unpinned entries come first, last used on top; pins follow, earliest pin first and those without
// a date before all dated ones. Entries that tie keep their earlier order.
TEST_F(HistoryStoreTest, ResortIsStableAndPutsUndatedPinsFirst)
{
    HistoryStore store(dataDir(), 10);
    const QDateTime pinnedAt = utc("2024-05-01T09:00:00Z");
    // Planted directly because adding would sort them one by one. b stands before a with the same
    // time, so a sort that is not stable, or one that falls back on the text, could swap them.
    Access::items(store) = {
        textItem(u"pinned late"_qs, "2024-05-01T10:00:00Z", true, u"a"_qs, pinnedAt.addSecs(60)),
        textItem(u"b"_qs, "2024-05-01T10:00:00Z"),
        textItem(u"pinned undated"_qs, "2024-05-01T10:00:00Z", true, u"d"_qs),
        textItem(u"newest"_qs, "2024-05-01T11:00:00Z"),
        textItem(u"a"_qs, "2024-05-01T10:00:00Z"),
        textItem(u"pinned early"_qs, "2024-05-01T10:00:00Z", true, u"e"_qs, pinnedAt),
    };
    Access::resort(store);
    EXPECT_EQ(texts(store.items()),
              (QStringList{u"newest"_qs, u"b"_qs, u"a"_qs, u"pinned undated"_qs, u"pinned early"_qs,
                           u"pinned late"_qs}));
}

// Pinning sets the flag, the date and a letter together, and unpinning clears all three. The whole
// entry then equals its state before the pin, so neither toggle may touch the last-used time.
TEST_F(HistoryStoreTest, PinAndUnpin)
{
    HistoryStore store(dataDir(), 10);
    const ClipItem older = *store.add(ClipContent::text(u"older"_qs), std::nullopt, t0);
    store.add(ClipContent::text(u"newer"_qs), std::nullopt, t0.addSecs(1));

    store.togglePin(older.id, t0.addSecs(30));
    EXPECT_EQ(texts(store.items()), (QStringList{u"newer"_qs, u"older"_qs}));
    const ClipItem pinned = store.items().last();
    EXPECT_TRUE(pinned.pinned);
    EXPECT_EQ(pinned.pinnedAt, t0.addSecs(30));
    ASSERT_TRUE(pinned.shortcutLetter);
    EXPECT_TRUE(HistoryStore::shortcutLetterPool().contains(*pinned.shortcutLetter));

    store.togglePin(older.id, t0.addSecs(40));
    EXPECT_EQ(store.items().last(), older);
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));
}

// An id that is not in the list must leave no trace: no change in memory, no save, no deleted
// image and no signal. Setting the limit to its present value is held to the same rule.
TEST_F(HistoryStoreTest, OperationsOnAnUnknownIdDoNothing)
{
    HistoryStore store(dataDir(), 10);
    store.add(ClipContent::text(u"a"_qs), std::nullopt, t0);
    store.add(ClipContent::image("png", u"l"_qs), std::nullopt, t0);
    const QList<ClipItem> before = store.items();
    const QUuid unknown = QUuid::createUuid();
    int notices = 0;
    // A connection to a plain lambda is direct, so the counter is up to date as soon as the call
    // on the store returns.
    QObject::connect(&store, &HistoryStore::changed, [&] { ++notices; });
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"touch", [&] { store.touch(unknown, t0.addSecs(9)); }},
        {"togglePin", [&] { store.togglePin(unknown, t0.addSecs(9)); }},
        {"remove", [&] { store.remove(unknown); }},
    };
    for (const auto &[name, operation] : operations) {
        // Removed before each operation, so a file found afterwards was written by that operation.
        QFile::remove(historyPath());
        operation();
        EXPECT_EQ(store.items(), before) << name;
        EXPECT_FALSE(QFileInfo::exists(historyPath())) << name;
        EXPECT_EQ(filesIn(store.imagesDirectory()).size(), 1) << name;
    }
    store.setMaxItems(10);
    EXPECT_EQ(notices, 0) << "nothing changed, nothing is announced";
}

// Each edit must emit changed exactly once, and after the file has been written, so that a
// listener reading the file finds the new state.
TEST_F(HistoryStoreTest, EveryEditIsAnnouncedOnceItIsSaved)
{
    writeHistory(R"({"items":[],"version":1})");
    HistoryStore store(dataDir(), 10);
    int notices = 0;
    qsizetype itemsOnDisk = -1;
    // Reads the file while the signal is being handled and counts the "id" members, one for each
    // entry. An early signal would find the count from before the edit.
    QObject::connect(&store, &HistoryStore::changed, [&] {
        ++notices;
        itemsOnDisk = readFile(historyPath()).count("\"id\"");
    });
    store.load();
    EXPECT_EQ(notices, 1) << "load";

    ClipItem first;
    // The order matters, since each edit works on what the earlier ones left and first is filled
    // in by the first of them. Setting the limit to 1 drops nothing here, because a is pinned and
    // b is the latest unpinned entry, and clearAll meets an empty list; both still have to save
    // and announce.
    const std::pair<const char *, std::function<void()>> edits[] = {
        {"add", [&] { first = *store.add(ClipContent::text(u"a"_qs), std::nullopt, t0); }},
        {"add again", [&] { store.add(ClipContent::text(u"b"_qs), std::nullopt, t0); }},
        {"touch", [&] { store.touch(first.id, t0.addSecs(1)); }},
        {"togglePin", [&] { store.togglePin(first.id, t0.addSecs(2)); }},
        {"setMaxItems", [&] { store.setMaxItems(1); }},
        {"clearUnpinned", [&] { store.clearUnpinned(); }},
        {"remove", [&] { store.remove(first.id); }},
        {"clearAll", [&] { store.clearAll(); }},
    };
    for (const auto &[name, edit] : edits) {
        // Reset for each edit so that one extra signal cannot make up for a missing one elsewhere.
        notices = 0;
        edit();
        EXPECT_EQ(notices, 1) << name;
        EXPECT_EQ(itemsOnDisk, store.items().size()) << name << ": announced before it was saved";
    }
}

// touch changes the last-used time and moves an unpinned entry to the top. Removing an image entry
// deletes its file as well.
TEST_F(HistoryStoreTest, TouchAndRemove)
{
    HistoryStore store(dataDir(), 10);
    const ClipItem a = *store.add(ClipContent::text(u"a"_qs), std::nullopt, t0);
    const ClipItem image =
        *store.add(ClipContent::image("png", u"l"_qs), std::nullopt, t0.addSecs(1));
    store.add(ClipContent::text(u"c"_qs), std::nullopt, t0.addSecs(2));

    store.touch(a.id, t0.addSecs(3));
    EXPECT_EQ(texts(store.items()).first(), u"a"_qs);
    EXPECT_EQ(store.items().first().lastUsedAt, t0.addSecs(3));

    store.remove(image.id);
    EXPECT_EQ(texts(store.items()), (QStringList{u"a"_qs, u"c"_qs}));
    EXPECT_TRUE(filesIn(store.imagesDirectory()).isEmpty());
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));
}

// clearUnpinned keeps pins and their image files, and clearAll removes both. Either way the file
// on disk is rewritten.
TEST_F(HistoryStoreTest, ClearingHistory)
{
    HistoryStore store(dataDir(), 10);
    // The two images in this test have different bytes; with equal ones the later add would only
    // refresh this pinned entry.
    const ClipItem pinnedImage =
        *store.add(ClipContent::image("pinned", u"l"_qs), std::nullopt, t0);
    store.togglePin(pinnedImage.id, t0);
    const ClipItem pinnedText = *store.add(ClipContent::text(u"p"_qs), std::nullopt, t0);
    store.togglePin(pinnedText.id, t0.addSecs(1));

    QFile::remove(historyPath());
    const QList<ClipItem> pins = store.items();
    store.clearUnpinned();
    EXPECT_EQ(store.items(), pins);
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(pins))
        << "an unchanged list is still written";

    store.add(ClipContent::image("unpinned", u"l"_qs), std::nullopt, t0.addSecs(2));
    store.add(ClipContent::text(u"u"_qs), std::nullopt, t0.addSecs(3));
    store.clearUnpinned();
    EXPECT_EQ(store.items(), pins);
    // The unpinned image's file is gone and the pinned one's is still there.
    EXPECT_EQ(filesIn(store.imagesDirectory()), QStringList{*pinnedImage.imageFilename});

    store.clearAll();
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_TRUE(filesIn(store.imagesDirectory()).isEmpty());
    EXPECT_EQ(readFile(historyPath()), QByteArray(R"({"items":[],"version":1})"));
}

// One listed type among those offered is enough. Names are compared whole and with case: a
// lower-case spelling or a longer name that merely starts with a listed one does not count.
TEST(HistoryStoreStaticTest, ShouldIgnore)
{
    const std::pair<QStringList, bool> cases[] = {
        {{u"public.utf8-plain-text"_qs, u"org.nspasteboard.ConcealedType"_qs}, true},
        {{u"org.nspasteboard.concealedtype"_qs}, false},
        {{}, false},
        {{u"UTF8_STRING"_qs, u"text/plain"_qs}, false},
        {{u"text/plain"_qs, u"application/x-copyq-hidden"_qs}, true},
        {{u"application/x-copyq-hidden-not"_qs}, false},
    };
    for (const auto &[types, expected] : cases)
        EXPECT_EQ(HistoryStore::shouldIgnore(types), expected) << types.join(u',').toStdString();
    EXPECT_EQ(HistoryStore::ignoredPasteboardTypes().size(), 6);
    // Checks each listed type on its own, so none of them depends on another being present.
    for (const QString &type : HistoryStore::ignoredPasteboardTypes())
        EXPECT_TRUE(HistoryStore::shouldIgnore({type})) << type.toStdString();
}

// A letter is free when no entry has it, pinned or not. With none left the answer is nullopt.
TEST_F(HistoryStoreTest, NextShortcutLetterDrawsFromTheFreeLetters)
{
    const QString pool = HistoryStore::shortcutLetterPool();
    EXPECT_EQ(pool, u"abdefghijklmnoprstuvwxyz"_qs);

    HistoryStore store(dataDir(), 100);
    QSet<QString> drawn;
    // The draws leave the list untouched, so all 24 letters stay free throughout. With an even
    // spread, 2000 draws would hardly miss one; asking for 20 leaves ample room for chance.
    for (int i = 0; i < 2000; ++i) {
        const std::optional<QString> letter = Access::nextShortcutLetter(store);
        ASSERT_TRUE(letter);
        ASSERT_TRUE(pool.contains(*letter) && letter->size() == 1) << letter->toStdString();
        drawn.insert(*letter);
    }
    EXPECT_GE(drawn.size(), 20) << "the first letter is spread over the pool";

    // Letters on unpinned entries count as taken too.
    for (qsizetype i = 0; i < pool.size(); ++i) {
        // Takes each letter but m, so the random draw has a single possible result. Even positions
        // become pins and odd ones do not, which shows that both kinds block a letter.
        if (pool[i] != u'm')
            Access::items(store).append(
                textItem(QString::number(i), "2024-05-01T10:00:00Z", i % 2 == 0, QString(pool[i])));
    }
    EXPECT_EQ(Access::nextShortcutLetter(store), u"m"_qs);
    Access::items(store).append(textItem(u"m"_qs, "2024-05-01T10:00:00Z", true, u"m"_qs));
    EXPECT_EQ(Access::nextShortcutLetter(store), std::nullopt);
}

// 25 pins share a pool of 24 letters, so the last one is pinned without a letter. Pinning still
// works when the pool is used up.
TEST_F(HistoryStoreTest, PinningHandsOutEachLetterOnce)
{
    HistoryStore store(dataDir(), 100);
    QList<QUuid> ids;
    for (int i = 0; i < 25; ++i) {
        // Pin times rise with i, so once all are pinned, index i in the store is the entry pinned
        // as number i.
        ids.append(
            store.add(ClipContent::text(QString::number(i)), std::nullopt, t0.addSecs(i))->id);
        store.togglePin(ids.last(), t0.addSecs(100 + i));
    }
    QSet<QString> letters;
    // A missing letter would put an empty string into the set, which then no longer equals the
    // pool.
    for (int i = 0; i < 24; ++i)
        letters.insert(store.items()[i].shortcutLetter.value_or(QString()));
    QSet<QString> pool;
    for (const QChar letter : HistoryStore::shortcutLetterPool())
        pool.insert(QString(letter));
    EXPECT_EQ(letters, pool) << "24 pins, 24 different letters";
    EXPECT_EQ(store.items()[24].shortcutLetter, std::nullopt);

    // Read before the unpinning, which clears the letter and moves the entry from index 5 to the
    // front. The last pin stays at index 24 because only the entries before it change places.
    const QString freed = *store.items()[5].shortcutLetter;
    store.togglePin(store.items()[5].id, t0.addSecs(200));
    EXPECT_EQ(store.items()[24].shortcutLetter, std::nullopt)
        << "a freed letter is not handed out by itself";
    const ClipItem extra =
        *store.add(ClipContent::text(u"extra"_qs), std::nullopt, t0.addSecs(300));
    store.togglePin(extra.id, t0.addSecs(301));
    // Every other letter is still in use, so the new pin can get no letter but the freed one.
    EXPECT_EQ(store.items().last().shortcutLetter, freed);
}

// The lookup ignores case, so K finds k. An empty string, two letters or a letter that no entry
// has find nothing.
TEST_F(HistoryStoreTest, ItemByShortcutLetter)
{
    HistoryStore store(dataDir(), 10);
    Access::items(store) = {
        textItem(u"k entry"_qs, "2024-05-01T10:00:00Z", true, u"k"_qs),
        textItem(u"b entry"_qs, "2024-05-01T10:00:00Z", true, u"b"_qs),
    };
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"K"_qs, u"k entry"_qs}, {u"k"_qs, u"k entry"_qs},  {u"b"_qs, u"b entry"_qs},
        {u"c"_qs, std::nullopt},  {QString(), std::nullopt}, {u"kb"_qs, std::nullopt},
    };
    for (const auto &[letter, expected] : cases) {
        const std::optional<ClipItem> found = store.item(letter);
        // Reduced to the text, so a missing entry and a wrong one are covered by the same
        // comparison.
        EXPECT_EQ(found ? std::optional<QString>(found->text) : std::nullopt, expected)
            << letter.toStdString();
    }
}

// A history file that cannot be read is renamed, not overwritten, when the store first saves, so
// its content is kept. An empty file is treated in the same way, unlike a missing one.
TEST_F(HistoryStoreTest, UnreadableFileIsMovedAsideBeforeTheFirstSave)
{
    const QByteArray cases[] = {
        "{\"items\":[{\"kind\":\"video\"}],\"version\":1}",
        "not JSON at all",
        "",
    };
    for (const QByteArray &original : cases) {
        QTemporaryDir temp;
        const QString history = temp.filePath(u"history.json"_qs);
        writeFile(history, original);
        // Names the move might pick in the next seconds are taken; none of them may be overwritten.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList decoys;
        // The new name contains the UTC time in seconds. Seven names, from one second ago to five
        // seconds ahead, are occupied so that the move meets a taken name even if the test runs a
        // little slowly.
        for (int s = -1; s <= 5; ++s) {
            decoys.append(history + u".unreadable-"_qs +
                          now.addSecs(s).toString(u"yyyyMMdd'T'HHmmss'Z'"));
            writeFile(decoys.last(), "decoy");
        }

        HistoryStore store(temp.path(), 10);
        store.load();
        EXPECT_TRUE(store.items().isEmpty());
        // Loading alone must not rename anything; that waits until there is something to write.
        EXPECT_EQ(readFile(history), original) << "load itself leaves the file alone";

        store.add(ClipContent::text(u"new"_qs), std::nullopt, t0);
        EXPECT_EQ(readFile(history), historyFileBytes(store.items()));
        QStringList moved;
        // The decoys match the same pattern, so the moved file is picked out by its content.
        for (const QString &name : filesIn(temp.path(), u"history.json.unreadable-*"_qs)) {
            const QString path = temp.filePath(name);
            if (readFile(path) != "decoy")
                moved.append(path);
        }
        ASSERT_EQ(moved.size(), 1) << original.constData();
        // With the plain time stamp taken, the name must end in a further number, as in -1.
        EXPECT_TRUE(QRegularExpression(u"history\\.json\\.unreadable-\\d{8}T\\d{6}Z-\\d+$"_qs)
                        .match(moved.first())
                        .hasMatch())
            << moved.first().toStdString();
        EXPECT_EQ(readFile(moved.first()), original);
        for (const QString &decoy : decoys)
            EXPECT_EQ(readFile(decoy), "decoy");

        store.add(ClipContent::text(u"newer"_qs), std::nullopt, t0.addSecs(1));
        // Seven decoys and one moved file make eight, and the second save must not add a ninth.
        EXPECT_EQ(filesIn(temp.path(), u"history.json.unreadable-*"_qs).size(), decoys.size() + 1)
            << "only the first save moves a file aside";
    }
}

// The counterpart to the test above: after a successful load the save replaces the file directly
// and leaves neither a copy nor a temporary file beside it.
TEST_F(HistoryStoreTest, ReadableFileIsNotMovedAside)
{
    writeHistory(historyFileBytes({textItem(u"a"_qs, "2024-05-01T10:00:00Z")}));
    HistoryStore store(dataDir(), 10);
    store.load();
    store.add(ClipContent::text(u"b"_qs), std::nullopt, t0);
    EXPECT_EQ(filesIn(dataDir()), QStringList{u"history.json"_qs});
}

// Directories must be 0700 and files 0600, whatever the umask would give and whatever modes were
// there before.
TEST_F(HistoryStoreTest, DirectoriesAndFilesAreOwnerOnly)
{
    // With this umask, files made with default modes would come out as 0644 and directories as
    // 0755, so the checks cannot pass by accident. The umask belongs to the whole process and is
    // put back at the end.
    const mode_t previous = ::umask(022);
    const QString nested = m_temp.filePath(u"share/Tandrel"_qs);
    {
        HistoryStore store(nested, 10);
        store.add(ClipContent::image("png", u"l"_qs), std::nullopt, t0);
        const ClipItem image = store.items().first();
        // The parent directory that had to be created on the way is narrowed as well, not only the
        // last one.
        EXPECT_EQ(modeOf(m_temp.filePath(u"share"_qs)), 0700);
        EXPECT_EQ(modeOf(nested), 0700);
        EXPECT_EQ(modeOf(store.imagesDirectory()), 0700);
        EXPECT_EQ(modeOf(store.historyFilePath()), 0600);
        EXPECT_EQ(modeOf(*store.imageURL(image)), 0600);
    }
    {
        // An existing data directory and history file with wider modes are narrowed.
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        ::chmod(QFile::encodeName(dataDir()).constData(), 0755);
        // An empty list written by the test rather than the store, so the mode set next is the one
        // save() finds.
        writeFile(historyPath(), historyFileBytes({}));
        ::chmod(QFile::encodeName(historyPath()).constData(), 0644);
        HistoryStore store(dataDir(), 10);
        store.save();
        EXPECT_EQ(modeOf(dataDir()), 0700);
        EXPECT_EQ(modeOf(historyPath()), 0600);
    }
    ::umask(previous);
}

// The store's warnings, collected while it lives.
class StoreWarnings
{
public:
    // The message handler is one setting for the whole process. The constructor keeps the handler
    // it replaces, and the destructor puts it back.
    StoreWarnings() : m_previous(qInstallMessageHandler(&StoreWarnings::collect)) {}
    ~StoreWarnings() { qInstallMessageHandler(m_previous); }
    // The handler is a plain function without an object to write to, so the list is static. It
    // outlives each collector and has to be cleared before a test counts lines. Nothing locks it,
    // so it should be read only while no background save is running.
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // Keeps the store's own category; other messages are dropped while the collector is
        // installed and do not reach the previous handler.
        if (QByteArrayView(context.category) == "tandrel.store")
            lines() << message;
    }
    QtMessageHandler m_previous;
};

// A store holding one saved entry, and the history file as that save left it; the store's
// warnings are collected from then on.
class HistoryStoreWriteFailureTest : public HistoryStoreTest
{
protected:
    // Runs after all members are built. Clearing comes last, so nothing logged here or by an
    // earlier test is counted later.
    void SetUp() override
    {
        store.add(ClipContent::text(u"kept"_qs), std::nullopt, t0);
        before = readFile(historyPath());
        StoreWarnings::lines().clear();
    }

    // The base class is built first, so the temporary directory exists when dataDir() is called
    // here. warnings is declared last and therefore destroyed first, which restores the message
    // handler before the store goes away.
    HistoryStore store{dataDir(), 10};
    QByteArray before;
    StoreWarnings warnings;
};

// A failed save keeps the new entry in memory and leaves the old file whole. An image is
// different: without its file there is nothing to refer to, so no entry is made.
TEST_F(HistoryStoreWriteFailureTest, FailedWritesAreLoggedAndTheHistoryKeptInMemory)
{
    // The limit equals the size of the saved file, so any longer history fails to write. It
    // applies to the whole process; the results are therefore stored first and checked after
    // reset() has lifted it.
    std::optional<FileSizeLimit> limit(std::in_place, before.size());
    ASSERT_TRUE(limit->isSet());
    const std::optional<ClipItem> big =
        store.add(ClipContent::text(QString(4096, u'x')), std::nullopt, t0.addSecs(1));
    const bool saved = store.save();
    const std::optional<ClipItem> image =
        store.add(ClipContent::image(QByteArray(4096, 'p'), u"l"_qs), std::nullopt, t0);
    // Writes directly, without the store, to show that the failure is reported there too. It adds
    // no line to the store's warnings.
    const bool written = AtomicFile::write(historyPath(), QByteArray(4096, 'y'));
    limit.reset();

    EXPECT_TRUE(big) << "a text entry needs no file of its own";
    EXPECT_FALSE(saved);
    EXPECT_FALSE(image) << "an image whose file was not written is not recorded";
    EXPECT_FALSE(written);
    // The small entry from SetUp and the big one.
    EXPECT_EQ(store.items().size(), 2) << "the list in memory is unchanged by the failure";
    EXPECT_EQ(readFile(historyPath()), before);
    EXPECT_EQ(filesIn(dataDir()), QStringList{u"history.json"_qs}) << "no temporary file is left";
    EXPECT_TRUE(filesIn(store.imagesDirectory()).isEmpty());
    const QStringList lines = StoreWarnings::lines();
    // One line each for the add, the explicit save and the image, in that order.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    for (const QString &line : lines.first(2))
        EXPECT_TRUE(line.startsWith(u"history not saved to "_qs + historyPath()))
            << line.toStdString();
    EXPECT_TRUE(lines.at(2).startsWith(u"image not recorded: cannot write "_qs))
        << lines.at(2).toStdString();
    // The system's message for EFBIG, so the log gives the real cause and not just the fact of a
    // failure.
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(u" : File too large"_qs)) << line.toStdString();

    EXPECT_TRUE(store.save()) << "the next save writes what memory kept";
    EXPECT_EQ(readFile(historyPath()).count("\"id\""), 2);
}

// With background saves, save() cannot know its own result and returns that of the last write to
// finish. Four writes take part: the add and the first save fail under the limit, the next two run
// without it. The three calls to save() thus return false, false and true, each reporting the
// write before it.
TEST_F(HistoryStoreWriteFailureTest, ABackgroundSaveLogsItsFailureAndTheNextSaveReportsIt)
{
    store.setSavesInBackground(true);
    std::optional<FileSizeLimit> limit(std::in_place, before.size());
    ASSERT_TRUE(limit->isSet());
    const std::optional<ClipItem> big =
        store.add(ClipContent::text(QString(4096, u'x')), std::nullopt, t0.addSecs(1));
    // Waiting makes "the last write to finish" definite; without it the next save() might answer
    // before the failure is known.
    store.waitForSaves();
    const bool savedAfterFailure = store.save();
    // This write must end while the limit still holds. If it ran after reset(), it could succeed,
    // and both the count of two warnings and the false expected below would be wrong.
    store.waitForSaves();
    limit.reset();

    EXPECT_TRUE(big);
    EXPECT_FALSE(savedAfterFailure) << "the file is known to lag behind memory";
    EXPECT_EQ(store.items().size(), 2);
    EXPECT_EQ(readFile(historyPath()), before);
    const QStringList lines = StoreWarnings::lines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith(u"history not saved to "_qs + historyPath()))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(u" : File too large"_qs)) << line.toStdString();
    }

    EXPECT_FALSE(store.save()) << "the last write to finish had failed";
    store.waitForSaves();
    EXPECT_TRUE(store.save()) << "the write before it succeeded";
    store.waitForSaves();
    EXPECT_EQ(readFile(historyPath()).count("\"id\""), 2);
}

namespace {

// Loads in another thread; a load that still blocks after a few seconds fails the test, and a
// writer then unblocks it so the test can end.
bool loadsWithoutBlocking(HistoryStore &store, const QString &fifo)
{
    // std::launch::async forces a real thread. A deferred call would run only inside wait() and
    // could not be timed.
    auto loading = std::async(std::launch::async, [&store] { store.load(); });
    if (loading.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    // O_NONBLOCK lets this open return at once, with -1 if nobody is reading. If it succeeds,
    // opening the other end releases the blocked reader, and closing it gives that reader the end
    // of the file.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    // The thread uses store by reference, so it has to finish before the caller can destroy the
    // store.
    loading.wait();
    return false;
}

// QDir::System adds what filesIn leaves out: FIFOs and links whose target does not exist.
QStringList entriesIn(const QString &directory, const QString &pattern)
{
    return QDir(directory).entryList({pattern}, QDir::AllEntries | QDir::System | QDir::Hidden,
                                     QDir::Name);
}

} // namespace

// Opening a FIFO for reading normally waits for a writer, which could hang the program at start.
// The store must instead treat it like any unreadable history: load nothing, then move it aside on
// the first save.
TEST_F(HistoryStoreTest, FifoHistoryFileIsUnreadableAndNeverWaitedFor)
{
    QDir().mkpath(dataDir());
    ASSERT_EQ(::mkfifo(QFile::encodeName(historyPath()).constData(), 0600), 0);
    HistoryStore store(dataDir(), 10);
    ASSERT_TRUE(loadsWithoutBlocking(store, historyPath()));
    EXPECT_TRUE(store.items().isEmpty());

    store.add(ClipContent::text(u"after"_qs), std::nullopt, t0);
    // The name now belongs to a regular file. Writing into the FIFO would have left the old kind
    // in place.
    EXPECT_TRUE(QFileInfo(historyPath()).isFile());
    EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));
    const QStringList aside = entriesIn(dataDir(), u"history.json.unreadable-*"_qs);
    ASSERT_EQ(aside.size(), 1);
    struct stat info
    {
    };
    // lstat examines the entry itself and does not open it, so this check cannot block either.
    ASSERT_EQ(::lstat(QFile::encodeName(dataDir() + u'/' + aside.first()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO itself is moved aside";
}

// Nothing outside the data directory is read, written or deleted through a link inside it.
TEST_F(HistoryStoreTest, LinksInTheDataDirectoryAreNeverFollowed)
{
    const QString outside = m_temp.filePath(u"outside"_qs);
    QDir().mkpath(outside);
    QDir().mkpath(dataDir());
    // A valid history, so a store that followed the link would load one entry and be noticed.
    const QList<ClipItem> valid = {textItem(u"outside text"_qs, "2024-05-01T10:00:00Z")};
    const QString outsideHistory = outside + u"/history.json"_qs;
    writeFile(outsideHistory, historyFileBytes(valid));
    // Set to 0644 so that a store narrowing modes through the link would show: the target would
    // then be 0600.
    ASSERT_TRUE(QFile::setPermissions(outsideHistory, QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadGroup | QFile::ReadOther));

    const struct
    {
        const char *name;
        QString target; // what history.json links to
    } cases[] = {
        {"link to a valid history", outsideHistory},
        {"dangling link", outside + u"/not-there.json"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a link removes the link and not its target. Files set aside by the previous
        // case are deleted too, so that exactly one is expected below.
        QFile::remove(historyPath());
        for (const QString &name : entriesIn(dataDir(), u"history.json.*"_qs))
            QFile::remove(dataDir() + u'/' + name);
        ASSERT_TRUE(QFile::link(c.target, historyPath()));

        HistoryStore store(dataDir(), 10);
        store.load();
        EXPECT_TRUE(store.items().isEmpty()) << "a linked history is unreadable";
        store.add(ClipContent::text(u"inside"_qs), std::nullopt, t0);

        EXPECT_EQ(readFile(outsideHistory), historyFileBytes(valid));
        EXPECT_EQ(modeOf(outsideHistory), 0644);
        // Saving through the dangling link would have created this file.
        EXPECT_FALSE(QFileInfo::exists(outside + u"/not-there.json"_qs));
        EXPECT_FALSE(QFileInfo(historyPath()).isSymLink());
        EXPECT_EQ(readFile(historyPath()), historyFileBytes(store.items()));
        const QStringList aside = entriesIn(dataDir(), u"history.json.unreadable-*"_qs);
        ASSERT_EQ(aside.size(), 1);
        // The link was renamed as it is and still points to the same place; its target was neither
        // copied nor moved.
        EXPECT_EQ(QFileInfo(dataDir() + u'/' + aside.first()).symLinkTarget(), c.target);
    }
}

// Covers a link in place of the whole images directory and then a link in place of a single image.
// In both cases the files outside must be neither read nor deleted.
TEST_F(HistoryStoreTest, LinkedImagesAreNeverUsedNorDeleted)
{
    const QString outside = m_temp.filePath(u"outside"_qs);
    QDir().mkpath(outside);
    QDir().mkpath(dataDir());
    QList<ClipItem> stored;
    for (int i = 0; i < 4; ++i) {
        const QString name = u"%1.png"_qs.arg(i);
        writeFile(outside + u'/' + name, "png");
        // Times run from 10:00 to 10:03, so sorting puts the highest number first.
        stored << imageItem(name, qPrintable(u"2024-05-01T10:0%1:00Z"_qs.arg(i)));
    }
    writeHistory(historyFileBytes(stored));

    // images/ itself a link: moved aside, a directory of our own made, no entry uses the files.
    ASSERT_TRUE(QFile::link(outside, dataDir() + u"/images"_qs));
    {
        // A limit of 1 makes the first part strict: if the four entries were accepted through the
        // link, trimming would delete three of the files outside.
        HistoryStore store(dataDir(), 1);
        store.load();
        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_EQ(filesIn(outside).size(), 4) << "trimming deleted files outside";
        // Once loading is done, the images path must be a real directory, so the image added next
        // lands there and not outside.
        const QFileInfo images(store.imagesDirectory());
        EXPECT_TRUE(images.isDir() && !images.isSymLink());
        store.add(ClipContent::image(QByteArray("png bytes"), u"Image 1\u00d71"_qs), std::nullopt,
                  t0);
        ASSERT_EQ(store.items().size(), 1);
        const ClipItem added = store.items().first();
        EXPECT_EQ(filesIn(outside).size(), 4);
        EXPECT_EQ(filesIn(store.imagesDirectory()), QStringList{*added.imageFilename});
        // The link itself is kept under another name.
        EXPECT_EQ(entriesIn(dataDir(), u"images.unusable-*"_qs).size(), 1);
    }

    // One image file a link: its entry is dropped, its target stays, its bytes are never read.
    QDir(dataDir() + u"/images"_qs).removeRecursively();
    // Starts the second part with a real, empty images directory, so that only the one file placed
    // there is a link.
    QDir().mkpath(dataDir() + u"/images"_qs);
    ASSERT_TRUE(QFile::link(outside + u"/0.png"_qs, dataDir() + u"/images/0.png"_qs));
    writeFile(dataDir() + u"/images/1.png"_qs, "png");
    // Both names lead to existing files with the same bytes, so the link is the only reason to
    // treat the entries differently.
    writeHistory(historyFileBytes({stored[0], stored[1]}));
    HistoryStore store(dataDir(), 10);
    store.load();
    EXPECT_EQ(store.items(), QList<ClipItem>{stored[1]});
    // The entry is passed in although the store no longer holds it, which shows that imageData
    // checks for links itself and does not rely on loading to have dropped the entry.
    EXPECT_FALSE(store.imageData(stored[0]));
    EXPECT_EQ(store.imageData(stored[1]), QByteArray("png"));
    EXPECT_TRUE(QFileInfo::exists(outside + u"/0.png"_qs));
}
