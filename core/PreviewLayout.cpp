/*
 * Computes where the image preview goes and how big it is, as pure arithmetic without state. An
 * image is first scaled into a maximum size, and the resulting size is then turned into a
 * bottom-left corner beside the popup. The right side is preferred, then the left, then the wider
 * of the two with overlap.
 */
#include "PreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace PreviewLayout {

Size fittedSize(Size image, Size maxSize, double minEdge)
{
    // Negated comparisons also reject NaN, which a test for <= 0 would let through.
    if (!(image.width > 0) || !(image.height > 0) || !(maxSize.width > 0) || !(maxSize.height > 0))
        return {};
    double scale = std::min(maxSize.width / image.width, maxSize.height / image.height);
    if (scale > 1) {
        // Small images grow towards minEdge; larger ones keep their natural size.
        const double enlarge = minEdge / std::max(image.width, image.height);
        // With minEdge 200 and ample room, 100 x 50 doubles to 200 x 100, while 300 x 100 stays as
        // it is.
        scale = enlarge >= 1 ? std::min(enlarge, scale) : 1;
    }
    return {std::round(image.width * scale), std::round(image.height * scale)};
}

double availableWidth(const Rect &popup, const Rect &screen, double gap, double margin)
{
    const double right = screen.maxX() - popup.maxX() - gap - margin;
    const double left = popup.minX() - screen.minX() - gap - margin;
    return std::max(0.0, std::max(right, left));
}

Point origin(Size size, const Rect &anchor, const Rect &popup, const Rect &screen, double gap,
             double margin)
{
    double x = popup.maxX() + gap;
    if (x + size.width > screen.maxX() - margin) {
        x = popup.minX() - gap - size.width;
        if (x < screen.minX() + margin) {
            const bool rightIsWider = screen.maxX() - popup.maxX() >= popup.minX() - screen.minX();
            x = rightIsWider ? screen.maxX() - size.width - margin : screen.minX() + margin;
        }
    }
    // y is the bottom edge, so this lines up the preview's top with the anchor's.
    const double y = anchor.maxY() - size.height;

    // When the panel is larger than the free area, lo wins: it sticks to the left and bottom
    // margins.
    const double loX = screen.minX() + margin;
    const double loY = screen.minY() + margin;
    const double hiX = screen.maxX() - size.width - margin;
    const double hiY = screen.maxY() - size.height - margin;
    return {std::min(std::max(loX, hiX), std::max(x, loX)),
            std::min(std::max(loY, hiY), std::max(y, loY))};
}

} // namespace PreviewLayout
