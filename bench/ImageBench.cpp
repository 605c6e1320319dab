// TIFF and JPEG clipboard images re-encoded as PNG: ClipboardImage::normalize against the same
// decode followed by Qt's default PNG writer, side by side in one run. Prints time and size ratios.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "ClipboardImage.h"
#include "PngWriter.h"

namespace {

// Flat areas and sharp text edges, the kind of content that row filters and run-length matching
// shrink well. Every measure follows from the frame size: at 1920x1080 the top bar is 54 pixels
// high, the side bar 320 wide, the font 15 pixels and the line step 22.
QImage screenLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 20, QColor(52, 56, 64));
    painter.fillRect(0, height / 20, width / 6, height, QColor(228, 231, 236));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(12, height / 70));
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    const int line = font.pixelSize() * 3 / 2;
    // The leading number jumps about (row 28 gives 1036 % 1000 = 36), so neighbouring lines are
    // not identical.
    for (int y = height / 20 + line, row = 0; y < height; y += line, ++row)
        painter.drawText(width / 6 + 20, y,
                         QStringLiteral("%1  The quick brown fox jumps over the lazy dog, "
                                        "clipboard history row %2")
                             .arg(row * 37 % 1000)
                             .arg(row));
    return image;
}

// Smooth gradients with a little noise per channel, which keeps rows from compressing to almost
// nothing. The generator has a fixed seed, so repeated calls in one build draw the same pixels.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Integer division keeps red within 90 to 209 before the noise, so 84 to 215 after it.
            // The other channels stay inside 0 to 255 as well; the clamp matters only if these
            // constants change.
            const int r = 90 + 120 * x / width + grain(random);
            const int g = 60 + 150 * y / height + grain(random);
            const int b = 170 - 80 * (x + y) / (width + height) + grain(random);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The name is wrapped in a QByteArray so that == compares characters, not pointers. TIFF keeps
    // the writer's own defaults.
    if (QByteArray(format) == "jpeg")
        writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// The input bytes, made once per case.
const QByteArray &input(int width, int height, bool photo, bool jpeg)
{
    static std::map<std::tuple<int, int, bool, bool>, QByteArray> cache;
    // The first lookup inserts an empty array, which marks the case as not made yet. References
    // into a std::map survive later insertions, so callers may keep the returned one.
    QByteArray &bytes = cache[{width, height, photo, jpeg}];
    if (bytes.isEmpty()) {
        const QImage image = photo ? photoLike(width, height) : screenLike(width, height);
        bytes = encoded(image, jpeg ? "jpeg" : "tiff");
    }
    return bytes;
}

// The same work as normalize, with Qt's PNG writer left at its defaults.
QByteArray baseline(const QByteArray &data)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // The limit is in megabytes. A 3840x2160 frame at 4 bytes per pixel takes about 32 MB.
    reader.setAllocationLimit(1024);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter(&out, "png").write(image);
    return png;
}

// Shared body of both pipelines. The arguments are read by position (width, height, photo, jpeg),
// so their order must match cases(). The input is fetched before the loop, which keeps drawing and
// encoding it out of the timing.
void normalizeImage(benchmark::State &state, bool ours)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const bool photo = state.range(2) != 0;
    const bool jpeg = state.range(3) != 0;
    const QByteArray &data = input(width, height, photo, jpeg);
    qint64 bytes = 0;
    for (auto _ : state) {
        if (ours) {
            // The data goes in the second argument for TIFF and in the third for JPEG; the others
            // stay empty.
            const auto result = jpeg ? ClipboardImage::normalize({}, {}, data)
                                     : ClipboardImage::normalize({}, data, {});
            if (!result) {
                state.SkipWithError("normalize refused the input");
                return;
            }
            bytes = result->data.size();
        } else {
            bytes = baseline(data).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    // RatioReporter looks this counter up by name, so renaming it here alone would turn the size
    // columns into zeros.
    state.counters["png_bytes"] = double(bytes);
    state.SetLabel(std::string(jpeg ? "jpeg " : "tiff ") + (photo ? "photo" : "screen"));
}

void BM_Normalize(benchmark::State &state)
{
    normalizeImage(state, true);
}
void BM_QtDefaultPng(benchmark::State &state)
{
    normalizeImage(state, false);
}

// Two sizes, two kinds of picture and two formats give eight cases. Both pipelines must be
// registered with this same function, because the reporter pairs their runs by the argument part
// of the name.
void cases(benchmark::internal::Benchmark *b)
{
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int photo : {0, 1})
            for (int jpeg : {0, 1})
                b->Args({w, h, photo, jpeg});
    b->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Normalize)->Apply(cases);
