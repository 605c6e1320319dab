/*
 * Checks what the popup tells a screen reader and whether its secondary text can be read against
 * the row behind it. The accessibility tests fill a popup through the shared fixture, show it, and
 * read names from the widgets and row text from the list models. The colour test needs no popup:
 * it asks MenuRowDelegate for a colour under three palettes.
 */
#include "PopupTestSupport.h"

#include "popup/MenuRowDelegate.h"
#include "popup/TextStyle.h"

#include <QAccessible>
#include <QKeySequence>
#include <QStyle>

namespace {

using PopupAccessibilityTest = PopupTestSupport::PopupFixture;

// Returns an empty string when Qt has no accessible interface for the widget, so a missing one
// shows up as a failed name comparison.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(PopupAccessibilityTest, SearchFieldListsAndPreviewAreNamed)
{
    addPinned(QStringLiteral("pinned"));
    addText(QStringLiteral("loose"));
    m_popup->show();

    EXPECT_EQ(accessibleName(search()), QStringLiteral("Search the clipboard history"));
    EXPECT_EQ(accessibleName(Access::table(*m_popup, Pane::history)),
              QStringLiteral("Clipboard history"));
    EXPECT_EQ(accessibleName(Access::table(*m_popup, Pane::pins)),
              QStringLiteral("Pinned entries"));
    EXPECT_EQ(Access::preview(*m_popup).window()->accessibleName(),
              QStringLiteral("Image preview"));
}

TEST_F(PopupAccessibilityTest, RowsSayTheirTextPinAndShortcut)
{
    const ClipItem pinned = addPinned(QStringLiteral("pinned text"));
    addText(QStringLiteral("first line\nsecond line"));
    m_popup->show();

    // Reads the role straight from the model, so the test does not depend on how a row is painted.
    const auto text = [this](Pane pane, int row) {
        const QAbstractItemModel *model = Access::table(*m_popup, pane)->model();
        return model->index(row, 0).data(Qt::AccessibleTextRole).toString();
    };
    const auto keys = [](QKeyCombination combination) {
        return QKeySequence(combination).toString(QKeySequence::NativeText);
    };
    const QString ctrl1 = keys(Qt::CTRL | Qt::SHIFT | Qt::Key_1);
    // The line break in the entry must become a space, so that the row reads as one line.
    EXPECT_TRUE(text(Pane::history, 0).startsWith(QStringLiteral("first line second line")))
        << text(Pane::history, 0).toStdString();
    EXPECT_TRUE(text(Pane::history, 0).endsWith(ctrl1)) << text(Pane::history, 0).toStdString();
    EXPECT_FALSE(text(Pane::history, 0).contains(QStringLiteral("pinned")));

    // Qt's key codes for letters equal their upper-case character codes, so "b" must become "B"
    // before it can be cast to Qt::Key_B.
    const QChar letter = pinned.shortcutLetter.value().at(0).toUpper();
    EXPECT_EQ(text(Pane::pins, 0), QStringLiteral("pinned text, pinned, ") +
                                       keys(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier,
                                                            Qt::Key(letter.unicode()))));
}

} // namespace

namespace {

TEST(RowColoursTest, HintsAreReadableOnEveryRowBackground)
{
    QPalette light = QApplication::style()->standardPalette();
    // Only the four roles read in the loop below are set; a check that uses another role has to
    // set it here too.
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 34));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::Highlight, QColor(10, 100, 215));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    // A pale highlight under white text, as some themes have.
    QPalette pale = light;
    pale.setColor(QPalette::Highlight, QColor(120, 170, 230));
    pale.setColor(QPalette::HighlightedText, Qt::white);
    for (const auto &[name, palette] :
         {std::pair{"light", light}, std::pair{"dark", dark}, std::pair{"pale", pale}}) {
        for (const bool selected : {false, true}) {
            const QColor background =
                palette.color(selected ? QPalette::Highlight : QPalette::Base);
            const QColor text =
                palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
            // Some themes give even the main text less contrast than the minimum. The hint then
            // only has to match that text, so the row's own text colour would always pass.
            const double needed =
                std::min(TextStyle::minimumContrast, TextStyle::contrastRatio(text, background));
            EXPECT_GE(TextStyle::contrastRatio(MenuRowDelegate::secondaryColor(palette, selected),
                                               background),
                      needed)
                << name << (selected ? " selected" : "");
        }
    }
}

} // namespace
