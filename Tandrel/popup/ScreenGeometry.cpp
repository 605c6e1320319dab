/*
 * Passes between Qt's downward y axis and the layout's upward one by negation, and places the
 * popup wholly in upward coordinates, whose origin is a bottom-left corner.
 */
#include "popup/ScreenGeometry.h"

#include <algorithm>

namespace ScreenGeometry {

PreviewLayout::Rect toYUp(const QRectF &rect)
{
    // The lower edge becomes the origin: y 100 with height 50 gives -150, and fromYUp turns that
    // back into 100.
    return {rect.x(), -(rect.y() + rect.height()), rect.width(), rect.height()};
}

QRectF fromYUp(const PreviewLayout::Rect &rect)
{
    return QRectF(rect.x, -(rect.y + rect.height), rect.width, rect.height);
}

QPointF topLeftFromYUp(const PreviewLayout::Point &origin, double height)
{
    return QPointF(origin.x, -(origin.y + height));
}

PreviewLayout::Point popupOrigin(const std::optional<PreviewLayout::Rect> &trayItem,
                                 const PreviewLayout::Rect &visible, double width, double height)
{
    constexpr double margin = 8;
    double x;
    double y;
    if (trayItem) {
        x = trayItem->minX();
        y = trayItem->minY() - height - 5;
    } else {
        x = visible.x + visible.width / 2 - width / 2;
        y = visible.maxY() - height - margin;
    }
    // The minimum is applied last: in a 300 wide area a 290 wide panel gets x 2, not 8.
    x = std::min(visible.maxX() - width - margin, std::max(x, visible.minX() + margin));
    y = std::min(visible.maxY() - height, std::max(y, visible.minY() + margin));
    return {x, y};
}

double keepTopEdge(const PreviewLayout::Rect &frame, double newHeight,
                   const std::optional<PreviewLayout::Rect> &visible)
{
    // A frame at y 100, 200 high, has its top at 300; a new height of 250 gives y 50.
    double y = frame.y + frame.height - newHeight;
    if (visible) {
        y = std::max(y, visible->minY() + 8);
        y = std::min(y, visible->maxY() - newHeight);
    }
    return y;
}

} // namespace ScreenGeometry
