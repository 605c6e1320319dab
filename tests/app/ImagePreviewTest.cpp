/*
 * Checks the image preview beside the popup on two levels: the panel alone, given images and
 * rectangles, and the popup that loads, caches and drops previews as the selection moves. The
 * popup tests use Access to select rows and to see the wanted entry, the cache and the loads under
 * way. Loading takes time and a closed panel opens only after a delay, so the tests wait for
 * visibility with a time limit. Hiding the panel or the popup cancels a scheduled opening.
 */
#include "PopupTestSupport.h"

#include "FileLoads.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PopupTestSupport::PopupFixture;

// Sets only the image and leaves the other fields at their defaults. A size of 0 × 0 gives a null
// QImage, which the empty case below relies on.
PreviewImage plainImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    PreviewImage preview;
    preview.image = image;
    return preview;
}

// y-up rectangles: a large screen, a popup near its left edge, a row inside the popup.
const PreviewLayout::Rect screen{0, 0, 2560, 1400};
// With y pointing up, y is the bottom edge: the popup reaches from 800 to 1380, and the anchor row
// from 1200 to 1256 lies inside it.
const PreviewLayout::Rect popup{100, 800, 420, 580};
const PreviewLayout::Rect anchor{100, 1200, 420, 56};

TEST(ImagePreviewPanelTest, WaitsBeforeOpeningThenUpdatesAtOnce)
{
    ImagePreviewPanel panel;
    const QUuid first = QUuid::createUuid();
    panel.show(plainImage(100, 50), "first", first, anchor, popup, screen);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.isScheduled());

    // A second request during the delay replaces the first one.
    const QUuid second = QUuid::createUuid();
    // The keys differ, so shownKey tells which of the two requests was opened.
    panel.show(plainImage(100, 50), "second", second, anchor, popup, screen);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000));
    EXPECT_EQ(panel.shownKey(), second);
    EXPECT_EQ(panel.caption(), "second");

    const QUuid third = QUuid::createUuid();
    // The panel is already open, so the new content replaces the old at once and nothing is
    // scheduled.
    panel.show(plainImage(100, 50), "third", third, anchor, popup, screen);
    EXPECT_FALSE(panel.isScheduled());
    EXPECT_EQ(panel.shownKey(), third);

    panel.hide();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.shownKey(), std::nullopt);
    // Hiding closed the panel, so this request has to wait for the delay again and can still be
    // cancelled.
    panel.show(plainImage(100, 50), "fourth", QUuid::createUuid(), anchor, popup, screen);
    panel.hide(); // cancels the scheduled show
    EXPECT_FALSE(panel.isScheduled());
}

TEST(ImagePreviewPanelTest, SizesAndPlacement)
{
    struct
    {
        const char *name;
        QSize image;
        PreviewLayout::Rect popup;
        PreviewLayout::Rect screen;
        // The image size after scaling. 100 × 50 grows 1.75 times to 175 × 87.5, rounded to 88;
        // 4000 × 3000 is limited by the width of 525, which gives a height of 393.75, rounded to
        // 394.
        QSize expected;
    } cases[] = {
        {"small image enlarged", {100, 50}, popup, screen, {175, 88}},
        // 1000 available on the right, a visible area 900 high: fitted into 525 × 575.
        {"photo fitted", {4000, 3000}, {0, 100, 420, 600}, {0, 0, 1436, 900}, {525, 394}},
    };
    for (const auto &c : cases) {
        ImagePreviewPanel panel;
        // The row's top lies 32 below the popup's top: for the popup ending at 1380 the row starts
        // at 1320 and ends at 1348.
        const PreviewLayout::Rect row{c.popup.x, c.popup.maxY() - 60, 420, 28};
        panel.show(plainImage(c.image.width(), c.image.height()), "caption", QUuid::createUuid(),
                   row, c.popup, c.screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000)) << c.name;
        EXPECT_EQ(panel.imageSize(), c.expected) << c.name;
        const QRect frame = panel.window()->geometry();
        // The window is 20 wider and 41 higher than the image, so 175 × 88 needs 195 × 129.
        EXPECT_EQ(frame.size(), c.expected + QSize(20, 7 + 14 + 20)) << c.name;
        // Right of the popup, its top level with the row's top.
        EXPECT_EQ(frame.left(), int(c.popup.maxX() + 8)) << c.name;
        // Layout rectangles count y upwards and Qt counts it downwards, so a row top of 1348
        // becomes a window top of -1348.
        EXPECT_EQ(frame.top(), int(-row.maxY())) << c.name;
    }
    ImagePreviewPanel panel;
    panel.show(plainImage(0, 0), "empty", QUuid::createUuid(), anchor, popup, screen);
    // Twice the opening delay, so a wrongly scheduled panel would have appeared by now.
    QTest::qWait(ImagePreviewPanel::openDelayMs * 2);
    EXPECT_FALSE(panel.isVisible());
}

