/*
 * Fills the two row models from the store, sizes the popup to them and supplies the rows'
 * thumbnails. refilter() is the full path: rebuild, restore a selection, resize, then update the
 * preview. Thumbnails come from memory, then from a stored file, and otherwise from a pool thread,
 * with a repaint once one arrives.
 */
#include "popup/PopupController.h"

#include "ClipboardImage.h"
#include "HistoryStore.h"
#include "popup/ClipPanel.h"
#include "popup/HoverTableView.h"
#include "popup/RowModel.h"

#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

void PopupController::rebuildRows(const QString &query)
{
    // The second argument concerns the whole store and not the matches, so that an empty history
    // and a fruitless search get different texts.
    const PopupRows::Lists lists =
        PopupRows::build(m_store.search(query), m_store.items().isEmpty());
    m_historyModel->setRows(lists.historyRows);
    m_pinModel->setRows(lists.pinRows);
}

// The selection is set again after each rebuild: on the entry to keep if it is still listed,
// otherwise on the first item. The preview comes last because it is placed by the row's final
// position on screen.
void PopupController::refilter(const QString &query, const std::optional<QUuid> &keeping)
{
    rebuildRows(query);
    bool kept = false;
    if (keeping) {
        // Both panes are searched, since pinning or unpinning moves the entry from one to the
        // other.
        for (Pane pane : {Pane::history, Pane::pins}) {
            const int row = PopupRows::indexOfItem(rows(pane), *keeping);
            if (row >= 0) {
                select(pane, row);
                kept = true;
                break;
            }
        }
    }
    if (!kept)
        selectFirstItemRow();
    const double height = applyPanes(m_panel->screen()).panelHeight;
    setPanelHeightKeepingTop(height, true);
    updatePreview();
}

double PopupController::contentHeight(const QList<Row> &rows, HoverTableView *table) const
{
    // No rows means no height at all, without the added margin.
    if (rows.isEmpty())
        return 0;
    const double needed = PopupRows::rowsHeight(rows, m_textScale) + 20;
    // An open pane keeps the height it has, so the popup does not shrink as the user types; a
    // closed one has none, and each opening is sized to what it lists.
    if (!m_panel->isVisible())
        return needed;
    // Applies pending layout changes, so that height() below is the current one.
    if (QLayout *layout = m_panel->layout())
        layout->activate();
    return std::max(needed, double(table->height()));
}

const QList<Row> &PopupController::historyRows() const
{
    return m_historyModel->rows();
}

const QList<Row> &PopupController::pinRows() const
{
    return m_pinModel->rows();
}

const QList<Row> &PopupController::rows(Pane pane) const
{
    return pane == Pane::pins ? pinRows() : historyRows();
}

HoverTableView *PopupController::table(Pane pane) const
{
    return pane == Pane::pins ? m_pinTableView : m_tableView;
}

// Answers at once and does not wait for decoding. An empty result for an image may mean that it is
// being made; thumbnailMade() then repaints both tables.
std::optional<QImage> PopupController::thumbnail(const ClipItem &item)
{
    if (item.kind != ClipKind::image)
        return std::nullopt;
    const std::optional<QString> path = m_store.imageURL(item);
    if (!path)
        return std::nullopt;
    if (const auto cached = m_thumbCache.constFind(item.id); cached != m_thumbCache.constEnd())
        return *cached;
    // A small file made earlier; decoding the image itself is a worker's job.
    if (std::optional<QImage> stored = m_store.thumbnails().read(*item.imageFilename)) {
        cacheThumb(*stored, item.id);
        return stored;
    }
    requestThumbnail(item, *path);
    return std::nullopt;
}

void PopupController::requestThumbnail(const ClipItem &item, const QString &path)
{
    if (m_thumbsInMaking.contains(item.id))
        return;
    m_thumbsInMaking.insert(item.id);
    // The controller may be destroyed while the worker runs. The worker therefore uses only its
    // own copies, and the guard is tested back on the application's thread.
    const QPointer<PopupController> guard(this);
    QThreadPool::globalInstance()->start(
        [guard, files = m_store.thumbnails(), id = item.id, path, name = *item.imageFilename] {
            const std::optional<QImage> image = files.make(path, name);
            // Sent to the application object, because the controller may no longer exist to
            // receive it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, id, image] {
                    if (guard)
                        guard->thumbnailMade(id, image);
                },
                Qt::QueuedConnection);
        });
}

void PopupController::thumbnailMade(const QUuid &id, const std::optional<QImage> &image)
{
    // Removed even after a failure, or the entry could not be tried again. A failure also causes
    // no repaint, so it does not set off another attempt by itself.
    m_thumbsInMaking.remove(id);
    // Closing empties the cache; a thumbnail that arrives after it waits in its file.
    if (!image || image->isNull() || !m_panel->isVisible())
        return;
    cacheThumb(*image, id);
    m_tableView->viewport()->update();
    m_pinTableView->viewport()->update();
}

void PopupController::cacheThumb(const QImage &image, const QUuid &id)
{
    if (m_thumbCache.size() > thumbCacheLimit)
        m_thumbCache.clear();
    m_thumbCache.insert(id, image);
}
