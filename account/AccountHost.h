#pragma once
// What the sign-in, welcome, log-off and lock screens ask of the application
// delegate. The delegate lives above this folder, so it implements this
// interface and hands itself to the screens (and to AccountServices for the
// log-off that other subsystems start); tests use a recording stand-in.
// Main thread only.

#include <string>

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace account {

// Gesture-lock operation types of the delegate's lock flow.
enum GestureLockOperation : int {
    kGestureLockReset = 0,
    kGestureLockAtStart = 1,
    kGestureLockOnForeground = 2,
    kGestureLockChangePattern = 3,
    kGestureLockIdle = 4,
};

class AccountHost {
  public:
    virtual ~AccountHost() = default;

    // The start path: sign-in when nobody is signed in, else the gesture lock
    // and then the main tab bar.
    virtual void firstEnterApp() = 0;

    // The blocking waiting view over the window, with a text.
    virtual void appWaitingStart(const std::string& text, bool fullScreen = false) = 0;
    virtual void appWaitingEnd() = 0;

    // The application window; the download screen lays its progress view on it.
    virtual ui::Window* window() = 0;

    // --- Log-off ---
    virtual void stopAppTimer() = 0;
    virtual void removeTabBarArrow() = 0;
    virtual void displayGestureLockWithOperationType(int type) = 0;
    // The top screen of the navigation controller in the main tab bar's first
    // tab; null without a main tab bar.
    virtual ui::ViewController* firstTabTopViewController() = 0;
};

}  // namespace account
