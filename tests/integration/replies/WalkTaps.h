#pragma once
// Taps the walk gives the alerts and sheets the screens put up, as a user
// answers them, and the rows it looks for before it taps one.

#include <cstddef>
#include <string>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"

namespace integration::walk {

// Taps button `index` of the alert in front; false when no alert is up.
inline bool tapAlertButton(int index) {
    const auto overlays = ui::AlertWindow::shared().overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        if (auto* alert = dynamic_cast<ui::AlertView*>(it->get())) {
            if (index >= alert->numberOfButtons())
                return false;
            alert->clickButton(index);
            foundation::RunLoop::main().runUntilIdle();
            return true;
        }
    }
    return false;
}

// The action sheet in front (it stands on a cover of its own), or null.
inline ui::ActionSheet* frontSheet() {
    const auto overlays = ui::AlertWindow::shared().overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        if (!*it)
            continue;
        if (auto* sheet = dynamic_cast<ui::ActionSheet*>(it->get()))
            return sheet;
        for (const auto& child : (*it)->subviews())
            if (auto* sheet = dynamic_cast<ui::ActionSheet*>(child.get()))
                return sheet;
    }
    return nullptr;
}

// Taps button `index` of the action sheet in front; false when none is up.
inline bool tapSheetButton(int index) {
    ui::ActionSheet* sheet = frontSheet();
    if (!sheet || index >= sheet->numberOfButtons())
        return false;
    sheet->clickButton(index);
    foundation::RunLoop::main().runUntilIdle();
    return true;
}

// The index of the first of `rows` (a list of JSON records, or a JSON
// array) whose `key` reads `value`; -1 when none does.
template <class Rows>
int rowWhere(const Rows& rows, const char* key, const std::string& value) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (foundation::jsonMemberTextOr(rows[i], key) == value)
            return static_cast<int>(i);
    return -1;
}

}  // namespace integration::walk
