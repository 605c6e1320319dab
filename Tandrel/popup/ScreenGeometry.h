#pragma once

#include <QRect>
#include <QRectF>

#include <optional>

#include "PreviewLayout.h"

// The one place where Qt's rectangles (y grows downwards) meet the layout arithmetic's (y grows
// upwards). The flip is about y = 0, so it holds for every screen of a multi-screen desktop.
namespace ScreenGeometry {

PreviewLayout::Rect toYUp(const QRectF &rect);
QRectF fromYUp(const PreviewLayout::Rect &rect);
// The top-left corner, in Qt's coordinates, of a rectangle whose bottom-left corner is origin.
QPointF topLeftFromYUp(const PreviewLayout::Point &origin, double height);

// Where a panel of width × height opens (y-up): under the tray item when one is given (its
// left edge aligned, its top 5 below it), else centred 8 below the top of visible; then kept 8
// from the left, right and bottom edges and never above the top, the upper bound winning.
PreviewLayout::Point popupOrigin(const std::optional<PreviewLayout::Rect> &trayItem,
                                 const PreviewLayout::Rect &visible, double width, double height);

// The bottom y of a panel resized to newHeight keeping its top edge, clamped into visible when
// there is one: first at least 8 above its bottom, then at most its top minus the height.
double keepTopEdge(const PreviewLayout::Rect &frame, double newHeight,
                   const std::optional<PreviewLayout::Rect> &visible);

} // namespace ScreenGeometry
