// add() of one new text entry to a 5,000-entry history, including its save, against the bare
// atomic write of a file of the same size in the same directory; and load() of that history.
// Report add as a ratio of the bare write, measured in the same run.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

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

void BM_AddTextToFullHistory(benchmark::State &state)
{
    QTemporaryDir temp;
    std::unique_ptr<HistoryStore> store = makeFilledStore(temp.path(), contents(), seed);
    QDateTime at = store->items().first().lastUsedAt;
    int serial = 0;
    for (auto _ : state) {
        at = at.addSecs(1);
        // New content every time, so each add appends, trims one entry and rewrites the file.
        benchmark::DoNotOptimize(
            store->add(ClipContent::text(QStringLiteral("benchmark copy %1").arg(++serial)),
                       std::nullopt, at));
    }
    state.counters["fileBytes"] = double(QFileInfo(store->historyFilePath()).size());
    state.counters["entries"] = double(store->items().size());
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
BENCHMARK(BM_AtomicWriteOfSameSize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadFullHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
