#pragma once

#include <QStyledItemDelegate>

// Paints the popup's rows: an entry's thumbnail or title with its shortcut hint, the empty-pane
// text, a footer command, or the separator line.
class MenuRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int thumbHeight = 48;
    static constexpr int horizontalInset = 12; // content from each side of the row
    static constexpr int highlightInset = 6;   // the rounded selection from each side

    using QStyledItemDelegate::QStyledItemDelegate;

    // 48 × the aspect ratio, clamped to 24…140; 48 for an image without height.
    static int thumbWidth(const QSize &imageSize);
    // The design's 13 points scaled by the desktop's font, base.
    static QFont rowFont(const QFont &base);
    // Hints and empty-state texts: at least TextStyle::minimumContrast on the row.
    static QColor secondaryColor(const QPalette &palette, bool selected);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
