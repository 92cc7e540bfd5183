#pragma once
// Whether the X display the window would open on answers, asked with a
// bound. Xlib, and SDL over it, wait without any limit: for a server whose
// socket is there but that never answers (one still starting on a loaded
// machine, one stopped, a port that something else listens on) a start
// would sleep in poll() for good, with no window and no word. This asks
// first, as Xlib would (the connection setup), and gives up at the bound.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Result.h"

namespace render {

// Where a display named as in $DISPLAY listens: "[host]:number[.screen]".
// No host (or "unix"): the local socket of that number; otherwise TCP on
// port 6000 + number. Null for a name that is none of these.
struct XDisplayAddress {
    bool local = true;
    int number = 0;
    std::string host;  // TCP only
    int port = 0;      // TCP only
};
std::optional<XDisplayAddress> parseXDisplay(std::string_view display);

// Waits until the X server at `display` answers a connection setup, or the
// `bound` has passed on `clock`: a display whose socket is not there yet is
// asked again until then (one coming up opens once it can). An error that
// says which display and what it did otherwise. With `held`, the answered
// connection is handed over there instead of closed: a server that resets
// (or, started with -terminate, ends) when its last client goes must not
// see this one go before the window's own connection is made.
foundation::Status waitForXDisplay(std::string_view display, const foundation::Clock& clock,
                                   foundation::Clock::Duration bound, int* held = nullptr);

}  // namespace render
