/*
 * Checks the plain functions behind the popup without opening a window: building the two row
 * lists, stepping through them, hints, tool tips, key decoding and screen geometry. Entries made
 * by entry() go through PopupRows::build(), and shape() turns the resulting rows into short
 * strings that the tables can spell out. The step and deletion tests use lists from the same
 * build(), so their row numbers follow from the layout that the build test fixes. The geometry
 * tests work in coordinates whose y grows upwards, while Qt's grows downwards.
 */
#include "popup/PopupRows.h"
#include "popup/MenuRowDelegate.h"
#include "popup/ScreenGeometry.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Each call makes a new id, so two entries with the same text still count as different ones.
ClipItem entry(const QString &text, bool pinned = false, ClipKind kind = ClipKind::text)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.text = text;
    item.pinned = pinned;
    return item;
}

// A compact picture of a row list: "i0" item with quick index 0, "i" item without, "e:" empty
// with its text, "-" separator, "a0".."a3" footer actions.
QStringList shape(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows) {
        // Each of these calls returns null unless the row is of that kind, so a row that fails all
        // three is taken for a separator.
        if (const Row::Item *item = row.asItem())
            out << (item->quickIndex ? QStringLiteral("i%1").arg(*item->quickIndex)
                                     : QStringLiteral("i"));
        else if (const Row::Empty *empty = row.asEmpty())
            out << QStringLiteral("e:") + empty->text;
        else if (const Row::Action *action = row.asAction())
            out << QStringLiteral("a%1").arg(int(action->action));
        else
            out << QStringLiteral("-");
    }
    return out;
}

// `storeEmpty` is given apart from the counts because no matches can mean two things: nothing has
// been copied yet, or the query fits nothing. The notice differs between them.
struct BuildCase
{
    const char *name;
    int unpinned;
    int pinned;
    bool storeEmpty;
    QStringList history;
    QStringList pins;
};

void PrintTo(const BuildCase &c, std::ostream *os)
{
    *os << c.name;
}

class PopupRowsBuildTest : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(PopupRowsBuildTest, BuildsBothPanes)
{
    const BuildCase &c = GetParam();
    // With 2 unpinned and 3 pinned entries the input is p0 u0 p1 u1 p2.
    QList<ClipItem> matches;
    // Pinned matches interleaved with unpinned ones: the split keeps each side's order.
    for (int i = 0; i < std::max(c.unpinned, c.pinned); ++i) {
        if (i < c.pinned)
            matches << entry(QStringLiteral("p%1").arg(i), true);
        if (i < c.unpinned)
            matches << entry(QStringLiteral("u%1").arg(i));
    }
    const PopupRows::Lists lists = PopupRows::build(matches, c.storeEmpty);
    EXPECT_EQ(shape(lists.historyRows), c.history) << c.name;
    EXPECT_EQ(shape(lists.pinRows), c.pins) << c.name;
    // Counts the unpinned entries as they appear, so one that is missing or out of order shows up
    // as a wrong text, which the shapes alone would not reveal.
    int u = 0;
    for (const Row &row : lists.historyRows) {
        if (const Row::Item *item = row.asItem()) {
            EXPECT_EQ(item->item.text, QStringLiteral("u%1").arg(u++));
        }
    }
}

// The digits are the numeric values of the footer actions, so changing their order in the enum
// changes these strings too.
const QStringList footer = {"a0", "a1", "a2", "a3"};

// Only the first nine unpinned entries get a quick index: of twelve, i0 to i8 have one and three
// do not. When only pinned entries match, the history pane has neither notice nor separator and
// starts with the footer.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupRowsBuildTest,
    ::testing::Values(BuildCase{"empty store",
                                0,
                                0,
                                true,
                                QStringList{"e:Copy something to get started", "-"} + footer,
                                {}},
                      BuildCase{
                          "no matches", 0, 0, false, QStringList{"e:No matches", "-"} + footer, {}},
                      BuildCase{"only pinned matches", 0, 2, false, footer, {"i", "i"}},
                      BuildCase{"twelve unpinned",
                                12,
                                0,
                                false,
                                QStringList{"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8",
                                            "i", "i", "i", "-"} +
                                    footer,
                                {}},
                      BuildCase{"pins never get quick indexes",
                                2,
                                3,
                                false,
                                QStringList{"i0", "i1", "-"} + footer,
                                {"i", "i", "i"}}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so the spaces of the case
        // names are replaced.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(PopupRowsTest, HeightsAndSelectability)
{
    const QList<Row> rows = {Row::item(entry("t")),
                             Row::item(entry("i", false, ClipKind::image)),
                             Row::item(entry("f", false, ClipKind::file)),
                             Row::empty("x"),
                             Row::action(FooterAction::quit),
                             Row::separator()};
    // Both arrays run parallel to `rows`: an image row is twice as high as a text row, and the
    // notice and the separator cannot be selected.
    const double heights[] = {28, 56, 28, 36, 28, 11};
    const bool selectable[] = {true, true, true, false, true, false};
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(PopupRows::rowHeight(rows, i), heights[i]) << i;
        EXPECT_EQ(PopupRows::isSelectable(rows, i), selectable[i]) << i;
    }
    // An index one past the end is answered with the plain row height and "not selectable", not by
    // reading outside the list.
    EXPECT_EQ(PopupRows::rowHeight(rows, int(rows.size())), 28);
    EXPECT_FALSE(PopupRows::isSelectable(rows, int(rows.size())));
    // Two text rows and an image make 28 + 28 + 56 = 112, and 20 more gives 132.
    EXPECT_EQ(PopupRows::rowsHeight({Row::item(entry("a")), Row::item(entry("b")),
                                     Row::item(entry("c", false, ClipKind::image))}) +
                  20,
              132);
    EXPECT_EQ(PopupRows::rowsHeight({}), 0);
}

