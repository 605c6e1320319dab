#include "PopupLayout.h"

#include <algorithm>

namespace PopupLayout {

Panes panes(double historyContent, double pinContent, double headerHeight, double dividerHeight,
            double chrome, double minRow, double maxPanelHeight)
{
    const double pinBlock = pinContent > 0 ? pinContent + dividerHeight : 0;
    const double natural = historyContent + headerHeight + pinBlock + chrome;
    const double panelHeight = std::max(std::min(maxPanelHeight, natural), headerHeight + chrome);
    const double listHeight = std::max(0.0, panelHeight - headerHeight - chrome);

    double pin = 0;
    if (pinBlock > 0 && listHeight > 0) {
        // A third of the list, or all the history leaves free, but never more than the pins need.
        pin = std::min(std::max(listHeight / pinShareDenominator, listHeight - historyContent),
                       pinBlock);
        pin = std::max(pin, std::min(dividerHeight + minRow, pinBlock));
        // The history keeps one row, or its whole content when that is shorter.
        const double cap = std::max(0.0, listHeight - std::min(minRow, historyContent));
        if (pin > cap)
            pin = cap;
    }
    return Panes{panelHeight, listHeight, std::max(0.0, listHeight - pin), pin};
}

} // namespace PopupLayout
