#include "popup/RowModel.h"

#include <QSize>

RowModel::RowModel(QObject *parent) : QAbstractListModel(parent) {}

void RowModel::setThumbnailProvider(ThumbnailProvider provider)
{
    m_thumbnail = std::move(provider);
}

void RowModel::setRows(const QList<Row> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int RowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::SizeHintRole:
        return QSize(0, int(PopupRows::rowHeight(row)));
    case SeparatorRole:
        return row.isSeparator();
    case SecondaryRole:
        return row.asEmpty() != nullptr;
    default:
        break;
    }
    if (const Row::Item *item = row.asItem()) {
        switch (role) {
        case Qt::DisplayRole:
            return item->item.preview();
        case Qt::ToolTipRole:
            return PopupRows::itemToolTip(item->item);
        case HintRole:
            return PopupRows::itemHint(*item);
        case Qt::DecorationRole:
            if (m_thumbnail)
                if (std::optional<QImage> thumb = m_thumbnail(item->item))
                    return *thumb;
            return {};
        default:
            return {};
        }
    }
    if (const Row::Empty *empty = row.asEmpty())
        return role == Qt::DisplayRole ? QVariant(empty->text) : QVariant();
    if (const Row::Action *action = row.asAction()) {
        if (role == Qt::DisplayRole)
            return PopupRows::footerTitle(action->action);
        if (role == HintRole)
            return PopupRows::footerHint(action->action);
    }
    return {};
}

Qt::ItemFlags RowModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (PopupRows::isSelectable(m_rows, index.row()))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}
