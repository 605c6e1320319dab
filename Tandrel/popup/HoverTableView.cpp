#include "popup/HoverTableView.h"

#include <QMouseEvent>

HoverTableView::HoverTableView(QWidget *parent) : QListView(parent)
{
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Hover selects without scrolling; the keyboard's selection scrolls its row into view itself.
    setAutoScroll(false);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
}

void HoverTableView::mouseMoveEvent(QMouseEvent *event)
{
    // Hover selects; dragging must not start a rubber band or a drag, so the event stops here.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!isSelectableAt(event->position().toPoint()) || selectionModel()->isSelected(index))
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// A press on a separator, an explanation or beside the rows leaves the selection alone, and so
// does the release that ends it.
void HoverTableView::mousePressEvent(QMouseEvent *event)
{
    m_pressIgnored = !isSelectableAt(event->position().toPoint());
    if (m_pressIgnored) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void HoverTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressIgnored) {
        m_pressIgnored = false;
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

bool HoverTableView::isSelectableAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() && selectionModel() && (model()->flags(index) & Qt::ItemIsSelectable);
}
