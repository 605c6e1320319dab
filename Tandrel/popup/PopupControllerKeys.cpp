/*
 * Turns keys, clicks and footer rows into moves of the selection and actions on the store. One row
 * is selected across two tables, and m_activePane says in which; select() and
 * tableViewSelectionDidChange() clear the other table, with m_isSyncingSelection keeping those
 * changes from coming back as the user's. Return, clicks and quick numbers meet in activate(),
 * which closes the popup before it pastes. select() leaves the preview alone, so the code that
 * moves the selection finishes with updatePreview().
 */
#include "popup/PopupController.h"

#include "HistoryStore.h"
#include "popup/ClipPanel.h"
#include "popup/HoverTableView.h"
#include "popup/RowModel.h"
#include "recorder/Paster.h"
#include "shell/PreferencesWindowController.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

bool PopupController::doCommand(QKeyEvent &event)
{
    // modifierSet() ignores the keypad flag, so the keypad's Enter still counts as unmodified
    // here. False tells the caller that the key was not used.
    if (PopupRows::modifierSet(event) != PopupRows::Modifiers::none)
        return false;
    switch (event.key()) {
    case Qt::Key_Down:
        moveSelection(+1);
        return true;
    case Qt::Key_Up:
        moveSelection(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // selectedRowContent() gives a copy, so the row outlives any change activate() makes to
        // the lists. The key counts as used even with nothing selected.
        if (const std::optional<Row> row = selectedRowContent())
            activate(*row);
        return true;
    case Qt::Key_Escape:
        // With a search typed, the first Escape only empties it; the next one closes the popup.
        if (m_searchField->text().isEmpty()) {
            hide(false);
        } else {
            m_searchField->clear();
            refilter(QString(), std::nullopt);
        }
        return true;
    default:
        return false;
    }
}

void PopupController::textDidChange()
{
    refilter(m_searchField->text(), std::nullopt);
}

int PopupController::selectedRow(Pane pane) const
{
    const QModelIndexList selected = table(pane)->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

std::optional<Row> PopupController::selectedRowContent() const
{
    const int row = selectedRow(m_activePane);
    const QList<Row> &list = rows(m_activePane);
    // The row is -1 without a selection.
    if (row < 0 || row >= list.size())
        return std::nullopt;
    return list.at(row);
}

std::optional<ClipItem> PopupController::selectedItem() const
{
    const std::optional<Row> row = selectedRowContent();
    if (!row || !row->asItem())
        return std::nullopt;
    return row->asItem()->item;
}

// Makes the row the only selection in both panes. The flag covers both table changes, so
// tableViewSelectionDidChange() does not react half-way through. It ends as false and is not
// restored, so a caller that had set it itself would lose its guard here.
void PopupController::select(Pane pane, int row)
{
    m_isSyncingSelection = true;
    m_activePane = pane;
    table(pane == Pane::history ? Pane::pins : Pane::history)->clearSelection();
    HoverTableView *view = table(pane);
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
    m_isSyncingSelection = false;
}

// Considers items only: with no match the footer stays unselected, so Return does nothing instead
// of running Clear all. selectedRow() is then -1, and the next Down starts at the first selectable
// row.
void PopupController::selectFirstItemRow()
{
    if (const std::optional<RowPosition> first =
            PopupRows::firstItemPosition(historyRows(), pinRows())) {
        select(first->pane, first->row);
        return;
    }
    m_isSyncingSelection = true;
    m_tableView->clearSelection();
    m_pinTableView->clearSelection();
    m_activePane = Pane::history;
    m_isSyncingSelection = false;
}

void PopupController::moveSelection(int by)
{
    const QList<RowPosition> positions = PopupRows::selectablePositions(historyRows(), pinRows());
    const std::optional<RowPosition> next =
        PopupRows::step(positions, {m_activePane, selectedRow(m_activePane)}, by);
    if (!next)
        return;
    select(next->pane, next->row);
    updatePreview();
}

void PopupController::tableViewSelectionDidChange(HoverTableView *changed)
{
    if (m_isSyncingSelection)
        return;
    const Pane pane = changed == m_pinTableView ? Pane::pins : Pane::history;
    // A table that has just lost its selection must not become the active pane.
    if (selectedRow(pane) < 0)
        return;
    m_isSyncingSelection = true;
    m_activePane = pane;
    table(pane == Pane::history ? Pane::pins : Pane::history)->clearSelection();
    m_isSyncingSelection = false;
    updatePreview();
}

void PopupController::rowClicked(HoverTableView *clicked, int row)
{
    const QList<Row> &list = clicked == m_pinTableView ? pinRows() : historyRows();
    // Copied because activate() takes a reference, and the list may be replaced while it closes
    // the popup or changes the store.
    if (row >= 0 && row < list.size())
        activate(Row(list.at(row)));
}

void PopupController::activate(const Row &row)
{
    if (const Row::Item *item = row.asItem()) {
        const ClipItem entry = item->item;
        hide(false);
        m_paster.paste(entry, m_store, m_previousApp);
        m_store.touch(entry.id, QDateTime::currentDateTimeUtc());
        return;
    }
    const Row::Action *action = row.asAction();
    if (!action)
        return;
    switch (action->action) {
    case FooterAction::clearAll:
        confirmClearAll();
        break;
    case FooterAction::preferences:
        openPreferences();
        break;
    case FooterAction::about:
        hide(false);
        m_showAbout();
        break;
    case FooterAction::quit:
        quit();
        break;
    }
}

void PopupController::choose(int quickIndex)
{
    for (const Row &row : historyRows()) {
        if (const Row::Item *item = row.asItem(); item && item->quickIndex == quickIndex) {
            // A copy again, and the return must follow at once: after activate() the list being
            // looped over may have changed.
            activate(Row(row));
            return;
        }
    }
}

// Looks the letter up in the store and not in the rows, so a search that hides the entry does not
// matter. Only a single lower-case ASCII letter passes; on false nothing was pasted and the popup
// was not closed.
bool PopupController::pasteShortcutLetter(const QString &letter)
{
    if (letter.size() != 1 || letter < QLatin1String("a") || letter > QLatin1String("z"))
        return false;
    const std::optional<ClipItem> entry = m_store.item(letter);
    if (!entry)
        return false;
    hide(false);
    m_paster.paste(*entry, m_store, m_previousApp);
    m_store.touch(entry->id, QDateTime::currentDateTimeUtc());
    return true;
}

void PopupController::togglePinSelected()
{
    const std::optional<ClipItem> entry = selectedItem();
    if (!entry)
        return;
    // The store's notice refilters, keeping this entry selected.
    m_store.togglePin(entry->id, QDateTime::currentDateTimeUtc());
}

void PopupController::deleteSelected()
{
    // Pane and row are noted before the removal, because the rebuilt rows no longer tell where the
    // entry stood.
    const Pane pane = m_activePane;
    const int row = selectedRow(pane);
    const std::optional<ClipItem> entry = selectedItem();
    if (!entry)
        return;
    {
        // The flag holds only while the store removes the entry; the rollback restores it at the
        // end of the block, before the rows are rebuilt.
        const QScopedValueRollback deleting(m_deleting, true);
        m_store.remove(entry->id);
    }
    m_thumbCache.remove(entry->id);
    m_previewCache.remove(entry->id);
    rebuildRows(m_searchField->text());
    // With items in rows 0 to 2, deleting row 1 selects the new row 1, and deleting row 2 also
    // selects row 1. If this pane has no item left, the other may.
    if (const std::optional<int> next = PopupRows::rowAfterDeletion(rows(pane), row))
        select(pane, *next);
    else
        selectFirstItemRow();
    const double height = applyPanes(m_panel->screen()).panelHeight;
    setPanelHeightKeepingTop(height, false);
    updatePreview();
}

void PopupController::openPreferences()
{
    hide(false);
    m_preferences.show();
}

void PopupController::quit()
{
    m_terminate();
}

void PopupController::confirmClearAll()
{
    hide(false);
    if (!m_askClearAll())
        return;
    m_store.clearAll();
    // Both caches are keyed by entry id and would otherwise hold images of entries that are gone.
    m_thumbCache.clear();
    m_previewCache.clear();
}
