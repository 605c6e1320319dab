/*
 * Drives the clipboard watcher with a fake pasteboard and a fake workspace and checks what reaches
 * its capture callback. A test puts content on the pasteboard and either calls check() itself or,
 * after start(), lets the event loop do it; the callback appends to captures. When reads are
 * immediate, text, files and PNG are reported during check(), while TIFF and JPEG go through a
 * queue and need the event loop. The fake also counts reads and records the requested types, so
 * tests can show that content was left unread, which matters for passwords.
 */
#include "recorder/ClipboardWatcher.h"
#include "fake/FakePasteboard.h"
#include "fake/FakeWorkspace.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "EncodedImage.h"

#include <memory>

namespace {

// The default 2 by 3 gives width and height different values, so an image reported with its sides
// swapped would not match imageLabel or the decoded size.
QByteArray encodedImage(const char *format, int width = 2, int height = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, format);
}

const QString png = QStringLiteral("image/png");
const QString tiff = QStringLiteral("image/tiff");
const QString jpeg = QStringLiteral("image/jpeg");
const QString utf8 = QStringLiteral("UTF8_STRING");
const QString uriList = QStringLiteral("text/uri-list");
const QString hint = QStringLiteral("x-kde-passwordManagerHint");

struct Capture
{
    ClipContent content;
    std::optional<QString> sourceApp;
};

class ClipboardWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first name differs from the others by its capital, so the expected "Kate" shows
        // which field is reported.
        workspace.setFrontmost(
            AppWindow{7, QStringLiteral("Kate"), QStringLiteral("kate"), QStringLiteral("kate")});
    }

    // Not part of SetUp(), because what is on the pasteboard when the watcher is constructed
    // matters: it counts as already seen.
    void makeWatcher(bool withCallback = true)
    {
        watcher = std::make_unique<ClipboardWatcher>(pasteboard, workspace);
        if (withCallback)
            watcher->setOnCapture(
                [this](const ClipContent &content, const std::optional<QString> &sourceApp) {
                    captures.append({content, sourceApp});
                });
    }

    // Calls check() directly instead of start(), so no poll or change notice takes part and the
    // test decides when a change is seen.
    void copyAndCheck(const QMap<QString, QByteArray> &content)
    {
        pasteboard.setContent(content);
        watcher->check();
    }

    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    std::unique_ptr<ClipboardWatcher> watcher;
    QList<Capture> captures;
};

// What a change should produce; kind none means nothing is reported.
struct Expected
{
    std::optional<ClipKind> kind;
    QString text;
    QStringList paths;
    QString label;
};

// One row of the table below. neverRead lists types the watcher must not even request, whether or
// not the row offers them.
struct KindCase
{
    const char *name;
    QMap<QString, QByteArray> content;
    Expected expected;
    QStringList neverRead;
};

// GoogleTest finds this by its name and argument type, and prints the row's name on failure
// instead of a dump of its bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClipboardWatcherKindTest : public ClipboardWatcherTest,
                                 public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(ClipboardWatcherKindTest, ReportsTheFirstKindPresentAndReadsNothingBeyondIt)
{
    const KindCase &c = GetParam();
    makeWatcher();
    copyAndCheck(c.content);
    // TIFF and JPEG come back from the image queue; everything else is already reported.
    // A wrong report from the queue would arrive within this bound too.
    processEventsUntil([&] { return !captures.isEmpty(); }, c.expected.kind ? 5000 : 100);

    if (!c.expected.kind) {
        EXPECT_TRUE(captures.isEmpty());
    } else {
        ASSERT_EQ(captures.size(), 1);
        const ClipContent &got = captures.first().content;
        EXPECT_EQ(got.kind(), *c.expected.kind);
        EXPECT_EQ(got.text(), c.expected.text);
        EXPECT_EQ(got.paths(), c.expected.paths);
        EXPECT_EQ(got.label(), c.expected.label);
        if (got.kind() == ClipKind::image) {
            // Decodes instead of comparing bytes, since PNG encoders may differ. It also shows
            // that TIFF and JPEG input is handed on as PNG.
            EXPECT_EQ(QImage::fromData(got.data(), "PNG").size(), QSize(2, 3));
        }
        EXPECT_EQ(captures.first().sourceApp, QStringLiteral("Kate"));
    }
    // Checked for rejected content as well: it is not enough to fetch a marked password and then
    // drop it, its text must never be requested.
    for (const QString &type : c.neverRead)
        EXPECT_FALSE(pasteboard.requestedTypes().contains(type)) << qPrintable(type);
}

