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
    if (!index.isValid() || !selectionModel() || selectionModel()->isSelected(index))
        return;
    if (!(model()->flags(index) & Qt::ItemIsSelectable))
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}
