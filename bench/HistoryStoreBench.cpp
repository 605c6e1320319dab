// add() of one new text entry to a 5,000-entry history, including its save, against the bare
// atomic write of a file of the same size in the same directory; and load() of that history.
// Report add as a ratio of the bare write, measured in the same run.
// BM_AddToLargeHistory: the caller's (the GUI thread's) time for one add to a 25 MB history of
// 500 texts of 1-100 KB, saving on the caller's thread (0) or in the background (1).
// BM_LoadLargeHistory and BM_EncodeLargeHistory: load() of that history, and its encoding alone
// (what each background save of it costs before the write itself).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include "HistoryFileReader.h"
#include "HistoryGenerator.h"
#include "HistoryStore.h"

namespace {

constexpr int historySize = 5000;
constexpr quint32 seed = 20240501;

const QList<ClipContent> &contents()
{
    static const QList<ClipContent> generated = generateHistoryContents(historySize, seed);
    return generated;
}

// New content every time, so each add appends, trims one entry when full and rewrites the file.
void addNewTexts(benchmark::State &state, HistoryStore &store)
{
    QDateTime at = store.items().first().lastUsedAt;
    int serial = 0;
    for (auto _ : state) {
        at = at.addSecs(1);
        benchmark::DoNotOptimize(
            store.add(ClipContent::text(QStringLiteral("benchmark copy %1").arg(++serial)),
                      std::nullopt, at));
    }
}

void BM_AddTextToFullHistory(benchmark::State &state)
{
    QTemporaryDir temp;
    std::unique_ptr<HistoryStore> store = makeFilledStore(temp.path(), contents(), seed);
    addNewTexts(state, *store);
    state.counters["fileBytes"] = double(QFileInfo(store->historyFilePath()).size());
    state.counters["entries"] = double(store->items().size());
}

const QList<ClipContent> &largeContents()
{
    static const QList<ClipContent> generated = [] {
        QList<ClipContent> contents;
        QRandomGenerator random(seed);
        // Lines of prose with the odd path: the escaped characters of real texts.
        const QString pattern = QStringLiteral(
            "lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
            "incididunt ut labore et dolore magna aliqua, see /usr/share\n");
        for (int i = 0; i < 500; ++i) {
            QString text = QStringLiteral("large %1 ").arg(i);
            const int size = 1000 + int(random.bounded(99000));
            while (text.size() < size)
                text += pattern;
            contents.append(ClipContent::text(text));
        }
        return contents;
    }();
    return generated;
}

void BM_AddToLargeHistory(benchmark::State &state)
{
    QTemporaryDir temp;
    std::unique_ptr<HistoryStore> store = makeFilledStore(temp.path(), largeContents(), seed);
    store->setMaxItems(100000);
    store->setSavesInBackground(state.range(0) != 0);
    addNewTexts(state, *store);
    store->waitForSaves();
    state.counters["fileBytes"] = double(QFileInfo(store->historyFilePath()).size());
}

void BM_LoadLargeHistory(benchmark::State &state)
{
    QTemporaryDir temp;
    const std::unique_ptr<HistoryStore> filled =
        makeFilledStore(temp.path(), largeContents(), seed);
    const qint64 fileBytes = QFileInfo(filled->historyFilePath()).size();
    for (auto _ : state) {
        HistoryStore store(temp.path(), 100000);
        store.load();
        if (store.items().size() != largeContents().size())
            state.SkipWithError("history did not load");
        benchmark::DoNotOptimize(store.items().data());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
    state.counters["fileBytes"] = double(fileBytes);
}

void BM_EncodeLargeHistory(benchmark::State &state)
{
    QTemporaryDir temp;
    const std::unique_ptr<HistoryStore> store = makeFilledStore(temp.path(), largeContents(), seed);
    QByteArray bytes;
    for (auto _ : state) {
        bytes.clear();
        for (const ClipItem &item : store->items())
            item.appendJson(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_AtomicWriteOfSameSize(benchmark::State &state)
{
    QTemporaryDir temp;
    const std::unique_ptr<HistoryStore> store = makeFilledStore(temp.path(), contents(), seed);
    const QByteArray bytes(QFileInfo(store->historyFilePath()).size(), 'x');
    const QString path = temp.filePath(QStringLiteral("baseline.json"));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("atomic write failed");
    }
    state.counters["fileBytes"] = double(bytes.size());
}

// The history file of 5,000 entries decoded by QJsonDocument (0) and by simdjson (1).
void BM_DecodeHistoryFile(benchmark::State &state)
{
    QTemporaryDir temp;
    const std::unique_ptr<HistoryStore> filled = makeFilledStore(temp.path(), contents(), seed);
    QFile file(filled->historyFilePath());
    if (!file.open(QIODevice::ReadOnly))
        state.SkipWithError("no history file");
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        const auto items = state.range(0) == 0 ? HistoryFileReader::decodeWithQt(bytes)
                                               : HistoryFileReader::decodeFast(bytes);
        if (!items || items->size() != historySize)
            state.SkipWithError("history did not decode");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_LoadFullHistory(benchmark::State &state)
{
    QTemporaryDir temp;
    const std::unique_ptr<HistoryStore> filled = makeFilledStore(temp.path(), contents(), seed);
    const qint64 fileBytes = QFileInfo(filled->historyFilePath()).size();
    for (auto _ : state) {
        HistoryStore store(temp.path(), historySize);
        store.load();
        if (store.items().size() != historySize)
            state.SkipWithError("history did not load");
        benchmark::DoNotOptimize(store.items().data());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
    state.counters["fileBytes"] = double(fileBytes);
}

} // namespace

BENCHMARK(BM_AddTextToFullHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AddToLargeHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LoadLargeHistory)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodeLargeHistory)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AtomicWriteOfSameSize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeHistoryFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadFullHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
