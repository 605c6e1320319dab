/*
 * Draws one popup row from the roles its model supplies. A separator is only a line and ends the
 * painting early; other rows get the selection, then the hint at the right, then a thumbnail or a
 * title in the space the hint leaves. Fonts and colours come from the style option and heights
 * from the model, so painting keeps no state between rows and one delegate can serve several
 * tables.
 */
#include "popup/MenuRowDelegate.h"

#include "popup/RowModel.h"
#include "popup/TextStyle.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

int MenuRowDelegate::thumbWidth(const QSize &imageSize)
{
    double width = thumbHeight;
    if (imageSize.height() > 0)
        width = thumbHeight * double(imageSize.width()) / imageSize.height();
    // 1920 × 1080 gives 85.3, so 85; a 100 × 1000 strip gives 4.8 and is raised to 24; 4000 × 500
    // gives 384 and is cut to 140.
    return int(std::lround(std::clamp(width, 24.0, 140.0)));
}

QFont MenuRowDelegate::rowFont(const QFont &base)
{
    return TextStyle::scaled(base, 13);
}

QColor MenuRowDelegate::secondaryColor(const QPalette &palette, bool selected)
{
    // Muted, yet readable on the row's background, the selection's included.
    return selected ? TextStyle::secondaryText(palette.color(QPalette::HighlightedText),
                                               palette.color(QPalette::Highlight))
                    : TextStyle::secondaryText(palette.color(QPalette::Text),
                                               palette.color(QPalette::Base));
}

void MenuRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    // The view reuses the painter for other rows, so each of the three ways out restores it; the
    // thumbnail's clip would otherwise cut off what is drawn next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const QPalette &palette = option.palette;
    // In a row 420 wide starting at 0, content runs from 18 to 401, since QRect::right() is 419.
    const int left = rect.left() + highlightInset + horizontalInset;
    const int right = rect.right() - highlightInset - horizontalInset;

    if (index.data(RowModel::SeparatorRole).toBool()) {
        QColor line = palette.color(QPalette::Text);
        line.setAlphaF(0.15f);
        painter->setPen(QPen(line, 1));
        // With antialiasing, a line on a whole coordinate would blur over two pixel rows. In a row
        // 10 high at 0, y = 5.5 fills exactly one.
        const double y = rect.top() + rect.height() / 2.0 + 0.5;
        painter->drawLine(QPointF(left, y), QPointF(right, y));
        painter->restore();
        return;
    }

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Highlight));
        painter->drawRoundedRect(QRectF(rect).adjusted(highlightInset, 1, -highlightInset, -1), 5,
                                 5);
    }

    const QFont font = rowFont(option.font);
    painter->setFont(font);
    const QFontMetrics metrics(font);

    // The hint keeps its whole text; the title shrinks.
    int textRight = right;
    const QString hint = index.data(RowModel::HintRole).toString();
    if (!hint.isEmpty()) {
        const int hintWidth = metrics.horizontalAdvance(hint);
        painter->setPen(secondaryColor(palette, selected));
        painter->drawText(QRect(right - hintWidth, rect.top(), hintWidth, rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, hint);
        // With right at 401, a hint 40 wide starts at 361 and the title ends by 353.
        textRight = right - hintWidth - 8;
    }

    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QImage>() && !decoration.value<QImage>().isNull()) {
        const QImage image = decoration.value<QImage>();
        // A long hint can leave less than the thumbnail's own width, or nothing; the box then
        // shrinks, down to zero.
        const int boxWidth = std::min(thumbWidth(image.size()), std::max(0, textRight - left));
        // Scaled down to fit the box, never up, aligned left.
        QSizeF drawn = image.size();
        // A 96 × 96 image is drawn at 48 × 48, while a 20 × 20 icon keeps its size inside a box of
        // 48.
        if (drawn.width() > boxWidth || drawn.height() > thumbHeight)
            drawn.scale(boxWidth, thumbHeight, Qt::KeepAspectRatio);
        const QRectF target(left, rect.top() + (rect.height() - drawn.height()) / 2.0,
                            drawn.width(), drawn.height());
        QPainterPath clip;
        clip.addRoundedRect(target, 3, 3);
        painter->setClipPath(clip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
        painter->restore();
        return;
    }

    const bool isSecondary = index.data(RowModel::SecondaryRole).toBool();
    painter->setPen(isSecondary
                        ? secondaryColor(palette, selected)
                        : palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString title = index.data(Qt::DisplayRole).toString();
    const QRect titleRect(left, rect.top(), std::max(0, textRight - left), rect.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(title, Qt::ElideRight, titleRect.width()));
    painter->restore();
}

QSize MenuRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The width is whatever the view offers; only the height is taken from the model.
    return QSize(option.rect.width(), index.data(Qt::SizeHintRole).toSize().height());
}
