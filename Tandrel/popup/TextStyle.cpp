/*
 * Derives font sizes, a layout factor and a muted text colour from a given font and colours.
 * layoutScale measures the font that scaled returns, and secondaryText tests its blends with
 * contrastRatio.
 */
#include "popup/TextStyle.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace TextStyle {
namespace {

double channel(double value)
{
    // Undoes the sRGB transfer curve, since the luminance weights apply to linear light.
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

QColor mix(const QColor &from, const QColor &to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

QFont scaled(const QFont &base, double designPoints)
{
    QFont font = base;
    // A font sized in pixels reports -1 points, so the design size stands in.
    const double points = base.pointSizeF() > 0 ? base.pointSizeF() : designSystemFontPoints;
    font.setPointSizeF(points * designPoints / designSystemFontPoints);
    return font;
}

double layoutScale(const QFont &base)
{
    // The design's points are pixels at its own resolution.
    QFont design = base;
    design.setPixelSize(int(designSystemFontPoints));
    // At 96 dpi a 13-point font is about 17.3 pixels, so the ratio comes near 1.33.
    const double ratio = QFontMetricsF(scaled(base, designSystemFontPoints)).height() /
                         QFontMetricsF(design).height();
    return std::max(1.0, ratio);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps black from dividing by zero; white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor secondaryText(const QColor &text, const QColor &background)
{
    // Start at the muted look of a secondary label and move towards the text until readable.
    for (double amount = 0.45; amount > 0; amount -= 0.05) {
        // amount is the background's share, falling from 45 percent, so the first candidate to
        // pass is the most muted one tried.
        const QColor candidate = mix(text, background, amount);
        if (contrastRatio(candidate, background) >= minimumContrast)
            return candidate;
    }
    return text;
}

} // namespace TextStyle
