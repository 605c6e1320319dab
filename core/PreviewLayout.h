#pragma once

// Size and position of the image preview beside the popup. Coordinates have y growing upwards:
// a rectangle's y is its bottom edge and y + height its top edge.
namespace PreviewLayout {

struct Size
{
    double width = 0;
    double height = 0;
    bool operator==(const Size &) const = default;
};

struct Point
{
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};

struct Rect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
};

Size fittedSize(Size image, Size maxSize, double minEdge);
double availableWidth(const Rect &popup, const Rect &screen, double gap, double margin);
Point origin(Size size, const Rect &anchor, const Rect &popup, const Rect &screen, double gap,
             double margin);

} // namespace PreviewLayout
