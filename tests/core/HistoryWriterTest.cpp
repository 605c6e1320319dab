/*
 * Google Test cases that run lists of clipboard entries through HistoryWriter and HistoryStore,
 * then compare the bytes on disk with historyFileBytes or reload them into a second store. The
 * first test also polls the file from another thread while writes are under way, so partial or
 * out-of-order results show up and not just a wrong end state. Background saves need waitForDone,
 * waitForSaves or the owner's destruction before the file can be compared.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "HistoryFileSupport.h"
#include "HistoryStore.h"
#include "HistoryWriter.h"

namespace {

const QDateTime t0 = QDateTime::fromString(u"2024-05-01T10:00:00Z"_qs, Qt::ISODate);

// The filler length cycles with n, so neighbouring entries differ in size: entry(8) has 8 + 300 =
// 308 characters, entry(7) has no filler. Ids are random, so expected bytes must come from the
// same items that were written, not from a second call.
ClipItem entry(int n)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.text = QStringLiteral("entry %1 ").arg(n) + QString(qsizetype(n % 7) * 300, u'x');
    item.contentHash = ClipItem::hash(item.text);
    item.createdAt = item.lastUsedAt = t0.addSecs(n);
    item.byteSize = item.text.toUtf8().size();
    return item;
}

// Entries in the file, or -1 when it is not a whole history.
qsizetype entriesIn(const QByteArray &bytes)
{
    QJsonParseError error;
    // A truncated file fails to parse and gives -1, while a whole history with an empty items
    // array gives 0.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(u"items").isArray())
        return -1;
    return document.object().value(u"items").toArray().size();
}

} // namespace

TEST(HistoryWriterTest, WritesEachListWholeAndInOrderAndEndsAtTheNewest)
{
    for (const HistoryWriter::Mode mode :
         {HistoryWriter::Mode::immediate, HistoryWriter::Mode::background}) {
        QTemporaryDir temp;
        const QString path = temp.filePath(u"history.json"_qs);
        // A reader beside the writes: every file it sees is whole, and the lists only grow.
        std::atomic<bool> done = false;
        std::atomic<int> broken = 0, backwards = 0, seen = 0;
        // Until this thread is joined, a failed check must not return from the test: destroying a
        // joinable std::thread ends the process. The checks here are therefore EXPECT, not ASSERT.
        std::thread reader([&] {
            qsizetype last = 0;
            while (!done) {
                // Before the first write there is no file, which must not count as broken.
                if (!QFile::exists(path))
                    continue;
                const qsizetype count = entriesIn(readFile(path));
                ++seen;
                // Equal counts are fine, since the same file may be read twice. Reading 3, 7, 7, 5
                // adds one to backwards, and last stays 7.
                if (count < 0)
                    ++broken;
                else if (count < last)
                    ++backwards;
                else
                    last = count;
            }
        });
        QList<ClipItem> items;
        {
            HistoryWriter writer(path, mode);
            for (int n = 0; n < 150; ++n) {
                items.prepend(entry(n));
                writer.write(items);
                // The caller's list changes on at once; the write must not see it.
                items.first().lastUsedAt = items.first().lastUsedAt.addSecs(1);
                // Puts the value back, so items again matches what was passed to write and can
                // serve as the expected content.
                items.first().lastUsedAt = items.first().lastUsedAt.addSecs(-1);
            }
            writer.waitForDone();
            EXPECT_EQ(readFile(path), historyFileBytes(items)) << int(mode);
            items.prepend(entry(150));
            writer.write(items);
            // Destruction waits for the last write.
        }
        // The file exists now; the reader may not have had the processor yet (a loaded machine).
        const QDeadlineTimer bound(5000);
        while (seen == 0 && !bound.hasExpired())
            std::this_thread::yield();
        done = true;
        reader.join();
        EXPECT_EQ(readFile(path), historyFileBytes(items)) << int(mode);
        EXPECT_EQ(broken, 0) << int(mode);
        EXPECT_EQ(backwards, 0) << int(mode);
        EXPECT_GT(seen, 0) << int(mode);
        // Hidden files are listed too, so a leftover with a dot-prefixed name would also fail
        // this.
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{u"history.json"_qs})
            << "no temporary file is left";
    }
}

TEST(HistoryWriterTest, AnEntryChangedAfterAWriteIsWrittenAnew)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(u"history.json"_qs);
    HistoryWriter writer(path, HistoryWriter::Mode::background);
    QList<ClipItem> items{entry(1), entry(2)};
    writer.write(items);
    writer.waitForDone();
    // The id and contentHash stay the same while other fields change, so output reused on the
    // strength of either one would be stale here.
    items[1].pinned = true;
    items[1].pinnedAt = t0;
    items[1].shortcutLetter = u"a"_qs;
    items[0].text = u"changed"_qs;
    writer.write(items);
    writer.waitForDone();
    EXPECT_EQ(readFile(path), historyFileBytes(items));
}

TEST(HistoryWriterTest, StoreSavingInTheBackgroundKeepsEveryChange)
{
    QTemporaryDir temp;
    QList<ClipItem> expected;
    {
        HistoryStore store(temp.path(), 50);
        store.setSavesInBackground(true);
        for (int n = 0; n < 80; ++n)
            store.add(ClipContent::text(QStringLiteral("copy %1").arg(n)), std::nullopt,
                      t0.addSecs(n));
        store.togglePin(store.items().at(3).id, t0.addSecs(100));
        store.remove(store.items().at(0).id);
        expected = store.items();
        store.waitForSaves();
        EXPECT_EQ(readFile(store.historyFilePath()), historyFileBytes(expected));
        store.touch(store.items().last().id, t0.addSecs(200));
        expected = store.items();
        // The store's destruction waits for the last save.
    }
    // A fresh store can only get its items from disk, so this covers the final touch, which had no
    // waitForSaves after it.
    HistoryStore reloaded(temp.path(), 50);
    reloaded.load();
    EXPECT_EQ(reloaded.items(), expected);
}
