// Opening the popup and typing into it, on a 5,000-entry history.
//
//   bench_popup                      the benchmarks
//   bench_popup --screenshots DIR    writes screenshots of the popup and the preferences window
//                                    (light and dark) to DIR
//
// Offscreen (QT_QPA_PLATFORM=offscreen) a frame is QWidget::grab(), which paints the whole
// window synchronously, thumbnails included.

#include "ClipboardImage.h"
#include "HistoryGenerator.h"
#include "HistoryStore.h"
#include "fake/FakePlatform.h"
#include "popup/ClipPanel.h"
#include "popup/HoverTableView.h"
#include "popup/PopupController.h"
#include "shell/AppComposition.h"
#include "shell/PreferencesWindowController.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// A screenshot-like 3840 × 2160 frame: a gradient desktop, windows and text. Encoded once and
// kept in the temporary folder, since encoding ten of them takes a while.
QByteArray screenshotPNG(int index)
{
    const QString cache =
        QDir::temp().filePath(QStringLiteral("tandrel-popup-bench/shot-%1.png").arg(index));
    QFile cached(cache);
    if (cached.open(QIODevice::ReadOnly))
        return cached.readAll();
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3840, 2160);
    gradient.setColorAt(0, QColor::fromHsv(index * 36 % 360, 120, 220));
    gradient.setColorAt(1, QColor::fromHsv((index * 36 + 120) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    for (int w = 0; w < 6; ++w) {
        const QRect window(200 + w * 520, 180 + w * 260, 1600, 1000);
        painter.fillRect(window, QColor(250, 250, 250));
        painter.fillRect(window.adjusted(0, 0, 0, -940), QColor(60, 60, 70));
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        for (int line = 0; line < 26; ++line)
            painter.drawText(
                window.left() + 40, window.top() + 110 + line * 34,
                QStringLiteral("Screenshot %1, window %2, line %3: the quick brown fox")
                    .arg(index)
                    .arg(w)
                    .arg(line));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 80);
    QDir().mkpath(QFileInfo(cache).path());
    QFile out(cache);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    return bytes;
}

// The application over one history, on fake platform services, alive for the whole run.
struct Popup
{
    QTemporaryDir directory;
    std::unique_ptr<AppComposition> app;
    HistoryStore *store = nullptr;
    PopupController *popup = nullptr;

    explicit Popup(const QList<ClipContent> &contents)
    {
        makeFilledStore(directory.path(), contents, 7);
        // The whole generated history, not the default limit's worth of it.
        Settings::setMaxItems(int(contents.size()));
        app = buildApplication(FakePlatform().take(), AppOptions{directory.path()});
        store = app->store();
        popup = app->popup();
    }

    // What the capture path does when an image enters the history.
    void makeThumbnailFiles() const
    {
        for (const ClipItem &item : store->items())
            if (const std::optional<QString> path = store->imageURL(item))
                store->thumbnails().make(*path, *item.imageFilename);
    }
    void removeThumbnailFiles() const
    {
        QThreadPool::globalInstance()->waitForDone();
        for (const ClipItem &item : store->items())
            if (item.imageFilename)
                store->thumbnails().remove(*item.imageFilename);
    }

    ClipPanel *panel() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *panel = qobject_cast<ClipPanel *>(widget); panel && panel->popup() == popup)
                return panel;
        return nullptr;
    }
    QLineEdit *search() const { return panel()->findChild<QLineEdit *>(); }
};

QList<ClipContent> generated()
{
    return generateHistoryContents(5000, 1);
}

QList<ClipContent> withScreenshots()
{
    QList<ClipContent> contents;
    for (int i = 0; i < 10; ++i)
        contents << ClipContent::image(screenshotPNG(i), QStringLiteral("Image 3840×2160"));
    contents << generateHistoryContents(4990, 1);
    return contents;
}

// Made on first use and destroyed by main() while the application object still exists.
std::unique_ptr<Popup> generatedFixture;
std::unique_ptr<Popup> screenshotFixture;

Popup &generatedPopup()
{
    if (!generatedFixture)
        generatedFixture = std::make_unique<Popup>(generated());
    return *generatedFixture;
}

Popup &screenshotPopup()
{
    if (!screenshotFixture)
        screenshotFixture = std::make_unique<Popup>(withScreenshots());
    return *screenshotFixture;
}

