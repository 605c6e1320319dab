#include "PopupTestSupport.h"

#include <QAccessible>
#include <QKeySequence>

namespace {

using PopupAccessibilityTest = PopupTestSupport::PopupFixture;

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

    const auto text = [this](Pane pane, int row) {
        const QAbstractItemModel *model = Access::table(*m_popup, pane)->model();
        return model->index(row, 0).data(Qt::AccessibleTextRole).toString();
    };
    const auto keys = [](QKeyCombination combination) {
        return QKeySequence(combination).toString(QKeySequence::NativeText);
    };
    const QString ctrl1 = keys(Qt::CTRL | Qt::SHIFT | Qt::Key_1);
    EXPECT_TRUE(text(Pane::history, 0).startsWith(QStringLiteral("first line second line")))
        << text(Pane::history, 0).toStdString();
    EXPECT_TRUE(text(Pane::history, 0).endsWith(ctrl1)) << text(Pane::history, 0).toStdString();
    EXPECT_FALSE(text(Pane::history, 0).contains(QStringLiteral("pinned")));

    const QChar letter = pinned.shortcutLetter.value().at(0).toUpper();
    EXPECT_EQ(text(Pane::pins, 0), QStringLiteral("pinned text, pinned, ") +
                                       keys(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier,
                                                            Qt::Key(letter.unicode()))));
}

} // namespace
