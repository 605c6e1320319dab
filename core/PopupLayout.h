#pragma once

// Pane heights of the popup. Pure arithmetic on lengths in screen points.
namespace PopupLayout {

inline constexpr double pinShareDenominator = 3;

struct Panes
{
    double panelHeight = 0;
    double listHeight = 0;
    double historyHeight = 0;
    double pinHeight = 0;
    bool operator==(const Panes &) const = default;
};

Panes panes(double historyContent, double pinContent, double headerHeight, double dividerHeight,
            double chrome, double minRow, double maxPanelHeight);

} // namespace PopupLayout
