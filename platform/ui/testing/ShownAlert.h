#pragma once
// Test helper: the alert a person sees now, found as the alert window shows it.

#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"

namespace ui::testing {

// The newest visible alert, or null.
inline AlertView* shownAlert() {
    const auto& overlays = AlertWindow::shared().overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if (auto* alert = dynamic_cast<AlertView*>(it->get()); alert && alert->isVisible())
            return alert;
    return nullptr;
}

}  // namespace ui::testing
