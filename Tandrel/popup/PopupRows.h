#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

#include "ClipItem.h"

class QKeyEvent;

// The two tables of the popup, always walked history first.
enum class Pane { history, pins };

// The footer commands, in the order their rows appear.
enum class FooterAction { clearAll, preferences, about, quit };

// One row of either pane: an entry, the explanation of an empty list, a footer command or the
// thin line above the footer.
struct Row
{
    struct Item
    {
        ClipItem item;
        std::optional<int> quickIndex; // 0 to 8 for the first nine history rows
    };
    struct Empty
    {
        QString text;
    };
    struct Action
    {
        FooterAction action;
    };
    struct Separator
    {
    };

    std::variant<Item, Empty, Action, Separator> value;

    const Item *asItem() const { return std::get_if<Item>(&value); }
    const Empty *asEmpty() const { return std::get_if<Empty>(&value); }
    const Action *asAction() const { return std::get_if<Action>(&value); }
    bool isSeparator() const { return std::holds_alternative<Separator>(value); }

    static Row item(const ClipItem &item, std::optional<int> quickIndex = std::nullopt)
    {
        return Row{Item{item, quickIndex}};
    }
    static Row empty(const QString &text) { return Row{Empty{text}}; }
    static Row action(FooterAction action) { return Row{Action{action}}; }
    static Row separator() { return Row{Separator{}}; }
};

// A selectable place: a pane and a row index in it.
struct RowPosition
{
    Pane pane = Pane::history;
    int row = -1;
    bool operator==(const RowPosition &) const = default;
};

// The pure part of the popup: which rows the two panes hold, their heights and texts, and the
// key tests. Everything here is independent of widgets.
namespace PopupRows {

inline constexpr double standardRowHeight = 28;
inline constexpr int quickIndexCount = 9;

struct Lists
{
    QList<Row> historyRows;
    QList<Row> pinRows;
};

// matches: the store's search result, in order; storeIsEmpty: whether the whole store is empty.
Lists build(const QList<ClipItem> &matches, bool storeIsEmpty);

// textScale: TextStyle::layoutScale, by which rows holding text grow; image rows and separators
// hold none. Whole pixels.
double rowHeight(const Row &row, double textScale = 1);
// The height of the row at index, a text row's past the end.
double rowHeight(const QList<Row> &rows, int index, double textScale = 1);
bool isSelectable(const QList<Row> &rows, int index);
// The sum of the row heights; 0 for no rows.
double rowsHeight(const QList<Row> &rows, double textScale = 1);

// Item and action rows of the history pane, then of the pins pane.
QList<RowPosition> selectablePositions(const QList<Row> &historyRows, const QList<Row> &pinRows);
// The first item row, history pane first; none when neither pane has one.
std::optional<RowPosition> firstItemPosition(const QList<Row> &historyRows,
                                             const QList<Row> &pinRows);
// One step from current through positions, wrapping at both ends; current need not be listed.
std::optional<RowPosition> step(const QList<RowPosition> &positions, const RowPosition &current,
                                int by);
// Where the selection goes after the item at row was deleted from rows' predecessor: the last
// item row at or above it, else the first item row; none when no item row is left.
std::optional<int> rowAfterDeletion(const QList<Row> &rows, int deletedRow);
// The first item row with the entry id; -1 when none.
int indexOfItem(const QList<Row> &rows, const QUuid &id);

QString footerTitle(FooterAction action);
// The platform's own key names, e.g. "Ctrl+Alt+Shift+Backspace"; empty for About.
QString footerHint(FooterAction action);
// The digit hint of a quick row ("Ctrl+Shift+1"), else the pin letter's, else empty.
QString itemHint(const Row::Item &item);
// For a text entry its first 1500 characters, else its one-line title.
QString itemToolTip(const ClipItem &item);

// The popup's exact modifier sets over Ctrl, Shift and Alt; Meta held matches none.
enum class Modifiers { none, ctrl, ctrlShift, ctrlAltShift, other };
Modifiers modifierSet(const QKeyEvent &event);
// 1 to 9 for a digit key on the main row or the keypad, judged by the physical key where the
// event carries one so that Shift and the layout's characters do not matter.
std::optional<int> digit(const QKeyEvent &event);
// The key's character without modifiers, lower case: "a".."z", ","; empty for other keys.
QString keyCharacter(const QKeyEvent &event);

} // namespace PopupRows