void openToFirstFrame(benchmark::State &state, Popup &fixture)
{
    for (auto _ : state) {
        fixture.popup->toggle();
        benchmark::DoNotOptimize(fixture.panel()->grab());
        state.PauseTiming();
        fixture.popup->hide(false); // also empties the thumbnail cache, as every close does
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_Open_GeneratedHistory(benchmark::State &state)
{
    openToFirstFrame(state, generatedPopup());
}
BENCHMARK(BM_Open_GeneratedHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The thumbnails were made when the screenshots entered the history; each row reads a file.
void BM_Open_TenScreenshotsFirst(benchmark::State &state)
{
    screenshotPopup().makeThumbnailFiles();
    openToFirstFrame(state, screenshotPopup());
}
BENCHMARK(BM_Open_TenScreenshotsFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// Older entries without thumbnail files: the rows are drawn without them while workers make them.
void BM_Open_TenScreenshotsWithoutThumbnailFiles(benchmark::State &state)
{
    Popup &fixture = screenshotPopup();
    for (auto _ : state) {
        state.PauseTiming();
        fixture.removeThumbnailFiles();
        state.ResumeTiming();
        fixture.popup->toggle();
        benchmark::DoNotOptimize(fixture.panel()->grab());
        state.PauseTiming();
        fixture.popup->hide(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    fixture.removeThumbnailFiles();
    fixture.makeThumbnailFiles();
}
BENCHMARK(BM_Open_TenScreenshotsWithoutThumbnailFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One image row's thumbnail read from its file, on the GUI thread.
void BM_Open_OneThumbnailFile(benchmark::State &state)
{
    Popup &fixture = screenshotPopup();
    fixture.makeThumbnailFiles();
    const QString name = fixture.store->items().first().imageFilename.value_or(QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store->thumbnails().read(name));
}
BENCHMARK(BM_Open_OneThumbnailFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Making one thumbnail of a 4K PNG, row by row, on a worker.
void BM_Open_OneThumbnail4K(benchmark::State &state)
{
    Popup &fixture = screenshotPopup();
    const std::optional<QString> path = fixture.store->imageURL(fixture.store->items().first());
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardImage::makeThumbnail(path.value_or(QString()), 280));
}
BENCHMARK(BM_Open_OneThumbnail4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten copies of 500,000 characters each (the watcher's limit is 500,000 UTF-8 bytes), with line
// breaks and runs of spaces as in a log file, so the titles are really collapsed.
QList<ClipContent> hugeTexts()
{
    QList<ClipContent> contents;
    for (int i = 0; i < 10; ++i) {
        QString text;
        text.reserve(500'000);
        const QString line =
            QStringLiteral("copy %1: 2024-05-01 09:30:00  INFO   worker  request served in 12 ms\n")
                .arg(i);
        while (text.size() + line.size() <= 500'000)
            text += line;
        text += QString(500'000 - text.size(), u'x');
        contents << ClipContent::text(text);
    }
    return contents;
}

// A repaint of the open popup (opening, each selection move and each hover repaint the rows):
// every visible row lays out its title.
void BM_Repaint_TenHugeTextRows(benchmark::State &state)
{
    Settings::setPreviewImagesOnHover(false);
    Popup fixture(hugeTexts());
    fixture.popup->show();
    ClipPanel *panel = fixture.panel();
    panel->grab();
    for (auto _ : state)
        benchmark::DoNotOptimize(panel->grab());
    fixture.popup->hide(false);
    QCoreApplication::processEvents();
    Settings::setPreviewImagesOnHover(true);
}
BENCHMARK(BM_Repaint_TenHugeTextRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void sendKey(QLineEdit *field, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

// Baseline: the search alone, which every keystroke runs.
void BM_Type_SearchOnly(benchmark::State &state)
{
    Popup &fixture = screenshotPopup();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store->search(QStringLiteral("e")));
}
BENCHMARK(BM_Type_SearchOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// One typed character to the repainted window (the search, the rows, the panes, the paint).
// The first row is a 4K screenshot: with the hover preview on, every keystroke also starts its
// decode on a worker thread, which competes for the same cores.
void typeToRepaint(benchmark::State &state, bool preview)
{
    Settings::setPreviewImagesOnHover(preview);
    Popup &fixture = screenshotPopup();
    fixture.popup->show();
    fixture.panel()->grab();
    QLineEdit *field = fixture.search();
    for (auto _ : state) {
        sendKey(field, Qt::Key_E, QStringLiteral("e"));
        benchmark::DoNotOptimize(fixture.panel()->grab());
        state.PauseTiming();
        sendKey(field, Qt::Key_Backspace, QString());
        fixture.panel()->grab();
        state.ResumeTiming();
    }
    fixture.popup->hide(false);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    Settings::setPreviewImagesOnHover(true);
}

void BM_Type_CharacterToRepaint(benchmark::State &state)
{
    typeToRepaint(state, false);
}
BENCHMARK(BM_Type_CharacterToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Type_CharacterToRepaint_PreviewOn(benchmark::State &state)
{
    typeToRepaint(state, true);
}
BENCHMARK(BM_Type_CharacterToRepaint_PreviewOn)->Unit(benchmark::kMillisecond)->UseRealTime();

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 44));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(30, 30, 34));
    p.setColor(QPalette::AlternateBase, QColor(46, 46, 50));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(52, 52, 56));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::Highlight, QColor(10, 100, 215));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 156));
    return p;
}

QByteArray photoPNG(int width, int height, int hue)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 150));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 230));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(width * 2 / 3, height / 3), height / 6, height / 6);
    painter.setBrush(QColor::fromHsv((hue + 90) % 360, 150, 110));
    painter.drawRect(0, height * 2 / 3, width, height / 3);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The popup and, when shown, the preview, composed on one canvas as they stand on screen.
QImage frame(Popup &fixture)
{
    QCoreApplication::processEvents();
    QWidget *panel = fixture.panel();
    QRect area = panel->geometry();
    QWidget *preview = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != panel && widget->isVisible() && widget->windowFlags().testFlag(Qt::ToolTip))
            preview = widget;
    if (preview)
        area = area.united(preview->geometry());
    area.adjust(-16, -16, 16, 16);
    QImage canvas(area.size(), QImage::Format_RGB32);
    canvas.fill(QColor(120, 130, 150));
    QPainter painter(&canvas);
    painter.drawPixmap(panel->geometry().topLeft() - area.topLeft(), panel->grab());
    if (preview)
        painter.drawPixmap(preview->geometry().topLeft() - area.topLeft(), preview->grab());
    return canvas;
}

void waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 200 && !condition(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

int screenshots(const QString &directory)
{
    QDir().mkpath(directory);
    const QString home = QDir::homePath();
    QTemporaryDir files;
    const QString shot = files.filePath(QStringLiteral("holiday.png"));
    {
        QFile out(shot);
        out.open(QIODevice::WriteOnly);
        out.write(photoPNG(1600, 1000, 200));
    }
    QList<ClipContent> contents = {
        ClipContent::text(QStringLiteral("git rebase --onto main feature/popup-rows")),
        ClipContent::image(photoPNG(1920, 1080, 30), QStringLiteral("Image 1920×1080")),
        ClipContent::text(QStringLiteral("Meeting moved to Thursday at 14:30, room Aurora")),
        ClipContent::file({shot}),
        ClipContent::text(QStringLiteral("https://doc.qt.io/qt-6/qabstractitemview.html")),
        ClipContent::image(photoPNG(800, 1200, 280), QStringLiteral("Image 800×1200")),
        ClipContent::file({home + QStringLiteral("/Documents/report.pdf"),
                           home + QStringLiteral("/Documents/figures.xlsx")}),
        ClipContent::text(
            QStringLiteral("SELECT name, size FROM entries WHERE pinned = 1 ORDER BY pinned_at;")),
        ClipContent::text(QStringLiteral("Thanks, that works for me!")),
        ClipContent::text(QStringLiteral("ssh deploy@staging.example.org")),
        ClipContent::text(QStringLiteral("Dear Alex, please find the signed contract attached.")),
    };
    Popup fixture(contents);
    // Pin two entries: the SSH line and the letter.
    for (const ClipItem &item : QList<ClipItem>(fixture.store->items()))
        if (item.text.startsWith(QStringLiteral("ssh")) ||
            item.text.startsWith(QStringLiteral("Dear")))
            fixture.store->togglePin(item.id, QDateTime::currentDateTimeUtc());

    struct Theme
    {
        const char *suffix;
        QPalette palette;
    };
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const Theme themes[] = {{"", QApplication::style()->standardPalette()},
                            {"-dark", darkPalette()}};
    for (const Theme &theme : themes) {
        QApplication::setPalette(theme.palette);
        auto save = [&](const QImage &image, const char *name) {
            const QString path = QDir(directory).filePath(QString::fromUtf8(name) +
                                                          QString::fromUtf8(theme.suffix) + ".png");
            image.save(path);
            std::printf("%s\n", qPrintable(path));
        };
        Settings::setPreviewImagesOnHover(false);
        fixture.popup->show();
        save(frame(fixture), "popup");

        sendKey(fixture.search(), Qt::Key_T, QStringLiteral("t"));
        sendKey(fixture.search(), Qt::Key_H, QStringLiteral("h"));
        save(frame(fixture), "popup-search");
        fixture.popup->hide(false);

        Settings::setPreviewImagesOnHover(true);
        fixture.popup->show();
        sendKey(fixture.search(), Qt::Key_Down, QString());
        sendKey(fixture.search(), Qt::Key_Up, QString());
        sendKey(fixture.search(), Qt::Key_Down, QString()); // the landscape photo
        waitFor([] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowFlags().testFlag(Qt::ToolTip))
                    return true;
            return false;
        });
        save(frame(fixture), "popup-preview");
        fixture.popup->hide(false);

        PreferencesWindowController *preferences = fixture.app->preferences();
        preferences->show();
        QCoreApplication::processEvents();
        save(preferences->window()->grab().toImage(), "preferences");
        preferences->window()->hide();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Thumbnail files go to a scratch folder, not the user's cache.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    Settings::registerDefaults();
    const QStringList arguments = app.arguments();
    if (const qsizetype i = arguments.indexOf(QStringLiteral("--screenshots"));
        i >= 0 && i + 1 < arguments.size())
        return screenshots(arguments.at(i + 1));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QThreadPool::globalInstance()->waitForDone();
    generatedFixture.reset();
    screenshotFixture.reset();
    return 0;
}
