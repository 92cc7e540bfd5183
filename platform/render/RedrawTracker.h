#pragma once
// When the desktop window must draw a new frame. Besides a forced frame, a
// running animation and a window marked dirty, two changes leave no mark on
// any window and still change the picture: the end of the last animation
// (its final values are on screen only after one more frame) and a window
// shown or hidden (an alert window that hides after its fade-out). Without
// that frame the window keeps showing the alert half faded.
//
// In the background (foundation::AppState) no frame is drawn and animations
// do not wake the loop; the first turn back in the foreground draws the
// whole screen, which also starts the views that move by drawing again.

#include <cstddef>
#include <vector>

namespace ui {
class Window;
}

namespace render {

class RedrawTracker {
  public:
    // What the next frame must draw: nothing, what the windows marked as
    // damaged (which may still be all of a window), or the whole screen.
    enum class Frame { None, Damaged, Whole };

    // Asked once per turn of the main loop.
    Frame nextFrame(bool forced, std::size_t runningAnimations,
                    const std::vector<ui::Window*>& visibleWindows);
    bool needsDrawing(bool forced, std::size_t runningAnimations,
                      const std::vector<ui::Window*>& visibleWindows) {
        return nextFrame(forced, runningAnimations, visibleWindows) != Frame::None;
    }

    // How long the loop may sleep waiting for input or posted work before
    // its next turn: -1 (until something comes) unless an animation runs in
    // the foreground, which needs a frame at the display's rate.
    static int waitMs(std::size_t runningAnimations);
    static constexpr int kFrameMs = 16;

  private:
    bool resting_ = false;  // in the background at the last turn
    bool wasAnimating_ = false;
    std::vector<ui::Window*> lastVisible_;
};

}  // namespace render