// The image stands centred above its caption, also when a long caption widens the panel.
TEST(ImagePreviewPanelTest, ImageIsCentred)
{
    const struct
    {
        const char *name;
        QString caption;
        // Whether the caption must make the window wider than the image and its margins, that is,
        // wider than 195.
        bool widened;
    } cases[] = {
        {"short caption", QStringLiteral("Image 100×50"), false},
        {"wide caption", QStringLiteral("a long caption that is wider than the image ").repeated(2),
         true},
    };
    for (const auto &c : cases) {
        ImagePreviewPanel panel;
        panel.show(plainImage(100, 50), c.caption, QUuid::createUuid(), anchor, popup, screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000)) << c.name;
        const QRect image = panel.imageGeometry();
        const int width = panel.window()->width();
        EXPECT_EQ(image.size(), QSize(175, 88)) << c.name;
        EXPECT_EQ(width > 175 + 20, c.widened) << c.name;
        EXPECT_EQ(image.top(), 10) << c.name;
        // QRect::right() is the last pixel inside, hence the extra 1: in a window 195 wide, an
        // image from 10 to 184 leaves 10 on both sides. An odd remainder may put one more pixel on
        // one side.
        EXPECT_LE(std::abs(image.left() - (width - 1 - image.right())), 1) << c.name;
    }
}

class ImagePreviewTest : public PopupFixture
{
protected:
    // Selects a history row and then has the popup act on it. updatePreview sets the token to the
    // wanted entry, or clears it for a row without an image, and starts or ends the preview
    // accordingly.
    void selectRow(int row)
    {
        Access::select(*m_popup, Pane::history, row);
        Access::updatePreview(*m_popup);
    }
    ImagePreviewPanel &preview() { return Access::preview(*m_popup); }
};

TEST_F(ImagePreviewTest, FollowsTheSelection)
{
    // Added before the image, so the newer image is row 0 and this text is row 1.
    addText("text");
    const ClipItem image = addImage(640, 480);
    m_popup->show(); // selects the image row and starts loading it
    // The token names the wanted entry as soon as it is selected, before its image has been
    // loaded.
    EXPECT_EQ(Access::previewToken(*m_popup), image.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview().isVisible(); }, 5000));
    EXPECT_EQ(preview().shownKey(), image.id);
    EXPECT_EQ(preview().caption(), QStringLiteral("Image 640×480  ·  %1  ·  Editor")
                                       .arg(ClipItem::formatBytes(image.byteSize)));
    EXPECT_EQ(Access::previewCacheSize(*m_popup), 1);

    selectRow(1); // the text row
    EXPECT_FALSE(preview().isVisible());
    EXPECT_EQ(Access::previewToken(*m_popup), std::nullopt);

    selectRow(0); // cached: scheduled at once, shown after the delay
    EXPECT_TRUE(preview().isScheduled());
    m_popup->hide(false);
    EXPECT_FALSE(preview().isScheduled());
    // Closing the popup empties the cache, so the next opening has to load the image again.
    EXPECT_EQ(Access::previewCacheSize(*m_popup), 0);
}