BENCHMARK(BM_QtDefaultPng)->Apply(cases);

// The libpng settings considered for PngWriter, encoding alone on decoded 4K frames. Args: row
// filter mask (PNG_FILTER_*: 8 none, 16 sub, 32 up, 128 Paeth, 248 all), zlib level, strategy
// (0 default, 1 filtered, 3 RLE), photo.
void BM_PngWriterSettings(benchmark::State &state)
{
    // Static, so the two frames are drawn once and shared by all the settings cases.
    static const QImage photo = photoLike(3840, 2160);
    static const QImage screen = screenLike(3840, 2160);
    const PngWriter writer({int(state.range(0)), int(state.range(1)), int(state.range(2))});
    const QImage &image = state.range(3) ? photo : screen;
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto png = writer.write(image);
        // A failed write shows up as a size of 0 and does not stop the run.
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = double(bytes);
}
void settingsCases(benchmark::internal::Benchmark *b)
{
    // For each picture, five filter masks times three strategies at level 1, plus levels 2 and 3
    // with the sub filter: 17 cases, 34 in all.
    for (int photo : {1, 0}) {
        for (int filters : {8, 16, 32, 16 | 32, 248})
            for (int strategy : {0, 1, 3})
                b->Args({filters, 1, strategy, photo});
        for (int level : {2, 3})
            b->Args({16, level, 0, photo});
    }
    b->Iterations(2)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PngWriterSettings)->Apply(settingsCases);

// Decoding alone, the part of both pipelines that the writer cannot change.
void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray &data =
        input(int(state.range(0)), int(state.range(1)), state.range(2) != 0, state.range(3) != 0);
    for (auto _ : state) {
        // Reading moves the buffer's position, so each iteration opens a new one on the same
        // bytes.
        QBuffer in;
        in.setData(data);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in);
        reader.setAllocationLimit(1024);
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_DecodeOnly)->Apply(cases);

// Collects every run and prints ours against the default, case by case, at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the table is meant to be pasted into notes.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string name = run.benchmark_name();
            // BM_DecodeOnly runs the same cases, so without this its results would land on the
            // same keys and overwrite the default writer's half.
            if (name.rfind("BM_PngWriterSettings", 0) == 0 || name.rfind("BM_DecodeOnly", 0) == 0)
                continue;
            const auto slash = name.find('/');
            // The key is the name from its first slash on, so "BM_Normalize/1920/1080/0/0..." and
            // "BM_QtDefaultPng/1920/1080/0/0..." share a row. A name without a slash would make
            // substr throw.
            Result &r = m_results[name.substr(slash)];
            r.label = run.report_label;
            auto bytes = run.counters.find("png_bytes");
            const double size = bytes == run.counters.end() ? 0 : double(bytes->second);
            // CPU time: the machine is shared, and both pipelines run on this one thread.
            const double seconds = run.GetAdjustedCPUTime();
            // The time is per iteration in the benchmark's own unit, milliseconds as set in
            // cases(), which the table headings rely on. A repeated run of the same name replaces
            // the earlier one.
            if (name.rfind("BM_Normalize", 0) == 0)
                r.ours = {seconds, size};
            else
                r.base = {seconds, size};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %-13s %12s %12s %9s %12s %12s %9s\n", "case", "kind", "ours cpu ms",
                    "default ms", "speed-up", "ours bytes", "default B", "size");
        // Speed-up is default time over ours, size is our bytes over the default's: 300 ms against
        // 100 ms prints 3.00x, and a size below 1 means a smaller file. A missing half leaves
        // zeros, and the guards then print 0.00x instead of dividing by zero.
        for (const auto &[args, r] : m_results)
            std::printf("%-24s %-13s %12.1f %12.1f %8.2fx %12.0f %12.0f %8.2fx\n", args.c_str(),
                        r.label.c_str(), r.ours.first, r.base.first,
                        r.ours.first > 0 ? r.base.first / r.ours.first : 0.0, r.ours.second,
                        r.base.second, r.base.second > 0 ? r.ours.second / r.base.second : 0.0);
    }

private:
    struct Result
    {
        std::string label;
        // Each pair holds CPU time first and PNG bytes second.
        std::pair<double, double> ours, base;
    };
    std::map<std::string, Result> m_results;
};

} // namespace

int main(int argc, char **argv)
{
    // Text needs a font database, hence a GUI application, which needs no display here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen during construction, so the environment variable has to be set
    // before this line.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
