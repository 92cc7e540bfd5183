#pragma once
// The waiting view of a screen that can be left while it waits: it blocks the
// screen's own content, not the navigation bar above it, so ‹ still takes the
// user back, and it goes with the screen. A reply that comes after the screen
// went finds nothing of it to take down. The window's waiting view, which
// blocks everything, stays for waits that must not be walked away from.

#include <string>

namespace ui {
class ViewController;
}

namespace controls {

// Shows (or renews the text of) the screen's waiting view over its content.
void screenWaitingStart(ui::ViewController& screen, const std::string& text);
// Takes it down; nothing when none is up.
void screenWaitingEnd(ui::ViewController& screen);
// Whether the screen's waiting view is up.
bool screenWaiting(ui::ViewController& screen);

}  // namespace controls
