/*
 * Checks that mouse and keyboard input in the open popup leaves the focus, the selection, the
 * scroll position and the window size as they should be. The tests act on the panel and its tables
 * with simulated events and read the outcome through Access. Rows are addressed by number and
 * turned into points by rowRect(), so those numbers depend on how many entries a test has added:
 * the separator follows the last entry, and four footer rows follow the separator.
 */
#include "PopupTestSupport.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

using PopupTestSupport::PopupFixture;

class PopupInputTest : public PopupFixture
{
protected:
    HoverTableView *history() { return Access::table(*m_popup, Pane::history); }
    // The rectangle is in the viewport's coordinates, so clicks that use it must be sent to the
    // viewport and not to the table itself.
    QRect rowRect(HoverTableView *table, int row)
    {
        return table->visualRect(table->model()->index(row, 0));
    }
    // Typed keys go where the keyboard focus is, as they would from the keyboard.
    void type(const QString &text)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClicks(target ? target : Access::panel(*m_popup), text);
    }
};

// Whatever the user clicks or presses in the popup, typing goes on reaching the search field.
TEST_F(PopupInputTest, TypingAlwaysReachesTheSearchField)
{
    // Only "alpha" contains "al", so one remaining history entry proves that the typed letters
    // reached the filter and not just the field.
    addPinned("pinned");
    addText("another");
    addText("alpha");
    const struct
    {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"tab", [this] { QTest::keyClick(search(), Qt::Key_Tab); }},
        {"back tab", [this] { QTest::keyClick(search(), Qt::Key_Backtab); }},
        {"click on the title",
         [this] {
             auto *title = Access::panel(*m_popup)->findChild<QLabel *>();
             ASSERT_NE(title, nullptr);
             QTest::mouseClick(title, Qt::LeftButton);
         }},
        {"click on the separator",
         [this] {
             // Two entries fill rows 0 and 1, so row 2 is the separator and row 6 is Quit, the
             // last row.
             QTest::mouseClick(history()->viewport(), Qt::LeftButton, {},
                               rowRect(history(), 2).center());
         }},
        {"click below the last row",
         [this] {
             QTest::mouseClick(history()->viewport(), Qt::LeftButton, {},
                               rowRect(history(), 6).bottomLeft() + QPoint(20, 6));
         }},
        {"click on the bottom margin",
         [this] {
             ClipPanel *panel = Access::panel(*m_popup);
             QTest::mouseClick(panel, Qt::LeftButton, {},
                               QPoint(panel->width() / 2, panel->height() - 3));
         }},
        {"click on the pins caption",
         [this] {
             HoverTableView *pins = Access::table(*m_popup, Pane::pins);
             QWidget *pane = pins->parentWidget();
             QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(pane->width() - 20, 8));
         }},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(showActive()) << c.name;
        c.act();
        type("al");
        EXPECT_EQ(search()->text(), "al") << c.name;
        EXPECT_EQ(QApplication::focusWidget(), search()) << c.name;
        EXPECT_EQ(Access::rows(*m_popup, Pane::history).size(), 1 + 1 + 4) << c.name;
        // Reopening clears the query, so "al" is the whole text in the next round too.
        m_popup->hide(false);
    }
}

// A press on a row that cannot be selected, or beside the rows, keeps the selection and the
// popup as they were.
TEST_F(PopupInputTest, ClickBesideTheEntriesKeepsTheSelection)
{
    addText("two");
    const ClipItem one = addText("one");
    const struct
    {
        const char *name;
        // A function and not a point, because the row rectangles are only settled once the popup
        // is shown.
        std::function<QPoint()> where;
    } cases[] = {
        {"separator", [this] { return rowRect(history(), 2).center(); }},
        {"below the last footer row",
         [this] { return rowRect(history(), 6).bottomLeft() + QPoint(20, 6); }},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(showActive()) << c.name;
        ASSERT_EQ(selectedId(), one.id) << c.name;
        const QPoint point = c.where();
        // Makes sure the point hits nothing selectable. Below the last row indexAt() returns an
        // invalid index, which has no flags at all.
        ASSERT_FALSE(history()->indexAt(point).flags() & Qt::ItemIsSelectable) << c.name;
        QTest::mouseClick(history()->viewport(), Qt::LeftButton, {}, point);
        // A double click arrives as an event of its own, so it is tried besides the single one.
        QTest::mouseDClick(history()->viewport(), Qt::LeftButton, {}, point);
        EXPECT_TRUE(m_popup->isVisible()) << c.name;
        EXPECT_EQ(selection(), (RowPosition{Pane::history, 0})) << c.name;
        EXPECT_EQ(selectedId(), one.id) << c.name;
        m_popup->hide(false);
    }
}

// Hover selects a half-hidden row without scrolling; the preview anchors on its visible part.
TEST_F(PopupInputTest, HoverOverAHalfHiddenRowDoesNotScroll)
{
    // Sixty entries are more than the list can show, so its bottom edge can cut through a row.
    for (int i = 0; i < 60; ++i)
        addText(QStringLiteral("entry %1").arg(i));
    ASSERT_TRUE(showActive());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Access::panel(*m_popup)));
    HoverTableView *list = history();
    const QRect viewport = list->viewport()->rect();
    int half = -1;
    for (int row = 0; row < Access::rows(*m_popup, Pane::history).size(); ++row) {
        const QRect rect = rowRect(list, row);
        // The row begins above the bottom edge and ends below it. One that ends exactly at the
        // edge is fully visible and does not count.
        if (rect.top() < viewport.bottom() && rect.bottom() > viewport.bottom()) {
            half = row;
            break;
        }
    }
    ASSERT_GE(half, 0) << "no row is cut by the list's bottom edge";
    const int scrolled = list->verticalScrollBar()->value();
    const QRect rect = rowRect(list, half);
    // Points just below the row's top, since its centre may already lie outside the viewport.
    QTest::mouseMove(list->viewport(), QPoint(rect.center().x(), rect.top() + 2));
    EXPECT_EQ(selection(), (RowPosition{Pane::history, half}));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    const std::optional<PreviewLayout::Rect> anchor = Access::selectedRowScreenRect(*m_popup);
    ASSERT_TRUE(anchor);
    EXPECT_LT(anchor->height, rect.height());
    // QRect::bottom() is the last line inside, hence the 1: with the bottom at 399 and the row
    // starting at 390, ten lines are visible.
    EXPECT_EQ(anchor->height, viewport.bottom() + 1 - rect.top());
}

// While the popup is open a pane keeps its height: narrowing the list does not shrink it.
TEST_F(PopupInputTest, TypingDoesNotShrinkTheOpenPopup)
{
    for (int i = 0; i < 12; ++i)
        addText(QStringLiteral("entry %1").arg(i));
    addText("unique");
    ASSERT_TRUE(showActive());
    ClipPanel *panel = Access::panel(*m_popup);
    const QRect opened = panel->geometry();
    // Leaves one of thirteen entries, yet the panel must keep both its size and its place, also
    // when Escape brings the others back.
    QTest::keyClicks(search(), "uniq");
    EXPECT_EQ(Access::rows(*m_popup, Pane::history).size(), 1 + 1 + 4);
    EXPECT_EQ(panel->geometry(), opened);
    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_EQ(panel->geometry(), opened);

    // A fresh opening is sized to what it lists.
    m_popup->hide(false);
    m_store->clearAll();
    addText("only");
    m_popup->show();
    // One entry row of 28 instead of thirteen, which gives 225 in all.
    EXPECT_EQ(panel->height(), 46 + 28 + 11 + 4 * 28 + 20 + 8);
}

} // namespace
