/*
 * Holds the popup's rules that need no window: which rows each pane lists, how tall they are,
 * where the selection may go, and how key events and hints are read and written. build() turns the
 * store's matches into two lists, and the other row functions take those lists as they are, so an
 * index is valid only until the next build. The functions keep no state between calls. Quick
 * indexes count from 0, while digit() and the hints count from 1.
 */
#include "popup/PopupRows.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace PopupRows {

// Keeps the order of the matches within each pane. The footer actions always close the history
// list, so that list is never empty, even when only pins match.
Lists build(const QList<ClipItem> &matches, bool storeIsEmpty)
{
    Lists lists;
    int position = 0;
    for (const ClipItem &item : matches) {
        if (item.pinned) {
            lists.pinRows.append(Row::item(item));
            continue;
        }
        // Pinned entries do not advance the position: for matches A, pinned B, C, the quick
        // indexes are 0 for A and 1 for C.
        std::optional<int> quick;
        if (position < quickIndexCount)
            quick = position;
        lists.historyRows.append(Row::item(item, quick));
        ++position;
    }
    if (lists.historyRows.isEmpty() && lists.pinRows.isEmpty())
        lists.historyRows.append(Row::empty(storeIsEmpty
                                                ? QStringLiteral("Copy something to get started")
                                                : QStringLiteral("No matches")));
    // With only pins matching there is nothing above the footer to set apart, so no separator is
    // added.
    if (!lists.historyRows.isEmpty())
        lists.historyRows.append(Row::separator());
    for (FooterAction action : {FooterAction::clearAll, FooterAction::preferences,
                                FooterAction::about, FooterAction::quit})
        lists.historyRows.append(Row::action(action));
    return lists;
}

// Image rows and separators have fixed heights; only rows of text grow with the scale. Rounding is
// done per row, so a sum of rows is whole too: the empty row at a scale of 1.25 is 36 × 1.25 = 45.
double rowHeight(const Row &row, double textScale)
{
    const Row::Item *item = row.asItem();
    if (item && item->item.kind == ClipKind::image)
        return 56;
    if (row.isSeparator())
        return 11;
    return std::round((row.asEmpty() ? 36 : standardRowHeight) * textScale);
}

double rowHeight(const QList<Row> &rows, int index, double textScale)
{
    // An index outside the list gets the height of a standard row instead of failing.
    if (index < 0 || index >= rows.size())
        return std::round(standardRowHeight * textScale);
    return rowHeight(rows.at(index), textScale);
}

bool isSelectable(const QList<Row> &rows, int index)
{
    if (index < 0 || index >= rows.size())
        return false;
    const Row &row = rows.at(index);
    // Separators and the empty notice are passed over by the arrow keys; footer actions are not.
    return row.asItem() || row.asAction();
}

double rowsHeight(const QList<Row> &rows, double textScale)
{
    double sum = 0;
    for (const Row &row : rows)
        sum += rowHeight(row, textScale);
    return sum;
}

// The order here is the order of the arrow keys: history items, the footer, then pins. Down from
// Quit thus reaches the first pin.
QList<RowPosition> selectablePositions(const QList<Row> &historyRows, const QList<Row> &pinRows)
{
    QList<RowPosition> positions;
    for (int i = 0; i < historyRows.size(); ++i)
        if (isSelectable(historyRows, i))
            positions.append({Pane::history, i});
    for (int i = 0; i < pinRows.size(); ++i)
        if (isSelectable(pinRows, i))
            positions.append({Pane::pins, i});
    return positions;
}

// Leaves footer actions out, unlike selectablePositions(), so that an action is not selected by
// default.
std::optional<RowPosition> firstItemPosition(const QList<Row> &historyRows,
                                             const QList<Row> &pinRows)
{
    for (int i = 0; i < historyRows.size(); ++i)
        if (historyRows.at(i).asItem())
            return RowPosition{Pane::history, i};
    for (int i = 0; i < pinRows.size(); ++i)
        if (pinRows.at(i).asItem())
            return RowPosition{Pane::pins, i};
    return std::nullopt;
}

std::optional<RowPosition> step(const QList<RowPosition> &positions, const RowPosition &current,
                                int by)
{
    if (positions.isEmpty())
        return std::nullopt;
    // A current position that is not listed gives -1, which suits both directions: +1 leads to 0,
    // the first position, and -1 to -2, which becomes the last.
    const int i = int(positions.indexOf(current));
    int n = i + by;
    if (n < 0)
        n = int(positions.size()) - 1;
    // Passing an end goes to the other end and not on by the remainder: with five positions, index
    // 4 and +1 give 0, and index 0 and -1 give 4.
    if (n >= positions.size())
        n = 0;
    return positions.at(n);
}

// Expects the rows as they are after the deletion, with the index from before it. The entry that
// moved up into the gap is chosen, else the nearest item above; the first item serves when none
// lies at or above the gap. Empty when the pane has no items.
std::optional<int> rowAfterDeletion(const QList<Row> &rows, int deletedRow)
{
    std::optional<int> first;
    std::optional<int> atOrAbove;
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows.at(i).asItem())
            continue;
        if (!first)
            first = i;
        if (i <= deletedRow)
            atOrAbove = i;
    }
    return atOrAbove ? atOrAbove : first;
}

