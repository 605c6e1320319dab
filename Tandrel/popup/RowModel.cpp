/*
 * Serves one popup pane's rows to a Qt view as a flat list. setRows swaps the stored list inside a
 * model reset, after which the view asks rowCount, data and flags afresh; heights, hints and
 * selectability are computed by PopupRows, so data mainly maps roles to those calls. The thumbnail
 * and text scale setters signal nothing, so a view keeps what it has already fetched until it asks
 * again.
 */
#include "popup/RowModel.h"

#include <QSize>

RowModel::RowModel(QObject *parent) : QAbstractListModel(parent) {}

void RowModel::setThumbnailProvider(ThumbnailProvider provider)
{
    m_thumbnail = std::move(provider);
}

void RowModel::setRows(const QList<Row> &rows)
{
    // The reset invalidates persistent indexes, so a view loses its selection and current row
    // here.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int RowModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// What a screen reader says for an entry row: its text, whether it is pinned, its shortcut.
QString RowModel::accessibleText(const Row::Item &item)
{
    // A pinned entry with a hint reads like "some text, pinned, Ctrl+Shift+1".
    QStringList parts{item.item.preview()};
    if (item.item.pinned)
        parts << QStringLiteral("pinned");
    if (const QString hint = PopupRows::itemHint(item); !hint.isEmpty())
        parts << hint;
    return parts.join(QStringLiteral(", "));
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // These roles are answered for all kinds of row; the later ones depend on the kind held.
    switch (role) {
    case Qt::SizeHintRole:
        return QSize(0, int(PopupRows::rowHeight(row, m_textScale)));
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
        case Qt::AccessibleTextRole:
            return accessibleText(*item);
        case Qt::AccessibleDescriptionRole:
            return PopupRows::itemToolTip(item->item);
        case Qt::DecorationRole:
            // Nothing is cached here: the provider runs on each query, and without a provider or
            // an image the row has no decoration.
            if (m_thumbnail)
                if (std::optional<QImage> thumb = m_thumbnail(item->item))
                    return *thumb;
            return {};
        default:
            return {};
        }
    }
    if (const Row::Empty *empty = row.asEmpty())
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(empty->text)
                                                                         : QVariant();
    if (const Row::Action *action = row.asAction()) {
        if (role == Qt::DisplayRole)
            return PopupRows::footerTitle(action->action);
        if (role == Qt::AccessibleTextRole) {
            const QString hint = PopupRows::footerHint(action->action);
            // About has no hint, so its title stands without a trailing comma.
            return hint.isEmpty()
                       ? PopupRows::footerTitle(action->action)
                       : PopupRows::footerTitle(action->action) + QStringLiteral(", ") + hint;
        }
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
    // Rows that cannot be selected stay enabled, so they are not treated as disabled.
    return Qt::ItemIsEnabled;
}
