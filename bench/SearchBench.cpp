/*
 * Times HistoryStore::search against a plain search over the same generated history, query by
 * query. Both benchmarks take an index into queries as their argument and share one history that
 * is built on first use, outside the timed loops. The reporter notes each run's time under its
 * benchmark name as results arrive, then pairs the two benchmarks by name and index to print the
 * ratios. The function names and the strings looked up in Finalize therefore have to change
 * together.
 */
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <map>

#include "HistoryGenerator.h"
#include "HistoryStore.h"

namespace {

// Each length from 1 to 6 twice: one query that matches often, one that rarely does.
const char *const queries[] = {"e",    "z",    "th",    "qj",    "the",    "xqz",
                               "http", "zqxj", "brown", "jqzxv", "server", "zzqqxj"};

// Members are destroyed in reverse order, so the store goes before the temporary directory whose
// path it was made with; keep directory declared first.
struct History
{
    QTemporaryDir directory;
    std::unique_ptr<HistoryStore> store;
    qint64 searchableBytes = 0;

    History()
    {
        store = makeFilledStore(directory.path(), generateHistoryContents(5000, 42), 42);
        for (const ClipItem &item : store->items())
            searchableBytes += item.searchableText().toUtf8().size();
    }
};

History &history()
{
    static History instance;
    return instance;
}

// The straightforward search: lower-case every entry for every query, then a code-unit
// substring test and subsequence walk. It skips cluster handling altogether, so it is a lower
// bound on what an exact search without the cache costs.
QList<ClipItem> naiveSearch(const QList<ClipItem> &items, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return items;
    QList<ClipItem> substring;
    QList<ClipItem> subsequence;
    for (const ClipItem &item : items) {
        const QString text = item.searchableText().toLower();
        if (text.contains(needle)) {
            substring << item;
            continue;
        }
        // Each character is looked for from just past the previous hit, so a repeated one needs a
        // second occurrence: "zz" finds 0 and 2 in "zaz" but fails on "za".
        qsizetype position = 0;
        bool found = true;
        for (const QChar c : needle) {
            position = text.indexOf(c, position);
            if (position < 0) {
                found = false;
                break;
            }
            ++position;
        }
        if (found)
            subsequence << item;
    }
    return substring + subsequence;
}

void BM_Search(benchmark::State &state)
{
    History &h = history();
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    h.store->search(query); // builds the cache, as the first keystroke does
    qsizetype matches = 0;
    for (auto _ : state) {
        const QList<ClipItem> result = h.store->search(query);
        matches = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.SetLabel(queries[state.range(0)]);
    state.counters["matches"] = double(matches);
    // Counts the whole history once per iteration, whatever matched, so the rate is text searched
    // per second.
    state.SetBytesProcessed(state.iterations() * h.searchableBytes);
}

void BM_NaiveSearch(benchmark::State &state)
{
    History &h = history();
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    qsizetype matches = 0;
    for (auto _ : state) {
        const QList<ClipItem> result = naiveSearch(h.store->items(), query);
        matches = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.SetLabel(queries[state.range(0)]);
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(state.iterations() * h.searchableBytes);
}

// DenseRange includes both ends, hence the minus one: indices 0 to 11. The unit matters too, since
// the reporter prints the times under "us" headings without converting them.
BENCHMARK(BM_Search)->DenseRange(0, std::size(queries) - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveSearch)->DenseRange(0, std::size(queries) - 1)->Unit(benchmark::kMicrosecond);

// Prints, after the usual table, the naive time over the cached time for every query.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Repetitions of a benchmark share a name, so the last one reported is the time kept.
        for (const Run &run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nHistory: 5000 entries, %lld bytes of searchable text (UTF-8)\n",
                    static_cast<long long>(history().searchableBytes));
        std::printf("%-8s %12s %12s %8s\n", "query", "cached us", "naive us", "ratio");
        for (size_t i = 0; i < std::size(queries); ++i) {
            // operator[] gives 0 for a run that a filter left out; the check below then skips the
            // row when the cached time is missing, which also avoids dividing by zero.
            const double cached = m_times["BM_Search/" + std::to_string(i)];
            const double naive = m_times["BM_NaiveSearch/" + std::to_string(i)];
            if (cached > 0)
                std::printf("%-8s %12.1f %12.1f %7.1fx\n", queries[i], cached, naive,
                            naive / cached);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
