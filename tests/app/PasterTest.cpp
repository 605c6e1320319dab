/*
 * Checks what pasting a history item puts on the clipboard and which keystroke follows, using
 * fakes for the pasteboard, the window list and the key sender, and a real HistoryStore in a
 * temporary folder. The fixture joins one watcher and one paster to the same fake pasteboard, so a
 * test can paste, call check() and see whether the program's own write was captured as a user
 * copy. Setup turns direct pasting off, and tests that want the keystroke turn it on before
 * paste(). The key is sent later from the event loop, so those tests pump events before reading
 * keySender.
 */
#include "recorder/Paster.h"
#include "HistoryStore.h"
#include "fake/FakeKeySender.h"
#include "fake/FakePasteboard.h"
#include "fake/FakeWorkspace.h"
#include "recorder/ClipboardWatcher.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

// The unequal sides let a size check notice swapped width and height, and PNG is lossless, so the
// flat colour can be compared exactly after a further conversion.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One name fills all three text fields, so two calls with the same id and name give equal values,
// which the expected lists in the table depend on.
AppWindow window(quint32 id, const char *name)
{
    return AppWindow{id, QString::fromUtf8(name), QString::fromUtf8(name), QString::fromUtf8(name)};
}

// Builds an item that was never added to the store. That is enough for text and file items, whose
// content is in the text field; image tests go through store->add() because the bytes are kept
// there.
ClipItem entry(ClipKind kind, const QString &text)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.text = text;
    return item;
}

// Member order matters: watcher and paster are initialised with the fakes, so the fakes must be
// declared first, and C++ then destroys them last. The capture callback holds this, so it is valid
// only as long as the fixture.
class PasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        // Sends user settings to the temporary folder. It must precede the Settings calls, because
        // QSettings objects that already exist keep their old path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        Settings::registerDefaults();
        Settings::setPasteDirectly(false);
        store = std::make_unique<HistoryStore>(m_dir.filePath(QStringLiteral("data")), 50);
        watcher.setOnCapture([this](const ClipContent &content, const std::optional<QString> &) {
            captures.append(content);
        });
    }

    // Runs before the members are destroyed. Its condition never holds, so the wait is not cut
    // short.
    void TearDown() override
    {
        // A keystroke still scheduled must not outlive the fakes it points at.
        processEventsUntil([] { return false; }, 200);
    }

    QTemporaryDir m_dir;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeKeySender keySender;
    ClipboardWatcher watcher{pasteboard, workspace};
    Paster paster{watcher, pasteboard, workspace, keySender};
    std::unique_ptr<HistoryStore> store;
    QList<ClipContent> captures;
};

// The leading spaces and the final newline must reach the clipboard untrimmed.
TEST_F(PasterTest, TextIsWrittenAsPlainTextAndItsChangeIsNotCaptured)
{
    paster.paste(entry(ClipKind::text, QStringLiteral("  hello\n")), *store, std::nullopt);

    ASSERT_NE(pasteboard.writtenData(), nullptr);
    EXPECT_TRUE(pasteboard.writtenData()->hasFormat(QStringLiteral("text/plain")));
    EXPECT_EQ(pasteboard.writtenData()->text(), QStringLiteral("  hello\n"));
    watcher.check();
    EXPECT_TRUE(captures.isEmpty());
    // With direct pasting off, the key sender is not even asked whether it may send keys.
    EXPECT_EQ(keySender.trustQueries(), 0);
    EXPECT_TRUE(keySender.pastes().isEmpty());

    // The watcher ignores just the paste's own change: a copy made afterwards by another program
    // is captured as usual.
    pasteboard.setContent({{QStringLiteral("UTF8_STRING"), "the user's next copy"}});
    watcher.check();
    EXPECT_EQ(captures.size(), 1);
}

