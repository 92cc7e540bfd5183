#include "platform/render/RedrawTracker.h"

#include "platform/ui/Window.h"

namespace render {

bool RedrawTracker::needsDrawing(bool forced, std::size_t runningAnimations,
                                 const std::vector<ui::Window*>& visibleWindows) {
    const bool animationEnded = wasAnimating_ && runningAnimations == 0;
    wasAnimating_ = runningAnimations > 0;
    const bool windowsChanged = visibleWindows != lastVisible_;
    lastVisible_ = visibleWindows;
    if (forced || runningAnimations > 0 || animationEnded || windowsChanged)
        return true;
    for (ui::Window* w : visibleWindows) {
        if (w->needsRedraw())
            return true;
    }
    return false;
}

}  // namespace render