// Positions name a pane and a row, and row -1 in `from` means that nothing is selected. `by` is +1
// for down and -1 for up.
struct StepCase
{
    const char *name;
    int unpinned;
    int pinned;
    RowPosition from;
    int by;
    RowPosition to;
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

class PopupRowsStepTest : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(PopupRowsStepTest, WrapsAcrossPanes)
{
    const StepCase &c = GetParam();
    QList<ClipItem> matches;
    for (int i = 0; i < c.unpinned; ++i)
        matches << entry(QStringLiteral("u%1").arg(i));
    for (int i = 0; i < c.pinned; ++i)
        matches << entry(QStringLiteral("p%1").arg(i), true);
    // Without matches the store counts as empty, which puts the notice in row 0 and the separator
    // in row 1. Clear all is then row 2 and Quit row 5.
    const PopupRows::Lists lists = PopupRows::build(matches, matches.isEmpty());
    // The selectable positions of both panes form one list, history first and pins after it, and a
    // step moves along it and wraps at the ends. With 2 unpinned and 2 pinned entries it has eight
    // places: history rows 0, 1, 3, 4, 5, 6 and then pins 0 and 1. Down from Quit, the sixth
    // place, therefore gives the first pin.
    const auto next = PopupRows::step(
        PopupRows::selectablePositions(lists.historyRows, lists.pinRows), c.from, c.by);
    ASSERT_TRUE(next) << c.name;
    EXPECT_EQ(*next, c.to) << c.name;
}

// With 2 unpinned entries the history pane is i0 i1 - a0 a1 a2 a3: Quit is row 6.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupRowsStepTest,
    ::testing::Values(
        StepCase{
            "nothing selected, down: clear all", 0, 0, {Pane::history, -1}, +1, {Pane::history, 2}},
        StepCase{"nothing selected, up: quit", 0, 0, {Pane::history, -1}, -1, {Pane::history, 5}},
        StepCase{"down skips the separator", 2, 0, {Pane::history, 1}, +1, {Pane::history, 3}},
        StepCase{"down from quit to the first pin", 2, 2, {Pane::history, 6}, +1, {Pane::pins, 0}},
        StepCase{"down from quit without pins to the top",
                 2,
                 0,
                 {Pane::history, 6},
                 +1,
                 {Pane::history, 0}},
        StepCase{
            "down from the last pin to the top", 2, 2, {Pane::pins, 1}, +1, {Pane::history, 0}},
        StepCase{"up from the top to the last pin", 2, 2, {Pane::history, 0}, -1, {Pane::pins, 1}},
        StepCase{"up from the first pin to quit", 2, 2, {Pane::pins, 0}, -1, {Pane::history, 6}}));