TEST_F(PasterTest, ImageOffersStoredPngAndTiff)
{
    const QByteArray png = pngBytes();
    const ClipItem item = *store->add(ClipContent::image(png, QStringLiteral("Image")),
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    paster.paste(item, *store, std::nullopt);

    QMimeData *written = pasteboard.writtenData();
    ASSERT_NE(written, nullptr);
    // The list is compared in order, PNG first. The PNG must be the stored bytes unchanged, while
    // the TIFF is decoded and judged by its size and one pixel.
    EXPECT_EQ(written->formats(),
              (QStringList{QStringLiteral("image/png"), QStringLiteral("image/tiff")}));
    EXPECT_EQ(written->data(QStringLiteral("image/png")), png);
    const QImage tiff = QImage::fromData(written->data(QStringLiteral("image/tiff")), "TIFF");
    EXPECT_EQ(tiff.size(), QSize(4, 3));
    EXPECT_EQ(tiff.pixelColor(0, 0), QColor(Qt::magenta));
}

TEST_F(PasterTest, TiffWorksForImagesPastQtsDefaultAllocationLimit)
{
    // 6000 x 6000 at 4 bytes a pixel is 144 MB decoded, past Qt's 128 MB default.
    QImage image(6000, 6000, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "PNG").write(image));
    // Frees the large decoded image before paste() has to decode the PNG again.
    image = QImage();
    const ClipItem item = *store->add(ClipContent::image(png, QStringLiteral("Image")),
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    paster.paste(item, *store, std::nullopt);

    QMimeData *written = pasteboard.writtenData();
    ASSERT_NE(written, nullptr);
    QBuffer tiff;
    tiff.setData(written->data(QStringLiteral("image/tiff")));
    tiff.open(QIODevice::ReadOnly);
    // Asks the reader for the size alone, so the test need not decode the full image and meet the
    // allocation limit itself.
    EXPECT_EQ(QImageReader(&tiff, "TIFF").size(), QSize(6000, 6000));
}

TEST_F(PasterTest, ImageWithoutStoredBytesLeavesTheClipboardEmptyAndStillPastes)
{
    Settings::setPasteDirectly(true);
    const ClipItem item = *store->add(ClipContent::image(pngBytes(), QStringLiteral("Image")),
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    // If the store gives no path, the empty name makes remove() return false and the test stops
    // here.
    ASSERT_TRUE(QFile::remove(store->imageURL(item).value_or(QString())));

    paster.paste(item, *store, std::nullopt);
    // Nothing is written, but the clipboard is cleared once, so the keystroke that follows cannot
    // insert what was there before.
    EXPECT_EQ(pasteboard.writtenData(), nullptr);
    EXPECT_EQ(pasteboard.clearCount(), 1);
    processEventsUntil([&] { return !keySender.pastes().isEmpty(); });
    EXPECT_EQ(keySender.pastes().size(), 1);
}

TEST_F(PasterTest, FilesAreWrittenAsUriListAndForFileManagers)
{
    // The text holds one path per line. The blank line and the trailing newline must not yield
    // URLs, so this input gives exactly two.
    paster.paste(entry(ClipKind::file, QStringLiteral("/tmp/a b.txt\n\n/srv/c\n")), *store,
                 std::nullopt);

    QMimeData *written = pasteboard.writtenData();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                                            QUrl::fromLocalFile(QStringLiteral("/srv/c"))}));
    // This format starts with the action, then lists percent-encoded URLs with newlines between
    // them and none at the end: "a b.txt" becomes "a%20b.txt".
    EXPECT_EQ(written->data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\nfile:///tmp/a%20b.txt\nfile:///srv/c"));
}

