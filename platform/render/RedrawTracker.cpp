#include "platform/render/RedrawTracker.h"

#include "platform/ui/Window.h"

namespace render {

RedrawTracker::Frame RedrawTracker::nextFrame(bool forced, std::size_t runningAnimations,
                                              const std::vector<ui::Window*>& visibleWindows) {
    const bool animationEnded = wasAnimating_ && runningAnimations == 0;
    wasAnimating_ = runningAnimations > 0;
    const bool windowsChanged = visibleWindows != lastVisible_;
    lastVisible_ = visibleWindows;
    // Animations move views without marking them, and the others leave
    // no mark on any window.
    if (forced || runningAnimations > 0 || animationEnded || windowsChanged)
        return Frame::Whole;
    for (ui::Window* w : visibleWindows) {
        if (w->needsRedraw())
            return Frame::Damaged;
    }
    return Frame::None;
}

}  // namespace render
