/*
 * Turns SDL's mouse, wheel, text, key and window events into InputEvents, reads visibility from
 * window events and times pointer events. toInputEvent() and toVisibility() keep no state between
 * calls, and toInputEvent() sets no timestamp: PointerTimes::timeOf() gives that separately.
 * PointerTimes does keep state, since a server stamp stored by takeServerTime() is used up by the
 * next pointer event, so events must reach it in the order they were received.
 */
#include "platform/render/SdlEvents.h"

#include "platform/render/X11Window.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace render {

std::optional<InputEvent> toInputEvent(const SDL_Event& event, double zoom) {
    // Multiplying by the inverse turns window pixels into points: at zoom 0.5, pixel 100 becomes
    // point 200. A zoom of zero or below leaves pixels as they are instead of dividing by zero.
    const double toPoints = zoom > 0 ? 1 / zoom : 1;
    InputEvent out;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT) {
                return std::nullopt;
            }
            out.kind = event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::kButtonDown
                                                         : InputEvent::Kind::kButtonUp;
            out.position = {event.button.x * toPoints, event.button.y * toPoints};
            return out;
        case SDL_MOUSEMOTION:
            out.kind = InputEvent::Kind::kMotion;
            out.position = {event.motion.x * toPoints, event.motion.y * toPoints};
            return out;
        case SDL_MOUSEWHEEL: {
            out.kind = InputEvent::Kind::kWheel;
            out.position = {event.wheel.mouseX * toPoints, event.wheel.mouseY * toPoints};
            // SDL reports a flipped wheel with its signs reversed, so both axes are negated back;
            // the pointer position is not affected.
            const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            out.delta = {event.wheel.preciseX * flip, event.wheel.preciseY * flip};
            return out;
        }
        case SDL_TEXTINPUT:
            out.kind = InputEvent::Kind::kText;
            out.text = event.text.text;
            return out;
        case SDL_TEXTEDITING:
            out.kind = InputEvent::Kind::kComposition;
            out.text = event.edit.text;
            out.cursor = event.edit.start;
            return out;
        case SDL_KEYDOWN:
            // These keys are matched before the modifiers are looked at, so Ctrl+Return is still a
            // plain kReturn.
            switch (event.key.keysym.sym) {
                case SDLK_BACKSPACE:
                    out.kind = InputEvent::Kind::kBackspace;
                    return out;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    out.kind = InputEvent::Kind::kReturn;
                    return out;
                case SDLK_ESCAPE:
                    out.kind = InputEvent::Kind::kEscape;
                    return out;
                default:
                    break;
            }
            // A letter without Ctrl gives nothing here, as typed characters come through
            // SDL_TEXTINPUT and would otherwise count twice. KMOD_CTRL covers the left and right
            // keys, and further modifiers don't matter: Ctrl+Shift+V still pastes.
            if ((event.key.keysym.mod & KMOD_CTRL) == 0) {
                return std::nullopt;
            }
            switch (event.key.keysym.sym) {
                // Returns at once, while the four edit keys below only set their action name and
                // break to the shared kEditAction.
                case SDLK_z:
                    out.kind = InputEvent::Kind::kShake;
                    return out;
                case SDLK_c:
                    out.text = "copy:";
                    break;
                case SDLK_x:
                    out.text = "cut:";
                    break;
                case SDLK_v:
                    out.text = "paste:";
                    break;
                case SDLK_a:
                    out.text = "selectAll:";
                    break;
                default:
                    return std::nullopt;
            }
            out.kind = InputEvent::Kind::kEditAction;
            return out;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                out.kind = InputEvent::Kind::kFocusLost;
                return out;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<bool> toVisibility(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT)
        return std::nullopt;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            return false;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            return true;
        default:
            return std::nullopt;
    }
}

bool PointerTimes::takeServerTime(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT)
        return false;
    // A window-system event without a pointer time leaves an earlier pending stamp in place, yet
    // is still reported as taken.
    if (auto serverMs = pointerServerTime(event))
        setServerTime(*serverMs);
    return true;
}

std::optional<PointerTimes::TimePoint> PointerTimes::timeOf(const SDL_Event& event,
                                                           TimePoint arrivedAt) {
    // Other events leave before the pending stamp is touched, so a key arriving between a stamp
    // and its pointer event doesn't use it up.
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            break;
        default:
            return std::nullopt;
    }
    if (pendingServerMs_) {
        // Copied out before the reset, so that one stamp times one event. Server and SDL stamps
        // count from different starting points, hence a separate EventClock for each.
        const std::uint32_t serverMs = *pendingServerMs_;
        pendingServerMs_.reset();
        return server_.timeOf(serverMs, arrivedAt);
    }
    return sdl_.timeOf(event.common.timestamp, arrivedAt);
}

}  // namespace render
