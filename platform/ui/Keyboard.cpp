#include "platform/ui/Keyboard.h"

#include <chrono>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

foundation::Json rectJson(const Rect& r) {
    return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

Rect rectFrom(const foundation::Json& j) {
    if (!j.is_object())
        return {};
    auto num = [&](const char* k) {
        auto it = j.find(k);
        return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    return {num("x"), num("y"), num("width"), num("height")};
}

auto seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

}  // namespace

Keyboard& Keyboard::shared() {
    static Keyboard* k = new Keyboard();
    return *k;
}

Rect Keyboard::shownFrame() const {
    const Rect& s = Screen::main().bounds();
    return {0, s.height() - height(), s.width(), height()};
}

Rect Keyboard::hiddenFrame() const {
    const Rect& s = Screen::main().bounds();
    return {0, s.height(), s.width(), height()};
}

Rect Keyboard::frame() const {
    return visible_ ? shownFrame() : hiddenFrame();
}

TextInput* Keyboard::textInput() const {
    return dynamic_cast<TextInput*>(client_);
}

void Keyboard::setHeight(double height) {
    if (height == height_)
        return;
    Rect before = frame();
    height_ = height;
    if (visible_)
        post(kKeyboardWillShowNotification, before, shownFrame());
}

void Keyboard::setPhysicalKeyboard(bool physical) {
    if (physical == physical_)
        return;
    Rect before = frame();
    physical_ = physical;
    if (visible_)
        post(kKeyboardWillShowNotification, before, shownFrame());
}

void Keyboard::setFirstResponder(Responder* responder) {
    Responder* old = client_;
    client_ = responder;
    if (responder && !visible_) {
        visible_ = true;
        Rect end = shownFrame();
        post(kKeyboardWillShowNotification, hiddenFrame(), end);
        std::uint64_t gen = ++generation_;
        foundation::DispatchQueue::main()->asyncAfter(seconds(kAnimationDuration), [this, gen] {
            if (gen == generation_ && visible_) {
                post(kKeyboardDidShowNotification, hiddenFrame(), shownFrame());
            }
        });
    } else if (!responder && visible_) {
        visible_ = false;
        post(kKeyboardWillHideNotification, shownFrame(), hiddenFrame());
        std::uint64_t gen = ++generation_;
        foundation::DispatchQueue::main()->asyncAfter(seconds(kAnimationDuration), [this, gen] {
            if (gen == generation_ && !visible_) {
                post(kKeyboardDidHideNotification, shownFrame(), hiddenFrame());
            }
        });
    } else if (responder && old != responder) {
        // Another text input: the keyboard stays up and says so again, as
        // the phone does.
        post(kKeyboardWillShowNotification, shownFrame(), shownFrame());
    }
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end) {
    foundation::Json info = {
        {kKeyboardFrameBeginUserInfoKey, rectJson(begin)},
        {kKeyboardFrameEndUserInfoKey, rectJson(end)},
        {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
        {kKeyboardAnimationCurveUserInfoKey, 7},
    };
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info), this);
}

TextInput* Keyboard::typingTarget() const {
    return AlertWindow::shared().acceptsTyping(client_) ? textInput() : nullptr;
}

void Keyboard::insertText(std::string_view text) {
    if (text == "\n") {
        pressReturn();
        return;
    }
    if (TextInput* t = typingTarget())
        t->insertText(text);
}

void Keyboard::pressReturn() {
    if (AlertWindow::shared().pressReturn())
        return;
    if (TextInput* t = textInput())
        t->insertText("\n");
}

void Keyboard::pressEscape() {
    AlertWindow::shared().pressEscape();
}

void Keyboard::deleteBackward() {
    if (TextInput* t = typingTarget())
        t->deleteBackward();
}

void Keyboard::setMarkedText(std::string_view text, foundation::Range selected) {
    if (TextInput* t = typingTarget())
        t->setMarkedText(text, selected);
}

void Keyboard::unmarkText() {
    if (TextInput* t = typingTarget())
        t->unmarkText();
}

Rect Keyboard::frameBegin(const foundation::Notification& n) {
    if (!n.userInfo.is_object() || !n.userInfo.contains(kKeyboardFrameBeginUserInfoKey))
        return {};
    return rectFrom(n.userInfo[kKeyboardFrameBeginUserInfoKey]);
}

Rect Keyboard::frameEnd(const foundation::Notification& n) {
    if (!n.userInfo.is_object() || !n.userInfo.contains(kKeyboardFrameEndUserInfoKey))
        return {};
    return rectFrom(n.userInfo[kKeyboardFrameEndUserInfoKey]);
}

double Keyboard::animationDuration(const foundation::Notification& n) {
    if (!n.userInfo.is_object())
        return 0;
    auto it = n.userInfo.find(kKeyboardAnimationDurationUserInfoKey);
    return it != n.userInfo.end() && it->is_number() ? it->get<double>() : 0;
}

void Keyboard::reset() {
    ++generation_;
    visible_ = false;
    client_ = nullptr;
    physical_ = false;
    height_ = kDefaultHeight;
}

}  // namespace ui
