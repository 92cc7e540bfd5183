#pragma once
// Tests: the action sheet on screen now, and a tap on one of its buttons.

#include <string>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertWindow.h"

namespace ui::testing {

// The sheet shown last, or null.
inline ActionSheet* shownActionSheet() {
    ActionSheet* sheet = nullptr;
    for (const auto& overlay : AlertWindow::shared().overlays())
        for (const auto& child : overlay->subviews())
            if (auto* found = dynamic_cast<ActionSheet*>(child.get()))
                sheet = found;
    return sheet;
}

// Clicks the button titled `title`; false when there is none.
inline bool clickActionSheetButton(ActionSheet& sheet, const std::string& title) {
    for (int i = 0; i < sheet.numberOfButtons(); ++i)
        if (sheet.buttonTitleAtIndex(i) == title) {
            sheet.clickButton(i);
            return true;
        }
    return false;
}

}  // namespace ui::testing
