#include "platform/render/RedrawTracker.h"

#include <utility>

#include "platform/foundation/AppState.h"
#include "platform/ui/Window.h"

namespace render {

int RedrawTracker::waitMs(std::size_t runningAnimations) {
    return runningAnimations > 0 && !foundation::AppState::isInBackground() ? kFrameMs : -1;
}

RedrawTracker::Frame RedrawTracker::nextFrame(bool forced, std::size_t runningAnimations,
                                              const std::vector<ui::Window*>& visibleWindows) {
    if (foundation::AppState::isInBackground()) {
        resting_ = true;
        return Frame::None;
    }
    // Back from the background: what changed meanwhile, and the views that
    // move by drawing, which start again when they are drawn.
    forced = forced || std::exchange(resting_, false);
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
