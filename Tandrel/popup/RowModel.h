#pragma once

#include <QAbstractListModel>
#include <QImage>

#include <functional>
#include <optional>

#include "popup/PopupRows.h"

// The rows of one popup pane as a list model; the whole list is replaced at each rebuild.
class RowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        HintRole = Qt::UserRole + 1, // the shortcut hint, right-aligned
        SecondaryRole,               // true for the empty-pane text, drawn in the secondary colour
        SeparatorRole,               // true for the thin line above the footer
    };
    using ThumbnailProvider = std::function<std::optional<QImage>(const ClipItem &)>;

    explicit RowModel(QObject *parent = nullptr);

    // Asked lazily, only for rows being painted.
    void setThumbnailProvider(ThumbnailProvider provider);
    void setRows(const QList<Row> &rows);
    // TextStyle::layoutScale of the view's font: rows holding text grow by it.
    void setTextScale(double scale) { m_textScale = scale; }
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    static QString accessibleText(const Row::Item &item);

    QList<Row> m_rows;
    ThumbnailProvider m_thumbnail;
    double m_textScale = 1;
};