TEST_F(ImagePreviewTest, AnEntryIsLoadedOnceWhileItsLoadIsUnderWay)
{
    addText("text");
    const ClipItem image = addImage(640, 480);
    m_popup->show(); // starts loading the image row
    // The selection leaves the image and returns three times before the test waits for anything,
    // so the entry is still marked as loading each time it is asked for.
    for (int i = 0; i < 3; ++i) {
        selectRow(1);
        selectRow(0);
    }
    EXPECT_EQ(Access::previewsLoading(*m_popup), QSet<QUuid>{image.id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview().isVisible(); }, 5000));
    EXPECT_EQ(preview().shownKey(), image.id);
    // The mark has to go once the load ends, or the entry would go on counting as under way.
    EXPECT_TRUE(Access::previewsLoading(*m_popup).isEmpty());
}

TEST_F(ImagePreviewTest, SwitchedOffShowsNothing)
{
    addImage(64, 64);
    // Set before show(), which selects the image row and would otherwise start the load at once.
    Settings::setPreviewImagesOnHover(false);
    m_popup->show();
    EXPECT_EQ(Access::previewToken(*m_popup), std::nullopt);
    EXPECT_FALSE(preview().isScheduled());
}

TEST_F(ImagePreviewTest, StaleLoadsAreDropped)
{
    const ClipItem first = addImage(64, 64);
    const ClipItem second = addImage(32, 32);
    // Keeps show() from loading the top row, so the first image is the only one asked for when
    // previews are switched on again.
    Settings::setPreviewImagesOnHover(false);
    m_popup->show();
    Settings::setPreviewImagesOnHover(true);
    selectRow(1); // asks for the first image
    ASSERT_EQ(Access::previewToken(*m_popup), first.id);
    struct
    {
        const char *name;
        ClipItem item;
        PreviewImage image;
        bool visible;
        // Whether the result must be cached and also scheduled or shown; a stale one must do
        // neither.
        bool taken;
    } cases[] = {
        {"another entry's image", second, plainImage(32, 32), true, false},
        {"no image", first, PreviewImage{}, true, false},
        {"the popup closed meanwhile", first, plainImage(64, 64), false, false},
        {"still wanted", first, plainImage(64, 64), true, true},
    };
    for (const auto &c : cases) {
        if (!c.visible)
            m_popup->hide(false);
        else if (!m_popup->isVisible()) {
            // The case before closed the popup, which also dropped the selection's preview.
            // Reopening starts at the top row, so the first image has to be selected again to be
            // the wanted one.
            m_popup->show();
            selectRow(1);
        }
        // Counted after the hiding or reopening above, because hiding empties the cache.
        const qsizetype before = Access::previewCacheSize(*m_popup);
        Access::previewLoaded(*m_popup, c.item, c.image);
        EXPECT_EQ(Access::previewCacheSize(*m_popup) > before, c.taken) << c.name;
        EXPECT_EQ(preview().isScheduled() || preview().isVisible(), c.taken) << c.name;
    }
}

TEST_F(ImagePreviewTest, CacheIsBounded)
{
    // Thirteen small images are all kept. The fourteenth drops them together instead of pushing
    // out a single one, so the count falls from 13 to 1.
    for (int i = 0; i < 13; ++i)
        Access::cachePreview(*m_popup, plainImage(8, 8), QUuid::createUuid());
    EXPECT_EQ(Access::previewCacheSize(*m_popup), 13);
    Access::cachePreview(*m_popup, plainImage(8, 8), QUuid::createUuid());
    EXPECT_EQ(Access::previewCacheSize(*m_popup), 1);
}

