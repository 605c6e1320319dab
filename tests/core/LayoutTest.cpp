/*
 * Table-driven checks of two pieces of popup geometry: how a panel's height is divided between
 * history and pins, and how a preview image is sized and placed beside the popup. Plain numbers go
 * in and come out, so the tests share no state and need no window. Pane heights stay fractional,
 * while fitted preview sizes are rounded to whole numbers.
 */
#include <gtest/gtest.h>

#include "PopupLayout.h"
#include "PreviewLayout.h"

namespace {

struct PanesCase
{
    double history;
    double pins;
    double maxPanel;
    PopupLayout::Panes expected;
};

TEST(PopupLayoutTest, PaneHeightsForThePopupConstants)
{
    // The fixed part of the panel is 46 + 8 = 54, and pins, when there are some, cost 22 on top of
    // their content. For 560 and 84 the pins take 84 + 22 = 106, the list is capped at 680 - 54 =
    // 626, and the history gets the remaining 520. With a maximum of 40 the panel still comes out
    // at 54.
    const PanesCase cases[] = {
        {280, 0, 680, {334, 280, 280, 0}},
        {560, 84, 680, {680, 626, 520, 106}},
        {1400, 560, 680, {680, 626, 626 - 626.0 / 3, 626.0 / 3}},
        {560, 28, 680, {664, 610, 560, 50}},
        {28, 560, 680, {664, 610, 28, 582}},
        {0, 84, 680, {160, 106, 0, 106}},
        {0, 0, 680, {54, 0, 0, 0}},
        {500, 300, 40, {54, 0, 0, 0}},
    };
    for (const PanesCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "H " << c.history << " P " << c.pins << " max " << c.maxPanel);
        const auto panes = PopupLayout::panes(c.history, c.pins, 46, 22, 8, 28, c.maxPanel);
        EXPECT_DOUBLE_EQ(panes.panelHeight, c.expected.panelHeight);
        EXPECT_DOUBLE_EQ(panes.listHeight, c.expected.listHeight);
        EXPECT_DOUBLE_EQ(panes.historyHeight, c.expected.historyHeight);
        EXPECT_DOUBLE_EQ(panes.pinHeight, c.expected.pinHeight);
    }
}

TEST(PopupLayoutTest, ThirdOfTheListIsNotRounded)
{
    // The list is 680 - 54 = 626 high and a third of it is 208.6667. The two panes must add up to
    // the list again, which rounding each of them could break.
    const auto panes = PopupLayout::panes(1400, 560, 46, 22, 8, 28, 680);
    EXPECT_NEAR(panes.pinHeight, 208.6667, 1e-4);
    EXPECT_NEAR(panes.historyHeight, 417.3333, 1e-4);
    EXPECT_DOUBLE_EQ(panes.pinHeight + panes.historyHeight, panes.listHeight);
}

TEST(PopupLayoutTest, HistoryShorterThanOneRowKeepsItsWholeContent)
{
    // The pins would take a third (about 208), but the 10-point history is kept whole.
    const auto panes = PopupLayout::panes(10, 2000, 46, 22, 8, 28, 680);
    EXPECT_DOUBLE_EQ(panes.historyHeight, 10);
    EXPECT_DOUBLE_EQ(panes.pinHeight, 616);
}

struct FitCase
{
    PreviewLayout::Size image;
    PreviewLayout::Size max;
    double minEdge;
    PreviewLayout::Size expected;
};