const QString imageLabel = QStringLiteral("Image 2") + QChar(0x00D7) + QStringLiteral("3");

Expected nothing()
{
    return Expected{std::nullopt, {}, {}, {}};
}
Expected text(const QString &text)
{
    return Expected{ClipKind::text, text, {}, {}};
}
Expected files(const QStringList &paths)
{
    return Expected{ClipKind::file, {}, paths, {}};
}
Expected image()
{
    return Expected{ClipKind::image, {}, {}, imageLabel};
}

// The rows fix the order of preference: secrecy markers, files, text, PNG, TIFF, JPEG. Unusable
// content lets the next kind have its turn, but two cases stop the search: text over the limit,
// and a TIFF that does not decode. The limit is 500'000 bytes of UTF-8, not characters: 200'000
// three-byte characters make 600'000 bytes and are refused. The lambda turns each row's name into
// part of the test name, so names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipboardWatcherKindTest,
    ::testing::Values(
        KindCase{"Utf8Text", {{utf8, "hello"}}, text("hello"), {}},
        KindCase{"TextReportedUntrimmed", {{utf8, "  two words\n"}}, text("  two words\n"), {}},
        KindCase{"Utf8BeforeLegacyText",
                 {{utf8, "caf\xc3\xa9"}, {QStringLiteral("STRING"), "legacy"}},
                 text(QStringLiteral("caf\u00e9")),
                 {QStringLiteral("STRING")}},
        KindCase{"LegacyStringIsLatin1",
                 {{QStringLiteral("STRING"), "caf\xe9"}},
                 text(QStringLiteral("caf\u00e9")),
                 {}},
        KindCase{"ConcealedMarkerSkipsText",
                 {{utf8, "hunter2"}, {QStringLiteral("org.nspasteboard.ConcealedType"), ""}},
                 nothing(),
                 {utf8}},
        KindCase{"TransientMarkerSkipsText",
                 {{utf8, "x"}, {QStringLiteral("org.nspasteboard.TransientType"), ""}},
                 nothing(),
                 {utf8}},
        KindCase{"PasswordHintSecretSkipsText",
                 {{utf8, "hunter2"}, {hint, "secret"}},
                 nothing(),
                 {utf8}},
        KindCase{"PasswordHintSecretInOtherCaseSkipsText",
                 {{utf8, "hunter2"}, {hint, "Secret"}},
                 nothing(),
                 {utf8}},
        KindCase{"PasswordHintSecretInCapitalsWithSpacesSkipsText",
                 {{utf8, "hunter2"}, {hint, " SECRET\n"}},
                 nothing(),
                 {utf8}},
        KindCase{"PasswordHintOtherValueKeepsText",
                 {{utf8, "hunter2"}, {hint, "accepted"}},
                 text("hunter2"),
                 {}},
        KindCase{"FilesBeatText",
                 {{uriList, "# comment\r\nfile:///tmp/a%20b.txt\r\nfile:///srv/c\r\n"},
                  {utf8, "a b.txt c"}},
                 files({"/tmp/a b.txt", "/srv/c"}),
                 {utf8}},
        KindCase{"RemoteUrlsAreNotFiles",
                 {{uriList, "https://example.org/\r\nfile://elsewhere/x\r\n"}, {utf8, "link"}},
                 text("link"),
                 {}},
        KindCase{"TextAtTheLimit",
                 {{utf8, QByteArray(500'000, 'a')}},
                 text(QString(500'000, QLatin1Char('a'))),
                 {}},
        KindCase{"TextOverTheLimitTriesNoImage",
                 {{utf8, QByteArray(500'001, 'a')}, {png, encodedImage("png")}},
                 nothing(),
                 {png}},
        KindCase{"ThreeByteScriptOverTheLimit",
                 {{utf8, QString(200'000, QChar(0x4E2D)).toUtf8()}},
                 nothing(),
                 {}},
        KindCase{"BlankTextFallsThroughToPng",
                 {{utf8, " \t\n "}, {png, encodedImage("png")}},
                 image(),
                 {}},
        KindCase{"PngBeatsTiff",
                 {{png, encodedImage("png")}, {tiff, encodedImage("tiff")}},
                 image(),
                 {tiff}},
        KindCase{"UnusablePngFallsThroughToTiff",
                 {{png, "not a png"}, {tiff, encodedImage("tiff")}},
                 image(),
                 {jpeg}},
        KindCase{"TiffBeatsJpeg",
                 {{tiff, encodedImage("tiff")}, {jpeg, encodedImage("jpeg")}},
                 image(),
                 {jpeg}},
        KindCase{"UndecodableTiffStillHidesJpeg",
                 {{tiff, "not a tiff"}, {jpeg, encodedImage("jpeg")}},
                 nothing(),
                 {jpeg}},
        KindCase{"JpegAlone", {{jpeg, encodedImage("jpeg")}}, image(), {}},
        KindCase{"RichTextAloneCapturesNothing",
                 {{QStringLiteral("text/html"), "<b>x</b>"}},
                 nothing(),
                 {}}),
    [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

TEST_F(ClipboardWatcherTest, ContentPresentAtLaunchIsNotCapturedButTheNextCopyIs)
{
    pasteboard.setContent({{utf8, "before launch"}});
    makeWatcher();
    watcher->check();
    EXPECT_TRUE(captures.isEmpty());
    EXPECT_EQ(pasteboard.readCount(), 0);

    copyAndCheck({{utf8, "after launch"}});
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.first().content, ClipContent::text(QStringLiteral("after launch")));
}

TEST_F(ClipboardWatcherTest, IgnoreNextChangeSkipsExactlyTheOwnWrite)
{
    makeWatcher();
    // The flag waits for the program's own write and is not used up by whichever change comes
    // first. The one read counted below belongs to the other program's copy; the own write is
    // passed over unread.
    watcher->setIgnoreNextChange(true);
    // Another program's copy lands between the flag and our write: it is still recorded.
    copyAndCheck({{utf8, "copied just before the paste"}});
    auto *own = new QMimeData;
    own->setText(QStringLiteral("our own write"));
    pasteboard.write(own);
    watcher->check();
    EXPECT_FALSE(watcher->ignoreNextChange());
    EXPECT_EQ(pasteboard.readCount(), 1);

    copyAndCheck({{utf8, "the user's copy"}});
    ASSERT_EQ(captures.size(), 2);
    EXPECT_EQ(captures.at(0).content.text(), QStringLiteral("copied just before the paste"));
    EXPECT_EQ(captures.at(1).content.text(), QStringLiteral("the user's copy"));
}

TEST_F(ClipboardWatcherTest, EachChangeIsConsideredOnce)
{
    makeWatcher();
    copyAndCheck({{utf8, "once"}});
    watcher->check();
    watcher->check();
    EXPECT_EQ(captures.size(), 1);
    EXPECT_EQ(pasteboard.readCount(), 1);
}

TEST_F(ClipboardWatcherTest, NoFrontmostApplicationReportsNoSource)
{
    workspace.setFrontmost(std::nullopt);
    makeWatcher();
    copyAndCheck({{utf8, "x"}});
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.first().sourceApp, std::nullopt);
}

TEST_F(ClipboardWatcherTest, WithoutCallbackNothingIsReportedAndTheChangeIsUsedUp)
{
    makeWatcher(false);
    copyAndCheck({{utf8, "unseen"}});
    // Two copies, because text is reported within check() and TIFF comes back later from the
    // queue; neither may be kept for a callback that is set afterwards.
    copyAndCheck({{tiff, encodedImage("tiff")}});
    // A condition that stays false just runs the event loop for the given time, so that a late
    // report could show itself.
    processEventsUntil([] { return false; }, 200);

    watcher->setOnCapture([this](const ClipContent &content, const std::optional<QString> &app) {
        captures.append({content, app});
    });
    watcher->check();
    EXPECT_TRUE(captures.isEmpty());
}

TEST_F(ClipboardWatcherTest, ChangeNoticeChecksWithoutWaitingForThePoll)
{
    makeWatcher();
    watcher->start();
    pasteboard.setContent({{utf8, "noticed"}});
    EXPECT_TRUE(captures.isEmpty()); // the notice is queued, not handled inside setContent()
    // Well inside the 0.3 s poll: the notice alone must have done it.
    processEventsUntil([&] { return !captures.isEmpty(); }, 100);
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.first().content.text(), QStringLiteral("noticed"));
}

TEST_F(ClipboardWatcherTest, ChangeBeforeStartIsNotLost)
{
    makeWatcher();
    pasteboard.setContent({{utf8, "copied before start"}});
    // Delivers the change notice while the watcher is not started, so it cannot help later: the
    // change has to be found without it.
    QCoreApplication::processEvents();
    watcher->start();
    processEventsUntil([&] { return !captures.isEmpty(); }, 1000);
    ASSERT_EQ(captures.size(), 1);
}

TEST_F(ClipboardWatcherTest, UnreadableChangeIsSkippedAndNotRetried)
{
    makeWatcher();
    pasteboard.setFailReads(true);
    copyAndCheck({{utf8, "owner hung"}});
    EXPECT_EQ(pasteboard.readCount(), 1);
    pasteboard.setFailReads(false);
    // The failed read used up the change; with reads working again, a retry would raise the count
    // to 2.
    watcher->check();
    EXPECT_EQ(pasteboard.readCount(), 1);
    EXPECT_TRUE(captures.isEmpty());

    copyAndCheck({{utf8, "next copy"}});
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.first().content.text(), QStringLiteral("next copy"));
}

TEST_F(ClipboardWatcherTest, PasswordHintThatCannotBeReadCountsAsSecret)
{
    makeWatcher();
    // The type is still offered but its value cannot be had. Not knowing has to count as secret,
    // so the text must not be requested.
    pasteboard.setRefusedTypes({hint});
    copyAndCheck({{utf8, "hunter2"}, {hint, "secret"}});
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(captures.isEmpty());
    EXPECT_FALSE(pasteboard.requestedTypes().contains(utf8));
}

TEST_F(ClipboardWatcherTest, ChangesAreConsideredInOrderEachWithItsOwnRead)
{
    makeWatcher();
    pasteboard.setQueuedReads(true);
    // A password copied right after ordinary text: each change is read on its own, so the
    // password's hint is never separated from its text.
    copyAndCheck({{utf8, "ordinary text"}});
    copyAndCheck({{utf8, "hunter2"}, {hint, "secret"}});
    copyAndCheck({{utf8, "after"}});
    EXPECT_TRUE(captures.isEmpty()); // seen, still being read

    // start() was not called, so the condition calls check() itself to collect finished reads. It
    // waits for two captures, as the password in the middle gives none.
    processEventsUntil([&] {
        watcher->check();
        return captures.size() == 2;
    });
    processEventsUntil([] { return false; }, 50);
    watcher->check();
    ASSERT_EQ(captures.size(), 2);
    EXPECT_EQ(captures.at(0).content.text(), QStringLiteral("ordinary text"));
    EXPECT_EQ(captures.at(1).content.text(), QStringLiteral("after"));
    EXPECT_EQ(pasteboard.readCount(), 3);
}

TEST_F(ClipboardWatcherTest, BurstOfCopiesIsRecordedWhole)
{
    makeWatcher();
    watcher->start();
    // The loop does not process events, so all 100 changes are waiting before the watcher handles
    // the first. Reading only the current content would report just 99.
    for (int i = 0; i < 100; ++i)
        pasteboard.setContent({{utf8, QByteArray::number(i)}});
    processEventsUntil([&] { return captures.size() >= 100; });
    ASSERT_EQ(captures.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(captures.at(i).content.text(), QString::number(i));
    // Changes that have been handled must be let go, or the pasteboard would hold on to old
    // copies.
    EXPECT_EQ(pasteboard.heldChanges(), 0);
}

TEST_F(ClipboardWatcherTest, SourceApplicationIsTheOneInFrontWhenTheChangeIsSeen)
{
    makeWatcher();
    pasteboard.setQueuedReads(true);
    // Kate is in front when check() sees the change; the name has to be taken then, not when the
    // read finishes.
    copyAndCheck({{utf8, "from kate"}});
    // The read ends after another program has come to the front.
    workspace.setFrontmost(AppWindow{8, QStringLiteral("Firefox"), QStringLiteral("firefox"),
                                     QStringLiteral("firefox")});
    processEventsUntil([&] {
        watcher->check();
        return !captures.isEmpty();
    });
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.first().sourceApp, QStringLiteral("Kate"));
}

TEST_F(ClipboardWatcherTest, OversizeTextIsJudgedFromItsFirstBytes)
{
    makeWatcher();
    // The reader hands over at most the limit plus one byte; that is enough to refuse.
    copyAndCheck({{utf8, QByteArray(50'000'000, 'a')}});
    // Blank as far as it was read, but longer than the limit: not blank text, so no image.
    copyAndCheck({{utf8, QByteArray(600'000, ' ') + "x"}, {png, encodedImage("png")}});
    processEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(captures.isEmpty());
    EXPECT_FALSE(pasteboard.requestedTypes().contains(png));
}

TEST_F(ClipboardWatcherTest, ImageFinishingAfterTheWatcherIsGoneReportsNothing)
{
    makeWatcher();
    // 400 by 400 rather than 2 by 3 gives the queue more work, so the conversion is more likely to
    // be unfinished when the watcher is destroyed.
    copyAndCheck({{tiff, encodedImage("tiff", 400, 400)}});
    watcher.reset();
    // Leaves time for the conversion to end; its result must not reach the callback of a watcher
    // that no longer exists.
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(captures.isEmpty());
}

} // namespace