TEST_F(PasterTest, TwoPastesInARowLeaveOnlyTheSecondAndReleaseTheFirstProvider)
{
    const ClipItem image = *store->add(ClipContent::image(pngBytes(), QStringLiteral("Image")),
                                       std::nullopt, QDateTime::currentDateTimeUtc());
    paster.paste(image, *store, std::nullopt);
    // QPointer becomes null when its object is deleted, which shows below that the second paste
    // freed the first provider.
    QPointer<QMimeData> firstProvider = pasteboard.writtenData();
    ASSERT_FALSE(firstProvider.isNull());

    paster.paste(entry(ClipKind::text, QStringLiteral("second")), *store, std::nullopt);
    EXPECT_TRUE(firstProvider.isNull());
    ASSERT_NE(pasteboard.writtenData(), nullptr);
    EXPECT_EQ(pasteboard.writtenData()->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(pasteboard.writtenData()->text(), QStringLiteral("second"));
    // One owner change per paste, so the watcher's single skip covers each of them.
    EXPECT_EQ(pasteboard.changeCount(), 2);
    watcher.check();
    EXPECT_TRUE(captures.isEmpty());
}

struct DirectPasteCase
{
    const char *name;
    bool trusted;
    std::optional<AppWindow> frontmost;
    std::optional<AppWindow> previousApp;
    QList<AppWindow> expectedActivations;
    QList<std::optional<AppWindow>> expectedPastes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DirectPasteCase.
void PrintTo(const DirectPasteCase &c, std::ostream *os)
{
    *os << c.name;
}

class DirectPasteTest : public PasterTest, public ::testing::WithParamInterface<DirectPasteCase>
{
};

TEST_P(DirectPasteTest, ActivatesThePreviousProgramAndSendsThePasteKeyLater)
{
    const DirectPasteCase &c = GetParam();
    Settings::setPasteDirectly(true);
    keySender.setTrusted(c.trusted);
    workspace.setFrontmost(c.frontmost);

    paster.paste(entry(ClipKind::text, QStringLiteral("x")), *store, c.previousApp);
    // Activation happens inside paste() itself, so it can be checked before any events run.
    EXPECT_EQ(workspace.activated(), c.expectedActivations);
    EXPECT_TRUE(keySender.pastes()
                    .isEmpty()); // never inside paste(): the program needs time to come forward
    EXPECT_EQ(keySender.trustQueries(), 1);

    // A case that expects no key still waits up to 400 ms, to give an unwanted one time to appear.
    // The other cases stop at the first key.
    processEventsUntil([&] { return !keySender.pastes().isEmpty(); },
                       c.expectedPastes.isEmpty() ? 400 : 2000);
    EXPECT_EQ(keySender.pastes(), c.expectedPastes);
    // Without the right to send keystrokes, the paste asks for it (the desktop may ask the user).
    EXPECT_EQ(keySender.accessRequests(), c.trusted ? 0 : 1);
}

// The key goes to the previous program if there is one, otherwise to the frontmost. Activation is
// expected only when the two differ: Terminal in front with Editor before it activates Editor, but
// Editor in both places activates nothing.
INSTANTIATE_TEST_SUITE_P(Table, DirectPasteTest,
                         ::testing::Values(DirectPasteCase{"BringsBackThePreviousProgram",
                                                           true,
                                                           window(1, "Terminal"),
                                                           window(2, "Editor"),
                                                           {window(2, "Editor")},
                                                           {window(2, "Editor")}},
                                           DirectPasteCase{"PreviousProgramAlreadyInFront",
                                                           true,
                                                           window(2, "Editor"),
                                                           window(2, "Editor"),
                                                           {},
                                                           {window(2, "Editor")}},
                                           DirectPasteCase{
                                               "NoPreviousProgramPastesIntoTheFrontmost",
                                               true,
                                               window(3, "Browser"),
                                               std::nullopt,
                                               {},
                                               {window(3, "Browser")}},
                                           DirectPasteCase{"NotTrustedNeitherActivatesNorPastes",
                                                           false,
                                                           window(1, "Terminal"),
                                                           window(2, "Editor"),
                                                           {},
                                                           {}}),
                         [](const ::testing::TestParamInfo<DirectPasteCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