int indexOfItem(const QList<Row> &rows, const QUuid &id)
{
    for (int i = 0; i < rows.size(); ++i)
        if (const Row::Item *item = rows.at(i).asItem(); item && item->item.id == id)
            return i;
    return -1;
}

QString footerTitle(FooterAction action)
{
    switch (action) {
    case FooterAction::clearAll:
        return QStringLiteral("Clear all");
    case FooterAction::preferences:
        return QStringLiteral("Preferences…");
    case FooterAction::about:
        return QStringLiteral("About");
    case FooterAction::quit:
        return QStringLiteral("Quit");
    }
    return {};
}

static QString keyText(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

QString footerHint(FooterAction action)
{
    switch (action) {
    case FooterAction::clearAll:
        return keyText(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Backspace);
    case FooterAction::preferences:
        return keyText(Qt::CTRL | Qt::Key_Comma);
    case FooterAction::about:
        return {};
    case FooterAction::quit:
        return keyText(Qt::CTRL | Qt::Key_Q);
    }
    return {};
}

QString itemHint(const Row::Item &item)
{
    // The quick number wins when an entry also has a letter. Index 0 gives the key 1, and index 8
    // the key 9.
    if (item.quickIndex)
        return keyText(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_1 + *item.quickIndex));
    if (item.item.shortcutLetter && item.item.shortcutLetter->size() == 1) {
        // Qt's key codes for letters are their upper-case characters.
        const QChar letter = item.item.shortcutLetter->at(0).toUpper();
        return keyText(
            QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key(letter.unicode())));
    }
    return {};
}

QString itemToolTip(const ClipItem &item)
{
    if (item.kind != ClipKind::text)
        return item.preview();
    // Characters as the user sees them (grapheme clusters), found in a window of the text's
    // beginning that grows only while it is too short: a copy may be 500,000 characters long.
    constexpr int limit = 1500;
    const QString &text = item.text;
    // The first window is 6000 code units. Plain text reaches 1500 clusters long before that, so
    // even a huge copy is done in one round; an empty text ends at once with an empty result.
    qsizetype window = std::min(text.size(), qsizetype(4 * limit));
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).first(window));
        qsizetype end = 0;
        int count = 0;
        while (count < limit) {
            // The finder gives -1 past the window's end, which stops the count early when the
            // window holds fewer clusters than the limit.
            const qsizetype next = finder.toNextBoundary();
            if (next < 0)
                break;
            end = next;
            ++count;
        }
        // A boundary at the window's end may be none in the whole text.
        if (window == text.size() || (count == limit && end < window))
            return text.left(end);
        // Doubling ends at the text's own size, where the test above always returns. A text of
        // 10,000 units that needs more than 6000 is next read whole.
        window = std::min(text.size(), 2 * window);
    }
}

Modifiers modifierSet(const QKeyEvent &event)
{
    // Masking drops the keypad and group flags, which would otherwise make the exact comparisons
    // below fail. Combinations are matched whole, so Ctrl+Alt is other and not ctrl.
    const Qt::KeyboardModifiers m = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                                         Qt::AltModifier | Qt::MetaModifier);
    if (m == Qt::NoModifier)
        return Modifiers::none;
    if (m == Qt::ControlModifier)
        return Modifiers::ctrl;
    if (m == (Qt::ControlModifier | Qt::ShiftModifier))
        return Modifiers::ctrlShift;
    if (m == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        return Modifiers::ctrlAltShift;
    return Modifiers::other;
}

// Gives 1 to 9, not a quick index. Reading the physical key first keeps the digits working where
// Shift or the layout changes the symbol: Shift+1 may arrive as an exclamation mark, but its code
// 10 still gives 1.
std::optional<int> digit(const QKeyEvent &event)
{
    // X keycodes (evdev + 8) of 1..9 on the main row, then of the keypad's 1..9.
    static constexpr quint32 mainRow[] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    static constexpr quint32 keypad[] = {87, 88, 89, 83, 84, 85, 79, 80, 81};
    if (const quint32 code = event.nativeScanCode(); code != 0) {
        for (int d = 0; d < 9; ++d)
            if (mainRow[d] == code || keypad[d] == code)
                return d + 1;
    }
    // Reached without a native code or with one in neither table; the key's own meaning then
    // decides.
    if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9)
        return event.key() - Qt::Key_0;
    return std::nullopt;
}

// Qt reports a letter key by its upper-case code with or without Shift, so the result is lower
// case in both cases, the form pasteShortcutLetter() accepts. Key_C lies 2 after Key_A and gives
// c. Keys other than letters and the comma give an empty string.
QString keyCharacter(const QKeyEvent &event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key == Qt::Key_Comma)
        return QStringLiteral(",");
    return {};
}

} // namespace PopupRows
