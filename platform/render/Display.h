#pragma once
// Where the app shows its screen: a desktop window (SDL2) or nothing at all.
//
// Both run the main run loop until stopped; the window also draws the
// screen whenever something on it changed and turns the mouse and keyboard
// into touches and typing (see InputTranslator). The headless display is for
// servers, CI and scripted runs: the app works the same, and screenshot()
// draws what its screen would show.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace render {

class Display {
  public:
    virtual ~Display() = default;

    // Runs the main run loop until stop() or the window is closed; a stop()
    // that came before it ends the next run at once.
    virtual void run() = 0;
    // Callable from any thread.
    virtual void stop() = 0;
    // What the screen shows now, at the screen's scale.
    virtual foundation::Result<media::Image> screenshot();

    // Told on the main thread when the app leaves the screen (the window is
    // minimised) and when it comes back (restored); the phone's background
    // and foreground. Each change is told once.
    using VisibilityHandler = std::function<void(bool visible)>;
    void setVisibilityHandler(VisibilityHandler handler) {
        visibilityHandler_ = std::move(handler);
    }

  protected:
    void visibilityChanged(bool visible) {
        if (visible == visible_)
            return;
        visible_ = visible;
        if (visibilityHandler_)
            visibilityHandler_(visible);
    }

  private:
    VisibilityHandler visibilityHandler_;
    bool visible_ = true;
};

struct WindowOptions {
    std::string title = "Kovara";
    // Window pixels per screen point: 1 shows 320 x 568 points in a window of
    // 320 x 568 pixels (drawn at the screen's scale and filtered down).
    double zoom = 1;
};

// A window on the desktop; an error when there is no display (no $DISPLAY or
// Wayland session) or SDL cannot start.
foundation::Result<std::unique_ptr<Display>> openWindow(const WindowOptions& options = {});

// No window at all.
std::unique_ptr<Display> headlessDisplay();

}  // namespace render
