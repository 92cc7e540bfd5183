#pragma once
// What the desktop's mouse and keyboard mean on the phone's screen, without
// any window system, so it can be tested headless: the window hands its
// events over as InputEvent values.
//
// - The left button is a finger: press, drag and release are touches; a
//   press held still becomes a long press through the recognizers' own timers.
// - The wheel is a second finger dragging over the content (up shows what is
//   above), lifted once the wheel has rested for a moment.
// - Typed text, the composition of an input method (marked text), backspace
//   and return go to the first responder through the keyboard; while an
//   input method composes, backspace and return are its own. While an alert
//   or sheet is up, return and escape answer it.
// - Losing focus cancels every touch.
// - Ctrl+Z shakes the phone (undo and redo where the screen offers them).
// - Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+A are the edit menu's copy, cut, paste
//   and select-all, performed by the first responder when it can.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/ui/Geometry.h"

namespace foundation {
class Timer;
}

namespace render {

struct InputEvent {
    enum class Kind {
        kButtonDown,
        kMotion,
        kButtonUp,
        kWheel,        // delta: wheel steps, positive y away from the user
        kText,         // text committed by the keyboard or an input method
        kComposition,  // text: the composition so far; cursor: its caret in UTF-8 characters
        kBackspace,
        kReturn,
        kEscape,
        kFocusLost,
        kShake,       // the phone shaken (Ctrl+Z on the desktop)
        kEditAction,  // text: the edit-menu action ("copy:", "cut:", "paste:", "selectAll:")
    };
    Kind kind = Kind::kMotion;
    // Screen points.
    ui::Point position;
    ui::Point delta;
    std::string text;
    int cursor = 0;
    // When it happened, on the app's clock (see EventClock.h); none: when
    // it is handled. Touches made of it carry this time.
    std::optional<foundation::Clock::TimePoint> timestamp;
};

class InputTranslator {
  public:
    // Points the wheel moves the content per step, and how long the wheel
    // rests before its finger lifts.
    static constexpr double kWheelStep = 40;
    static constexpr double kWheelRestSeconds = 0.15;
    static constexpr int kMouseFinger = 0;
    static constexpr int kWheelFinger = 1;

    InputTranslator() = default;
    ~InputTranslator();
    InputTranslator(const InputTranslator&) = delete;
    InputTranslator& operator=(const InputTranslator&) = delete;

    void handle(const InputEvent& event);

    bool isPressing() const { return pressing_; }
    bool isWheeling() const { return wheeling_; }
    // An input method is composing: its keys (backspace, return) are its own.
    bool isComposing() const { return composing_; }

  private:
    void liftWheel(std::optional<foundation::Clock::TimePoint> when = std::nullopt);

    bool pressing_ = false;
    bool wheeling_ = false;
    bool composing_ = false;
    ui::Point wheelPoint_;
    std::shared_ptr<foundation::Timer> wheelRest_;
};

}  // namespace render
