#pragma once

#include <QColor>
#include <QFont>

// Text sizes and colours that follow the desktop: the design's sizes are given for a 13-point
// system font, and muted text must stay readable on its background.
namespace TextStyle {

inline constexpr double designSystemFontPoints = 13;
// The least contrast of muted text against its background (WCAG AA for body text).
inline constexpr double minimumContrast = 4.5;

// base at designPoints scaled by the desktop's font size (base's own size).
QFont scaled(const QFont &base, double designPoints);

// How much taller than the design's text the desktop's is, never less than 1: the heights that
// hold text (rows, header, captions) grow by it, so larger text is never clipped.
double layoutScale(const QFont &base);

// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// A colour for hints and captions: between text and background, but at least minimumContrast
// against the background (the text colour itself when even that falls short).
QColor secondaryText(const QColor &text, const QColor &background);

} // namespace TextStyle
