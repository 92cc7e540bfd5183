#include "platform/render/InputTranslator.h"

#include <chrono>

#include "platform/foundation/Timer.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"

namespace render {
namespace {

foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

// The caret after `characters` UTF-8 characters of `text`, in UTF-16 units.
std::size_t utf16Offset(const std::string& text, int characters) {
    std::size_t units = 0;
    int seen = 0;
    for (std::size_t i = 0; i < text.size() && seen < characters; ++seen) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace

InputTranslator::~InputTranslator() {
    if (wheelRest_) {
        wheelRest_->invalidate();
    }
}

void InputTranslator::handle(const InputEvent& event) {
    auto& app = ui::Application::shared();
    auto& keyboard = ui::Keyboard::shared();
    switch (event.kind) {
        case InputEvent::Kind::kButtonDown:
            if (wheeling_) {
                liftWheel(event.timestamp);
            }
            app.touchBegan(kMouseFinger, event.position, event.timestamp);
            pressing_ = true;
            break;
        case InputEvent::Kind::kMotion:
            if (pressing_) {
                app.touchMoved(kMouseFinger, event.position, event.timestamp);
            }
            break;
        case InputEvent::Kind::kButtonUp:
            if (pressing_) {
                app.touchEnded(kMouseFinger, event.position, event.timestamp);
                pressing_ = false;
            }
            break;
        case InputEvent::Kind::kWheel: {
            if (pressing_ || (event.delta.x == 0 && event.delta.y == 0)) {
                break;
            }
            if (!wheeling_) {
                wheeling_ = true;
                wheelPoint_ = event.position;
                app.touchBegan(kWheelFinger, wheelPoint_, event.timestamp);
            }
            // Turning the wheel away shows what is further up: the content,
            // and so the finger, moves down.
            wheelPoint_ = wheelPoint_ + ui::Point{-event.delta.x, event.delta.y} * kWheelStep;
            app.touchMoved(kWheelFinger, wheelPoint_, event.timestamp);
            if (wheelRest_) {
                wheelRest_->setFireDate(foundation::Clock::current().now() +
                                        seconds(kWheelRestSeconds));
            } else {
                wheelRest_ = foundation::Timer::scheduled(seconds(kWheelRestSeconds), false,
                                                          [this](foundation::Timer&) {
                                                              wheelRest_.reset();
                                                              liftWheel();
                                                          });
            }
            break;
        }
        case InputEvent::Kind::kText:
            composing_ = false;
            // Some input methods hand the return key over as text.
            if (event.text == "\r" || event.text == "\r\n")
                keyboard.pressReturn();
            else
                keyboard.insertText(event.text);
            break;
        case InputEvent::Kind::kComposition:
            composing_ = !event.text.empty();
            keyboard.setMarkedText(event.text, {utf16Offset(event.text, event.cursor), 0});
            break;
        case InputEvent::Kind::kBackspace:
            if (!composing_) {
                keyboard.deleteBackward();
            }
            break;
        case InputEvent::Kind::kReturn:
            if (!composing_) {
                keyboard.pressReturn();
            }
            break;
        case InputEvent::Kind::kEscape:
            if (!composing_) {
                keyboard.pressEscape();
            }
            break;
        case InputEvent::Kind::kFocusLost:
            if (wheeling_) {
                liftWheel(event.timestamp);
            }
            pressing_ = false;
            app.cancelAllTouches();
            break;
        case InputEvent::Kind::kShake:
            app.shake();
            break;
        case InputEvent::Kind::kEditAction:
            // A composition in progress is the input method's to finish.
            if (composing_)
                break;
            // While an alert is up the screen behind it takes nothing.
            if (ui::Responder* responder = app.firstResponder();
                responder && ui::AlertWindow::shared().acceptsTyping(responder) &&
                responder->canPerformAction(event.text)) {
                responder->performAction(event.text);
            }
            break;
    }
}

void InputTranslator::liftWheel(std::optional<foundation::Clock::TimePoint> when) {
    if (wheelRest_) {
        wheelRest_->invalidate();
        wheelRest_.reset();
    }
    if (wheeling_) {
        wheeling_ = false;
        ui::Application::shared().touchEnded(kWheelFinger, wheelPoint_, when);
    }
}

}  // namespace render
