/*
 * Checks the strings and paths a ClipItem offers for display: collapsed text titles, image and
 * file titles, byte counts, preview captions and the choice of a file to preview. Most tests run a
 * table of inputs through one method and name the failing row with SCOPED_TRACE. Collapsing is
 * tested directly first and then through preview(), which builds on it for text entries. The file
 * titles depend on the HOME variable, which is replaced for the length of that test.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>

#include <sys/mman.h>
#include <unistd.h>

#include "ClipItem.h"

namespace {

// Leaving out the label gives an entry without one, which differs from passing an empty label:
// preview() treats the two differently for images.
ClipItem entry(ClipKind kind, const QString &text, std::optional<QString> label = std::nullopt)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.text = text;
    item.label = std::move(label);
    return item;
}

// Points the home directory at a fixed path for one test and puts the old one back.
class HomeDirectory
{
public:
    // The old value is read in the initializer list, before the body overwrites it. The variable
    // belongs to the whole process, so the object must stay in scope for as long as paths are
    // being shortened.
    explicit HomeDirectory(const QByteArray &home) : m_old(qgetenv("HOME"))
    {
        qputenv("HOME", home);
    }
    ~HomeDirectory() { qputenv("HOME", m_old); }

private:
    QByteArray m_old;
};

TEST(PresentationTest, CollapseJoinsWhiteSpaceRuns)
{
    // Runs of white space become one plain space and vanish at both ends. Line and paragraph
    // separators, U+0085 and the no-break space count as white space too.
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        {"  first line\n\n\tsecond   line  ", "first line second line"},
        {" \t\r\n\u2028\u2029\u0085\u00A0\u3000 ", ""},
        {"", ""},
        {"a\u00A0b\u2003c\u000Bd\u000Ce", "a b c d e"},
        {"keep\u200Bzero-width", "keep\u200Bzero-width"}, // U+200B is not a space separator
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(ClipItem::collapse(c.input, 200), c.expected);
    }
}

TEST(PresentationTest, CollapseCutsAtTheLimitInGraphemeClusters)
{
    // A text of exactly the limit is left alone; one more character brings the ellipsis.
    const QString exact(200, u'x');
    EXPECT_EQ(ClipItem::collapse(exact, 200), exact);
    EXPECT_EQ(ClipItem::collapse(QString(201, u'x'), 200), exact + QChar(0x2026));

    // Three clusters of two or more code units each: e + combining acute, an emoji, a flag.
    const QString clusters = QString::fromUtf8("e\u0301\U0001F600\U0001F1E9\U0001F1EA");
    EXPECT_EQ(ClipItem::collapse(clusters, 3), clusters);
    // The ellipsis is added on top of the limit, so a limit of 2 gives two clusters and the
    // ellipsis, and a limit of 0 gives the ellipsis alone.
    EXPECT_EQ(ClipItem::collapse(clusters, 2), QString::fromUtf8("e\u0301\U0001F600\u2026"));
    EXPECT_EQ(ClipItem::collapse(clusters, 1), QString::fromUtf8("e\u0301\u2026"));
    EXPECT_EQ(ClipItem::collapse(clusters, 0), QString::fromUtf8("\u2026"));
}

TEST(PresentationTest, CollapseCutsLongClustersAndSpaceRunsLikeShortOnes)
{
    // Clusters far longer than a code unit or two, and white space runs, on either side of where
    // a bounded prefix would first stop.
    const QString zalgo = QStringLiteral("a") + QString(50, QChar(0x0301));
    QString text;
    QStringList clusters;
    for (int i = 0; i < 300; ++i) {
        // The gaps run from zero to six spaces. After a gap of zero two clusters touch, so the
        // expected list gets no space there.
        text += zalgo + QString(i % 7, u' ');
        clusters << zalgo;
        // The last entry is followed by 299 % 7 = 5 spaces, but they end the text and are dropped,
        // so no space is expected for them.
        if (i % 7 && i < 299)
            clusters << QStringLiteral(" ");
    }
    for (const int limit : {1, 2, 3, 50, 200, 256}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(ClipItem::collapse(text, limit),
                  clusters.first(limit).join(QString()) + QChar(0x2026));
    }
    // With the limit equal to the number of collapsed clusters nothing is cut, although the raw
    // text is far longer.
    EXPECT_EQ(ClipItem::collapse(text, int(clusters.size())), clusters.join(QString()));

    const QString manySpaces = QString(1000, u' ') + QStringLiteral("x") + QString(5000, u'\n') +
                               QStringLiteral("y") + QString(3000, u'\t');
    EXPECT_EQ(ClipItem::collapse(manySpaces, 200), QStringLiteral("x y"));
    // A collapsed run counts as one character and is kept before the ellipsis.
    EXPECT_EQ(ClipItem::collapse(manySpaces, 2), QStringLiteral("x ") + QChar(0x2026));
}

// The title of a huge copy is made from its beginning alone: the text's tail lies in memory that
// cannot be read, so looking at it ends the test.
TEST(PresentationTest, TitleOfAHugeTextReadsOnlyItsBeginning)
{
    const long page = sysconf(_SC_PAGESIZE);
    constexpr qsizetype characters = 500'000;
    const size_t bytes = size_t(characters) * sizeof(QChar);
    // The size is a whole number of pages because mprotect needs a page-aligned start address.
    const size_t readable = size_t(page) * 4; // 8,192 characters at 4 KiB pages
    void *memory = mmap(nullptr, bytes + size_t(page), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto *units = static_cast<QChar *>(memory);
    // Only the readable part is filled. Every ninth character is a space, so no two spaces meet
    // and collapsing leaves the beginning as it is.
    for (qsizetype i = 0; i < qsizetype(readable / sizeof(QChar)); ++i)
        units[i] = QChar(i % 9 == 8 ? u' ' : u'w');
    ASSERT_EQ(mprotect(static_cast<char *>(memory) + readable, bytes + size_t(page) - readable,
                       PROT_NONE),
              0);
    // fromRawData does not copy, so the mapping has to stay in place until the last use of the
    // text. A deep copy would read the protected tail.
    const QString text = QString::fromRawData(units, characters);

    QString expected;
    for (int i = 0; i < 200; ++i)
        expected += QChar(i % 9 == 8 ? u' ' : u'w');
    EXPECT_EQ(ClipItem::collapse(text, 200), expected + QChar(0x2026));
    EXPECT_EQ(entry(ClipKind::text, text).preview(), expected + QChar(0x2026));
    munmap(memory, bytes + size_t(page));
}

TEST(PresentationTest, TextTitleIsCollapsedTo200Characters)
{
    EXPECT_EQ(entry(ClipKind::text, "  first line\n\n\tsecond   line  ").preview(),
              "first line second line");
    EXPECT_EQ(entry(ClipKind::text, " \n\t ").preview(), "");
    // The cut falls inside the run of 300, so the tail never shows up.
    const QString title = entry(ClipKind::text, QString(300, u'y') + " tail").preview();
    EXPECT_EQ(title, QString(200, u'y') + QChar(0x2026));
}

TEST(PresentationTest, ImageTitleIsItsLabel)
{
    // A missing label falls back to a fixed word, while a label that is present but empty gives an
    // empty title.
    EXPECT_EQ(entry(ClipKind::image, "", std::nullopt).preview(), "Image");
    EXPECT_EQ(entry(ClipKind::image, "", QString::fromUtf8("Image 640×480")).preview(),
              QString::fromUtf8("Image 640×480"));
    EXPECT_EQ(entry(ClipKind::image, "", QString()).preview(), "");
}

TEST(PresentationTest, FileTitles)
{
    // It must be in place before the first preview() call below.
    HomeDirectory home("/Users/me");
    // One path is shown whole with the home directory as "~"; several are shown as a count and
    // their last components. The home prefix has to end at a path separator, so /Users/meg is not
    // shortened. Empty lines are not counted, and a trailing slash is ignored when a name is
    // taken.
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {"/Users/me/Desktop/a.txt", "~/Desktop/a.txt"},
        {"/Users/me", "~"},
        {"/Users/meg/a.txt", "/Users/meg/a.txt"},
        {"/tmp/a.txt", "/tmp/a.txt"},
        {"\n/Users/me/x\n", "~/x"},
        {"/tmp/a.txt\n/tmp/b.png", "2 files: a.txt, b.png"},
        {"/tmp/a.txt\n\n/tmp/b.png", "2 files: a.txt, b.png"},
        {"/a/b.png\n/Users/me/c\n/d/notes/", "3 files: b.png, c, notes"},
        {"", "0 files: "},
        {"\n\n", "0 files: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(entry(ClipKind::file, c.text).preview(), c.expected);
    }
}

TEST(PresentationTest, FormatBytes)
{
    // The unit is chosen before rounding, so 1048575 shows as 1024 KB and not as 1.0 MB. 1535
    // bytes are just under 1.5 KB and give 1 KB, 1536 give 2 KB. Megabytes are the largest unit,
    // and negative counts stay in bytes.
    const struct
    {
        qint64 bytes;
        const char *expected;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1535, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {13107200, "12.5 MB"},
        {-5, "-5 B"},
        // Exact ties round to even, as C's printf does: (m + 0.25) and (m + 0.75) MiB.
        {1310720, "1.2 MB"},
        {1835008, "1.8 MB"},
        {2883584, "2.8 MB"},
        {1310721, "1.3 MB"},
        {1153433, "1.1 MB"},
        {1073741824, "1024.0 MB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClipItem::formatBytes(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(PresentationTest, PreviewCaptionJoinsThePresentParts)
{
    const QString dot = QString::fromUtf8("  ·  ");
    // Four plain spaces and the two UTF-8 bytes of the middle dot make six. A no-break space in
    // the literal would change the sum.
    EXPECT_EQ(dot.toUtf8().size(), 6);
    // A part is left out, together with its separator, when it is empty or absent, or when the
    // byte count is zero or negative.
    EXPECT_EQ(ClipItem::previewCaption("", 0, std::nullopt), "");
    EXPECT_EQ(ClipItem::previewCaption(QString::fromUtf8("Image 10×10"), 2048, QString("Editor")),
              QString::fromUtf8("Image 10×10  ·  2 KB  ·  Editor"));
    EXPECT_EQ(ClipItem::previewCaption("t", -3, QString("")), "t");
    EXPECT_EQ(ClipItem::previewCaption("", std::nullopt, QString("Editor")), "Editor");
    EXPECT_EQ(ClipItem::previewCaption("", 1, std::nullopt), "1 B");
    EXPECT_EQ(ClipItem::previewCaption("t", std::nullopt, QString("App")), "t" + dot + "App");
}

TEST(PresentationTest, PreviewableFilePathAndVisualPreview)
{
    // The first line with an image extension wins, whatever its case, so d.Jpeg is chosen before
    // f.png. The extension is taken from the last path component, so a directory called photos.png
    // does not count. An image entry has a visual preview without having a path.
    const struct
    {
        ClipKind kind;
        QString text;
        std::optional<QString> path;
        bool visual;
    } cases[] = {
        {ClipKind::file, "notes.txt\nShot.PNG", QString("Shot.PNG"), true},
        {ClipKind::file, "notes.txt", std::nullopt, false},
        {ClipKind::file, "/a/b.tar.gz\n/c/d.Jpeg\n/e/f.png", QString("/c/d.Jpeg"), true},
        {ClipKind::file, "/photos.png/readme", std::nullopt, false},
        {ClipKind::file, "/a/icon.icns", QString("/a/icon.icns"), true},
        {ClipKind::text, "/a/b.png", std::nullopt, false},
        {ClipKind::image, "", std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ClipItem item = entry(c.kind, c.text);
        EXPECT_EQ(item.previewableFilePath(), c.path);
        EXPECT_EQ(item.hasVisualPreview(), c.visual);
    }
    EXPECT_EQ(ClipItem::previewableImageExtensions().size(), 12);
}

} // namespace
