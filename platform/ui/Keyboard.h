#pragma once
// The on-screen keyboard as a model. It rises while a responder that takes
// typed text is the first responder and goes down when none is, posting the
// phone's notifications on foundation::NotificationCenter::defaultCenter()
// with the frames (screen coordinates) and the duration in their user info:
//
//   UIKeyboardWillShowNotification  at once, when it rises or changes height
//   UIKeyboardDidShowNotification   when the rise is over (0.25 s, on the clock)
//   UIKeyboardWillHideNotification  at once, when it goes down
//   UIKeyboardDidHideNotification   when it is down
//
// Typed text (from the desktop window or a test) goes to the first responder
// through insertText() and its siblings, except while an alert or sheet is up:
// then Return and Escape answer it and text reaches only a field inside it.

#include <string>
#include <string_view>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextInput.h"

namespace ui {

class Responder;

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";

class Keyboard {
  public:
    static Keyboard& shared();

    static constexpr double kAnimationDuration = 0.25;
    // The phone's portrait keyboard; an input method with a candidate bar
    // (the Chinese ones) is taller.
    static constexpr double kDefaultHeight = 216;
    static constexpr double kCandidateBarHeight = 36;

    bool isVisible() const { return visible_; }
    // Where it is (screen coordinates): on screen at the bottom when visible,
    // just below the screen otherwise.
    Rect frame() const;
    // The room it takes: 0 beside a physical keyboard, else the input mode's.
    double height() const { return physical_ ? 0 : height_; }
    // Switches the input mode's height (an input method with a candidate
    // bar); a visible keyboard posts will-show with its new frame.
    void setHeight(double height);

    // The responder typed text goes to (null while down).
    Responder* client() const { return client_; }
    TextInput* textInput() const;

    // --- Typing, delivered to the first responder ---
    // A lone "\n" is the return key.
    void insertText(std::string_view text);
    void pressReturn();
    void pressEscape();
    void deleteBackward();
    void setMarkedText(std::string_view text, foundation::Range selected = {0, 0});
    void unmarkText();

    // --- Reading the notifications ---
    static Rect frameBegin(const foundation::Notification& n);
    static Rect frameEnd(const foundation::Notification& n);
    static double animationDuration(const foundation::Notification& n);

    // A desktop window has a physical keyboard: the on-screen one then takes
    // no room (frames of zero height at the bottom edge) while it still
    // rises and goes down with its notifications, so screens run the same
    // way. Tests keep the phone's heights.
    bool hasPhysicalKeyboard() const { return physical_; }
    void setPhysicalKeyboard(bool physical);

    // Down at once without notifications (between tests).
    void reset();

  private:
    friend class Application;
    friend class Responder;
    Keyboard() = default;
    void setFirstResponder(Responder* responder);
    // The text input typed text goes to now (null while none may take it).
    TextInput* typingTarget() const;
    void post(const char* name, const Rect& begin, const Rect& end);
    Rect shownFrame() const;
    Rect hiddenFrame() const;

    bool visible_ = false;
    bool physical_ = false;
    double height_ = kDefaultHeight;
    Responder* client_ = nullptr;
    std::uint64_t generation_ = 0;
};

}  // namespace ui
