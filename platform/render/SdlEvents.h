#pragma once
// SDL's events as the input translator takes them. Kept apart from the
// window so the mapping is tested without a display.

#include <cstdint>
#include <optional>

#include "platform/render/EventClock.h"
#include "platform/render/InputTranslator.h"

union SDL_Event;

namespace render {

// Null for events that mean nothing on the phone's screen (other buttons,
// other keys, window events other than losing focus). `zoom` is window
// pixels per screen point.
std::optional<InputEvent> toInputEvent(const SDL_Event& event, double zoom);

// Whether a window event takes the app off the screen (false: minimised or
// hidden) or brings it back (true: restored, shown, maximised); null for
// every other event.
std::optional<bool> toVisibility(const SDL_Event& event);

// When a window's pointer events happened (InputEvent::timestamp). On X the
// server's own time of each press, release and motion comes just before
// SDL's event for it, in a window-system event; elsewhere SDL's stamp is
// all there is, which is when SDL read the event.
class PointerTimes {
  public:
    using TimePoint = foundation::Clock::TimePoint;

    // Keeps the server's time from a window-system event for the pointer
    // event that follows; true when `event` was one of those (it carries
    // nothing else for the app).
    bool takeServerTime(const SDL_Event& event);
    // Keeps `serverMs` for the next pointer event (what takeServerTime
    // finds in an X event).
    void setServerTime(std::uint32_t serverMs) { pendingServerMs_ = serverMs; }
    // When the pointer event `event` (a button, a motion or the wheel)
    // happened, read at `arrivedAt`; none for other events.
    std::optional<TimePoint> timeOf(const SDL_Event& event, TimePoint arrivedAt);

  private:
    std::optional<std::uint32_t> pendingServerMs_;
    EventClock server_;
    EventClock sdl_;
};

}  // namespace render