TEST(PreviewLayoutTest, FittedSize)
{
    // The longer edge is enlarged to minEdge, so 100 x 50 becomes 200 x 100, unless the maximum
    // stops it first, as a width of 150 does. An image already at or above minEdge is not
    // enlarged, and a zero or negative side gives 0 x 0.
    const FitCase cases[] = {
        {{100, 50}, {400, 400}, 200, {200, 100}},
        {{100, 50}, {150, 400}, 200, {150, 75}},
        {{1000, 500}, {400, 400}, 200, {400, 200}},
        {{300, 100}, {400, 400}, 200, {300, 100}},
        {{200, 100}, {400, 400}, 200, {200, 100}},
        {{3, 2}, {1, 1}, 200, {1, 1}}, // scaled to 1 x 0.667, rounded to 1 x 1
        {{0, 50}, {400, 400}, 200, {0, 0}},
        {{100, -1}, {400, 400}, 200, {0, 0}},
        {{100, 50}, {0, 400}, 200, {0, 0}},
        {{100, 50}, {400, -4}, 200, {0, 0}},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width << "x" << c.image.height << " in "
                                        << c.max.width << "x" << c.max.height);
        EXPECT_EQ(PreviewLayout::fittedSize(c.image, c.max, c.minEdge), c.expected);
    }
}

// The width tells the rounding rules apart: halves to even would turn 2.5 into 2.
TEST(PreviewLayoutTest, FittedSizeRoundsHalvesAwayFromZero)
{
    // 5 x 3 scaled by 0.5 is 2.5 x 1.5, which rounds to 3 x 2.
    EXPECT_EQ(PreviewLayout::fittedSize({5, 3}, {2.5, 100}, 1), (PreviewLayout::Size{3, 2}));
}

TEST(PreviewLayoutTest, AvailableWidthTakesTheWiderSide)
{
    const PreviewLayout::Rect screen{0, 0, 1440, 900};
    // The left side has 1000 - 8 - 8 = 984, the right one 1440 - 1360 - 16 = 64.
    EXPECT_DOUBLE_EQ(PreviewLayout::availableWidth({1000, 300, 360, 500}, screen, 8, 8), 984);
    EXPECT_DOUBLE_EQ(PreviewLayout::availableWidth({0, 300, 360, 500}, screen, 8, 8), 1064);
    // Both sides come to -16 here, which is reported as 0.
    EXPECT_DOUBLE_EQ(PreviewLayout::availableWidth({0, 0, 1440, 900}, screen, 8, 8), 0);
}

struct OriginCase
{
    const char *name;
    PreviewLayout::Size size;
    PreviewLayout::Rect anchor;
    PreviewLayout::Rect popup;
    PreviewLayout::Point expected;
};

TEST(PreviewLayoutTest, Origin)
{
    const PreviewLayout::Rect screen{0, 0, 1440, 900};
    // The y axis points up, and the preview's top edge lines up with the anchor's: 700 + 28 - 200
    // = 528. On the right x is 100 + 360 + 8 = 468. In the tie both sides have 524, too little for
    // 700, so x becomes 1440 - 8 - 700 = 732.
    const OriginCase cases[] = {
        {"right of the popup", {300, 200}, {100, 700, 360, 28}, {100, 300, 360, 528}, {468, 528}},
        {"left when the right side is full",
         {300, 200},
         {1000, 700, 360, 28},
         {1000, 300, 360, 528},
         {692, 528}},
        {"wider side, right, flush with the margin",
         {700, 200},
         {400, 700, 360, 28},
         {400, 300, 360, 528},
         {732, 528}},
        {"wider side, left, flush with the margin",
         {700, 200},
         {680, 700, 360, 28},
         {680, 300, 360, 528},
         {8, 528}},
        {"tie goes right", {700, 200}, {540, 700, 360, 28}, {540, 300, 360, 528}, {732, 528}},
        {"lifted above the bottom margin",
         {300, 200},
         {100, 100, 360, 28},
         {100, 0, 360, 528},
         {468, 8}},
        {"kept below the top margin",
         {300, 200},
         {100, 1000, 360, 28},
         {100, 300, 360, 528},
         {468, 692}},
        {"too large: left and bottom margins",
         {2000, 1000},
         {100, 700, 360, 28},
         {100, 300, 360, 528},
         {8, 8}},
    };
    for (const OriginCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewLayout::origin(c.size, c.anchor, c.popup, screen, 8, 8), c.expected);
    }
}

} // namespace