TEST(PopupRowsTest, RowAfterDeletion)
{
    // i i i - a a a a: rows 0..2 are entries.
    QList<Row> three = PopupRows::build({entry("a"), entry("b"), entry("c")}, false).historyRows;
    // The list is the one left after the deletion, and `deleted` is the row the entry had before.
    // Row 1 now holds the next entry and stays. Row 3 was the last of four entries and is now the
    // separator, so the answer is the last remaining entry, row 2.
    struct
    {
        int deleted;
        std::optional<int> expected;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(PopupRows::rowAfterDeletion(three, c.deleted), c.expected) << c.deleted;
    // A pane whose entries start below the deleted row: the first entry.
    const QList<Row> offset = {Row::separator(), Row::item(entry("x"))};
    EXPECT_EQ(PopupRows::rowAfterDeletion(offset, 0), 1);
    // Row 0 holds only the notice here, so no entry is left to select and the result is empty.
    EXPECT_EQ(PopupRows::rowAfterDeletion(PopupRows::build({}, true).historyRows, 0), std::nullopt);
}

TEST(PopupRowsTest, HintsUseThePlatformKeyNames)
{
    ClipItem pinned = entry("p", true);
    pinned.shortcutLetter = QStringLiteral("k");
    // Not pinned, but still carrying a letter, to show which of the two hints is used.
    ClipItem stale = entry("u");
    stale.shortcutLetter = QStringLiteral("c");
    struct
    {
        // The quick index counts from 0 and the hint from 1, so index 8 reads as 9. A stored
        // letter is shown in upper case.
        Row::Item item;
        const char *hint;
    } cases[] = {
        {{entry("a"), 0}, "Ctrl+Shift+1"},
        {{entry("a"), 8}, "Ctrl+Shift+9"},
        {{pinned, std::nullopt}, "Ctrl+Shift+K"},
        {{stale, 2}, "Ctrl+Shift+3"}, // the quick index wins over a stored letter
        {{stale, std::nullopt}, "Ctrl+Shift+C"},
        {{entry("a"), std::nullopt}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PopupRows::itemHint(c.item), QString::fromUtf8(c.hint)) << c.hint;
    EXPECT_EQ(PopupRows::footerHint(FooterAction::clearAll), "Ctrl+Alt+Shift+Backspace");
    EXPECT_EQ(PopupRows::footerHint(FooterAction::preferences), "Ctrl+,");
    EXPECT_EQ(PopupRows::footerHint(FooterAction::about), "");
    EXPECT_EQ(PopupRows::footerHint(FooterAction::quit), "Ctrl+Q");
    EXPECT_EQ(PopupRows::footerTitle(FooterAction::preferences), QStringLiteral("Preferences…"));
}

TEST(PopupRowsTest, ToolTips)
{
    // A text's tool tip is cut after 1500 characters as the user sees them, never inside one.
    const QString emoji = QStringLiteral("\U0001F600");
    // Two code points of two UTF-16 units each make one visible flag, so cutting by units or by
    // code points could split it.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString accented = QStringLiteral("e\u0301");
    // The limit counts visible characters, not QChars: 1500 emoji are 3000 QChars and still fit.
    // In the last case the 1500th character is an "e" with 5000 accents, which is kept whole, and
    // only the "y" after it is dropped.
    const struct
    {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        {"plain", QString(2000, u'x') + QStringLiteral("\nend"), QString(1500, u'x')},
        {"line breaks kept", QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {"1000 emoji whole", emoji.repeated(1000), emoji.repeated(1000)},
        {"2000 emoji cut", emoji.repeated(2000), emoji.repeated(1500)},
        {"flags are one character each", flag.repeated(1600), flag.repeated(1500)},
        {"combining marks stay", accented.repeated(1600), accented.repeated(1500)},
        {"CR LF is one character", QStringLiteral("\r\n").repeated(1600),
         QStringLiteral("\r\n").repeated(1500)},
        {"a cut past a long cluster",
         QString(1499, u'x') + u'e' + QString(5000, QChar(0x0301)) + u'y',
         QString(1499, u'x') + u'e' + QString(5000, QChar(0x0301))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PopupRows::itemToolTip(entry(c.text)), c.expected) << c.name;
    // An image entry has an empty text here, so its tool tip must come from the label, which is
    // used unchanged.
    ClipItem image = entry("", false, ClipKind::image);
    image.label = QStringLiteral("Image 800×600");
    EXPECT_EQ(PopupRows::itemToolTip(image), QStringLiteral("Image 800×600"));
}

// `set` and `digit` are what the two functions should make of one event. A `scanCode` of 0 means
// that the event carries none, so the digit has to come from the key code.
struct KeyCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
    PopupRows::Modifiers set;
    std::optional<int> digit;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class PopupRowsKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(PopupRowsKeyTest, ModifierSetAndDigit)
{
    const KeyCase &c = GetParam();
    // The fourth argument is the native scan code; the native virtual key and modifiers stay 0.
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
    EXPECT_EQ(PopupRows::modifierSet(event), c.set) << c.name;
    EXPECT_EQ(PopupRows::digit(event), c.digit) << c.name;
}

using M = PopupRows::Modifiers;
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The keypad flag does not change the modifier set. A digit is reported under the `other` set as
// well, so a caller has to check the set before acting on it. 0 is never a digit here, because the
// rows are numbered from 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupRowsKeyTest,
    ::testing::Values(KeyCase{"ctrl 3", Qt::Key_3, ctrl, 0, M::ctrl, 3},
                      KeyCase{"ctrl keypad 3", Qt::Key_3, ctrl | Qt::KeypadModifier, 0, M::ctrl, 3},
                      // X reports Shift+3 on a US layout as '#'; the physical key still says 3.
                      KeyCase{"ctrl shift 3 by key code", Qt::Key_NumberSign, ctrlShift, 12,
                              M::ctrlShift, 3},
                      KeyCase{"keypad 9 with num lock off", Qt::Key_PageUp,
                              ctrl | Qt::KeypadModifier, 81, M::ctrl, 9},
                      KeyCase{"ctrl 0", Qt::Key_0, ctrl, 19, M::ctrl, std::nullopt},
                      KeyCase{"ctrl alt", Qt::Key_1, ctrl | Qt::AltModifier, 10, M::other, 1},
                      KeyCase{"meta held", Qt::Key_1, ctrl | Qt::MetaModifier, 10, M::other, 1},
                      KeyCase{"plain", Qt::Key_A, Qt::NoModifier, 38, M::none, std::nullopt},
                      KeyCase{"ctrl alt shift", Qt::Key_Backspace, ctrlShift | Qt::AltModifier, 22,
                              M::ctrlAltShift, std::nullopt}));

TEST(PopupRowsTest, ThumbnailWidth)
{
    // The widths fit a thumbnail 48 high. 280 × 140 gives 96, 280 × 70 would give 192 and is held
    // at 140, and 70 × 280 would give 12 and is raised to 24. A height of 0 has no proportion to
    // use and gives 48.
    EXPECT_EQ(MenuRowDelegate::thumbWidth({280, 70}), 140);
    EXPECT_EQ(MenuRowDelegate::thumbWidth({70, 280}), 24);
    EXPECT_EQ(MenuRowDelegate::thumbWidth({280, 140}), 96);
    EXPECT_EQ(MenuRowDelegate::thumbWidth({280, 0}), 48);
}

TEST(ScreenGeometryTest, FlipsRoundTrip)
{
    // The rectangle spans y 20 to 60 downwards, which turns into -20 to -60 upwards, so its origin
    // is the lower edge at -60.
    const QRectF rect(10, 20, 300, 40);
    const PreviewLayout::Rect up = ScreenGeometry::toYUp(rect);
    EXPECT_EQ(up.maxY(), -20); // the top edge
    EXPECT_EQ(up.minY(), -60);
    EXPECT_EQ(ScreenGeometry::fromYUp(up), rect);
    // Takes the lower left corner and the height: -60 + 40 is the top edge at -20, which flips
    // back to 20.
    const QPointF topLeft = ScreenGeometry::topLeftFromYUp({up.x, up.y}, up.height);
    EXPECT_EQ(topLeft, rect.topLeft());
}

TEST(ScreenGeometryTest, PopupPlacement)
{
    // A 1440 × 876 visible frame whose top is at y 876 (y-up).
    const PreviewLayout::Rect visible{0, 0, 1440, 876};
    // The expected point is the popup's lower left corner, so its top is that y plus the height.
    // Under a tray item the gap is 5, giving 876 - 300 - 5 = 571. At x 1400 a width of 420 would
    // run off the screen, so x is held 8 from the right edge, at 1012. A height of 1000 does not
    // fit, and the popup then starts at the very top and runs off the bottom.
    struct
    {
        const char *name;
        std::optional<PreviewLayout::Rect> tray;
        double height;
        PreviewLayout::Point expected;
    } cases[] = {
        {"under the tray item", PreviewLayout::Rect{600, 876, 24, 24}, 300, {600, 876 - 300 - 5}},
        {"tray item too far right",
         PreviewLayout::Rect{1400, 876, 24, 24},
         300,
         {1440 - 420 - 8, 571}},
        {"no tray item: centred", std::nullopt, 300, {720 - 210, 876 - 300 - 8}},
        {"too tall: top wins", std::nullopt, 1000, {510, 876 - 1000}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScreenGeometry::popupOrigin(c.tray, visible, 420, c.height), c.expected)
            << c.name;
}

TEST(ScreenGeometryTest, KeepTopEdge)
{
    const PreviewLayout::Rect frame{100, 500, 420, 300}; // top at 800
    const PreviewLayout::Rect visible{0, 0, 1440, 876};
    // The result is the new lower edge. The top stays at 800, so a height of 400 gives 800 - 400 =
    // 400.
    EXPECT_EQ(ScreenGeometry::keepTopEdge(frame, 400, visible), 400);
    // Without a visible frame there is nothing to hold the popup in, so 800 - 900 stays negative.
    EXPECT_EQ(ScreenGeometry::keepTopEdge(frame, 900, std::nullopt), -100);
    EXPECT_EQ(ScreenGeometry::keepTopEdge(frame, 850, visible), 8);         // raised off the bottom
    EXPECT_EQ(ScreenGeometry::keepTopEdge(frame, 870, visible), 876 - 870); // the top wins
    // The lower edge at 20 is above the limit of 8, so nothing has to move. At 850 it would be -50
    // and is raised to 8, while at 870 that would put the top at 878, past 876, which leaves 6.
    EXPECT_EQ(ScreenGeometry::keepTopEdge(frame, 780, visible), 20);
}

} // namespace
