#pragma once
// What the shared controls ask of the application delegate. The delegate
// lives in the layers above the controls, so it registers itself here at
// launch; until it does (and in tests that register none), nothing is asked.
// Main thread only, like every view.

#include <string>

namespace ui {
class Window;
}

class AppDelegateHooks {
  public:
    virtual ~AppDelegateHooks() = default;

    // The application window, above every screen.
    virtual ui::Window* window() = 0;
    // Shows the one-time guide overlay for `key` when it has not been shown yet.
    virtual void loadGuideImageWithKey(const std::string& key) = 0;
    // Takes away the tab bar's arrow hint, for screens that cover the tab bar.
    virtual void removeTabBarArrow() {}
};

// The registered delegate; null when none is.
AppDelegateHooks* getAppDelegate();
// Not owned; null unregisters.
void setAppDelegate(AppDelegateHooks* delegate);
