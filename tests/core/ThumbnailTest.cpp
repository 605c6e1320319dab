/*
 * Checks thumbnails from the PNG scaler up to the folder that keeps them and the history that
 * deletes them. Pictures come mainly from pattern, are encoded as PNG and go through the code
 * under test; sizes, pixels, file modes or the presence of files are then compared with what is
 * expected. Each test works on its own data, so their order does not matter. The last one puts
 * FIFOs where pictures belong and runs each reader on another thread, so a blocked reader shows up
 * as a timeout.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClipboardImage.h"
#include "HistoryStore.h"
#include "PngThumbnail.h"
#include "ThumbnailFiles.h"

namespace {

// The pixel limit for cases that are not about the limit. The largest picture drawn here has 1120
// x 560 = 627,200 pixels, far below it.
constexpr qint64 bound = 100'000'000;

// Something with detail in every direction and a transparent corner.
QImage pattern(int width, int height, QImage::Format format)
{
    // Drawn in ARGB32 and converted at the end, because QPainter cannot paint on an indexed image.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(0.5, Qt::green);
    gradient.setColorAt(1, Qt::blue);
    // Gradient and rectangle both end at three quarters of the height, so the rows below stay
    // transparent: at 1120 x 560 these are rows 420 to 559.
    painter.fillRect(QRect(0, 0, width, height * 3 / 4), gradient);
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(255, 255, 0, 128));
    painter.end();
    // Dithering would make neighbouring pixels differ widely; the comparison wants smooth areas.
    return image.convertToFormat(format, Qt::ThresholdDither | Qt::AvoidDither);
}

QString writePng(const QTemporaryDir &temp, const QString &name, const QImage &image)
{
    QString path = temp.filePath(name);
    QImageWriter writer(path, "PNG");
    // EXPECT and not ASSERT, which gtest allows only in functions returning void. After a failed
    // write the path is still returned.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

// Gives the permission bits without the file type, or -1 when stat fails, so a missing file cannot
// match an expected mode.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The mean difference of the channels, premultiplied, between two images of one size.
double meanDifference(const QImage &a, const QImage &b)
{
    // Premultiplying makes the colour of fully transparent pixels zero, so an invisible difference
    // does not count. The loops run over the size of a, so b must not be smaller.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    // Averages over four channels per pixel: in a 2 x 1 image where one red value differs by 8,
    // the result is 8 / (4 * 2) = 1.
    return sum / (4.0 * x.width() * x.height());
}

// The largest difference of any channel, premultiplied, between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Unlike the mean, this is not diluted by the image's size: a single wrong pixel is enough to
    // raise it.
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

// Each case goes through a real PNG file with a longest side of 280 asked for. 900 x 300 becomes
// 280 x 93, as 300 * 280 / 900 is 93.3; 200 x 100 is not enlarged; 3000 x 1 keeps one row although
// its scaled height is below a half.
TEST(PngThumbnailTest, ScalesRowByRowLikeAWholeImageScaleForEveryColourType)
{
    QTemporaryDir temp;
    struct Case
    {
        // Names the PNG file and also labels the case in failure messages, so it has to be unique.
        const char *name;
        QImage::Format format;
        QSize size;
        QSize expected;
    };
    const Case cases[] = {
        {"rgba", QImage::Format_ARGB32, {1120, 560}, {280, 140}},
        {"rgb", QImage::Format_RGB32, {560, 1120}, {140, 280}},
        {"grey", QImage::Format_Grayscale8, {900, 300}, {280, 93}},
        {"grey16", QImage::Format_Grayscale16, {600, 600}, {280, 280}},
        {"rgba64", QImage::Format_RGBA64, {840, 420}, {280, 140}},
        {"palette", QImage::Format_Indexed8, {700, 350}, {280, 140}},
        {"small", QImage::Format_ARGB32, {200, 100}, {200, 100}},
        {"one row", QImage::Format_RGB32, {3000, 1}, {280, 1}},
    };
    for (const Case &c : cases) {
        const QImage source = pattern(c.size.width(), c.size.height(), c.format);
        const QString path = writePng(temp, QString::fromLatin1(c.name) + u".png"_qs, source);
        const PngThumbnail::Result made = PngThumbnail::make(path, 280, bound);
        ASSERT_EQ(made.status, PngThumbnail::Status::made) << c.name;
        EXPECT_EQ(made.image.size(), c.expected) << c.name;
        // Area averaging against Qt's smooth scaling of the whole decoded image: the same picture,
        // apart from where a hard edge falls a pixel apart.
        const QImage whole =
            QImage(path).scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The reference was scaled to exactly the expected size, so pixels pair up one to one. The
        // limit is 3 of 255 levels on average.
        EXPECT_LE(meanDifference(made.image, whole), 3.0) << c.name;
    }
}

TEST(PngThumbnailTest, RefusesWhatItCannotOrMustNotRead)
{
    QTemporaryDir temp;
    const QString path = writePng(temp, u"a.png"_qs, pattern(400, 300, QImage::Format_RGB32));
    // One less than the picture's 120,000 pixels, so the limit alone makes this valid file fail.
    EXPECT_EQ(PngThumbnail::make(path, 280, 400 * 300 - 1).status, PngThumbnail::Status::failed)
        << "more pixels than allowed";
    EXPECT_EQ(PngThumbnail::make(path, 0, bound).status, PngThumbnail::Status::failed);
    EXPECT_EQ(PngThumbnail::make(temp.filePath(u"missing.png"_qs), 280, bound).status,
              PngThumbnail::Status::failed);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString truncated = temp.filePath(u"truncated.png"_qs);
    QFile out(truncated);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The first half keeps the PNG signature and header; what is missing is the rest of the image
    // data and the end of the file.
    out.write(bytes.left(bytes.size() / 2));
    // Closing flushes the buffered bytes, so the reader below sees the whole half.
    out.close();
    EXPECT_EQ(PngThumbnail::make(truncated, 280, bound).status, PngThumbnail::Status::failed);
}

TEST(PngThumbnailTest, InterlacedFilesAreLeftToTheWholeImageDecoder)
{
    // Qt writes no Adam7 files; this 64 x 48 one was written by hand.
    const QString path = QStringLiteral(TANDREL_TEST_DATA "/thumbnails/interlaced-64x48.png");
    // The status differs from failed: the file is valid, only unsuited to reading row by row.
    // makeThumbnail must still deliver it, scaled by a half from 64 x 48 to 32 x 24.
    EXPECT_EQ(PngThumbnail::make(path, 280, bound).status, PngThumbnail::Status::notStreamable);
    const std::optional<QImage> thumbnail = ClipboardImage::makeThumbnail(path, 32);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(32, 24));
}

TEST(ThumbnailFilesTest, MakesKeepsReadsAndRemovesOwnerOnlyFiles)
{
    QTemporaryDir temp;
    // None of these nested folders exists yet, so make has to create the parents too, and their
    // modes are checked below.
    const QString folder = temp.filePath(u"cache/Tandrel/thumbnails"_qs);
    const ThumbnailFiles files(folder);
    const QString image = writePng(temp, u"IMAGE.png"_qs, pattern(1120, 280, QImage::Format_RGB32));

    EXPECT_FALSE(files.read(u"IMAGE.png"_qs));
    const std::optional<QImage> made = files.make(image, u"IMAGE.png"_qs);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), QSize(280, 70));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(temp.filePath(u"cache/Tandrel"_qs)), 0700);
    EXPECT_EQ(modeOf(files.pathFor(u"IMAGE.png"_qs)), 0600);
    const std::optional<QImage> read = files.read(u"IMAGE.png"_qs);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(280, 70));
    // One level per channel is allowed for rounding on the way through the file.
    EXPECT_LE(largestDifference(*read, *made), 1);

    // A name that would lead out of the folder gets an empty path.
    EXPECT_TRUE(files.pathFor(u"../IMAGE.png"_qs).isEmpty());
    EXPECT_TRUE(files.pathFor(u".."_qs).isEmpty());
    files.remove(u"IMAGE.png"_qs);
    EXPECT_FALSE(QFileInfo::exists(files.pathFor(u"IMAGE.png"_qs)));

    // Made for an entry that went while it was being made: nothing is left behind.
    const QString gone = temp.filePath(u"GONE.png"_qs);
    EXPECT_FALSE(files.make(gone, u"GONE.png"_qs));
    EXPECT_FALSE(QFileInfo::exists(files.pathFor(u"GONE.png"_qs)));
}

// The store is built with a limit of 2. Entries 1 and 2 are added and 1 is removed; adding 3 and 4
// then makes three, so 2, the oldest, has to go along with its thumbnail.
TEST(ThumbnailFilesTest, AThumbnailGoesWithItsEntry)
{
    QTemporaryDir temp;
    HistoryStore store(temp.filePath(u"data"_qs), 2);
    const ThumbnailFiles files(temp.filePath(u"thumbnails"_qs));
    store.setThumbnails(files);
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pattern(600, 300, QImage::Format_RGB32).save(&buffer, "PNG");

    const auto addImage = [&](int n) {
        // The n zero bytes after the end of the PNG give each entry different content while the
        // picture stays readable. The times rise with n, which settles which entry is oldest.
        ClipItem item =
            *store.add(ClipContent::image(png + QByteArray(n, '\0'), u"Image 600\u00d7300"_qs),
                       std::nullopt, t0.addSecs(n));
        // The test makes the thumbnail itself, under the entry's image filename, which is the name
        // the store must use to delete it.
        EXPECT_TRUE(files.make(*store.imageURL(item), *item.imageFilename));
        return item;
    };
    const ClipItem first = addImage(1), second = addImage(2);
    const QString firstThumb = files.pathFor(*first.imageFilename);
    const QString secondThumb = files.pathFor(*second.imageFilename);
    // Without this check, the one after the removal would also pass if the thumbnail had never
    // been there.
    ASSERT_TRUE(QFileInfo::exists(firstThumb));
    store.remove(first.id);
    EXPECT_FALSE(QFileInfo::exists(firstThumb)) << "deleted with its entry";
    addImage(3);
    addImage(4);
    EXPECT_FALSE(QFileInfo::exists(secondThumb)) << "trimmed with its entry";
    store.clearAll();
    EXPECT_TRUE(QDir(files.directory()).entryList(QDir::Files).isEmpty());
}

// A FIFO where an image file is expected (a file entry may name one) reads as no image at once:
// opening it for reading would wait for a writer.
TEST(ImageFilesTest, AFifoIsNoImageAndIsNeverWaitedFor)
{
    QTemporaryDir temp;
    ThumbnailFiles files(temp.filePath(QStringLiteral("thumbnails")));
    // mkfifo does not create parent folders, and no make call has created this one.
    QDir().mkpath(files.directory());
    const QString fifo = temp.filePath(QStringLiteral("pipe.png"));
    // The same name inside the thumbnail folder, so that read meets a FIFO as well.
    const QString keptFifo = files.pathFor(QStringLiteral("pipe.png"));
    for (const QString &path : {fifo, keptFifo})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const struct
    {
        const char *name;
        std::function<bool()> readsSomething;
    } cases[] = {
        {"pixel size", [&] { return ClipboardImage::pixelSizeAt(fifo).has_value(); }},
        {"animation", [&] { return ClipboardImage::isAnimated(fifo); }},
        {"thumbnail", [&] { return ClipboardImage::makeThumbnail(fifo, 100).has_value(); }},
        {"row by row",
         [&] { return PngThumbnail::make(fifo, 100, bound).status == PngThumbnail::Status::made; }},
        {"kept thumbnail", [&] { return files.read(QStringLiteral("pipe.png")).has_value(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The future's get and its destructor both wait for the thread, so a reader that stays
        // blocked would hang the test.
        auto reading = std::async(std::launch::async, c.readsSomething);
        const bool finished =
            reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!finished) {
            // Lets a reader that waits on a FIFO end, so the test can.
            for (const QString &path : {fifo, keptFifo}) {
                // Opening for writing without blocking fails at once if nobody reads the FIFO. If
                // a reader is waiting in open, this releases it, and the close then gives it an
                // end of file.
                const int writer =
                    ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        }
        EXPECT_TRUE(finished);
        EXPECT_FALSE(reading.get());
    }
}