TEST_F(ImagePreviewTest, FileCaption)
{
    const QString path = m_data.filePath("shot.PNG");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PopupTestSupport::pngBytes(300, 200));
    file.close();
    // The entry names two files and the image is the second, so the preview has to look past the
    // text file. The capital extension must count as an image too.
    const ClipItem item = *m_store->add(ClipContent::file({m_data.filePath("notes.txt"), path}),
                                        QStringLiteral("Files"), at(1));
    ASSERT_TRUE(item.hasVisualPreview());
    // The file's own size, not the loaded image's (a thumbnail for a large file).
    PreviewImage loaded = Access::loadPreviewImage(path);
    ASSERT_FALSE(loaded.image.isNull());
    // Only the pixels are swapped for a smaller image; the rest of the loaded data stays, and the
    // caption must still say 300×200.
    loaded.image = plainImage(150, 100).image;
    const QString caption = Access::caption(*m_popup, item, loaded);
    EXPECT_EQ(caption, QStringLiteral("shot.PNG  ·  300×200  ·  %1  ·  Files")
                           .arg(ClipItem::formatBytes(QFileInfo(path).size())));
    // A text entry has no caption, even when an image is passed along with it.
    EXPECT_EQ(Access::caption(*m_popup, addText("t"), plainImage(1, 1)), QString());
}

// A file entry may name a FIFO (or a file on a mount that stopped answering): loading its preview
// must never hold up later previews, nor the shared pool that quitting waits for.
TEST_F(ImagePreviewTest, AFifoNamedByAFileEntryHoldsNothingUp)
{
    // As many as the shared pool has threads: each one blocked there would take one.
    const int fifoCount = std::max(2, QThreadPool::globalInstance()->maxThreadCount());
    QStringList fifos;
    for (int i = 0; i < fifoCount; ++i) {
        fifos.append(m_data.filePath(QStringLiteral("pipe%1.png").arg(i)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifos.last()).constData(), 0600), 0);
    }
    const QString shot = m_data.filePath("shot.png");
    QFile file(shot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PopupTestSupport::pngBytes(300, 200));
    file.close();

    // Added first, with the lowest clock value, so every FIFO entry lands above it: with 8 FIFOs
    // they fill rows 0 to 7 and this file is row 8.
    const ClipItem normal =
        *m_store->add(ClipContent::file({shot}), QStringLiteral("Files"), at(++m_clock));
    for (const QString &fifo : fifos)
        m_store->add(ClipContent::file({fifo}), QStringLiteral("Files"), at(++m_clock));
    m_popup->show();
    // Visits each FIFO row so that its preview is asked for before the regular file's.
    for (int row = 0; row < fifoCount; ++row)
        selectRow(row);
    selectRow(fifoCount); // the regular file, below the FIFOs
    ASSERT_EQ(Access::previewToken(*m_popup), normal.id);
    // The three outcomes are stored and checked only after the FIFOs have been released below; a
    // fatal check in between would leave a blocked reader waiting.
    const bool shown = QTest::qWaitFor([&] { return preview().isVisible(); }, 5000);
    const bool sharedPoolFree = QThreadPool::globalInstance()->waitForDone(5000);
    const bool ownPoolFree = FileLoads::pool()->waitForDone(5000);

    // A reader still waiting on a FIFO gets its end of file and lets the test end.
    for (const QString &fifo : fifos) {
        // Without O_NONBLOCK this open would itself wait for a reader. With it, a FIFO nobody is
        // reading makes the open fail at once, and a waiting reader is woken and sees end of file
        // on the close.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(preview().shownKey(), normal.id);
    EXPECT_TRUE(sharedPoolFree) << "quitting would wait for a FIFO";
    EXPECT_TRUE(ownPoolFree) << "a FIFO was opened for reading";
    // This runs on the test's own thread, so the loader must return a null image without waiting
    // for a writer.
    for (const QString &fifo : fifos)
        EXPECT_TRUE(Access::loadPreviewImage(fifo).image.isNull());
}

} // namespace
