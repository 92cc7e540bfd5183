#pragma once
// The services singleton's look-up of the screen on top, from which a
// full-screen view (the photo browser) is presented. It works on the
// toolkit, which the singleton's own library sits below, so it lives with
// the controls and takes the singleton as its first argument.

class MySingleton;

namespace ui {
class ViewController;
}

// The root view controller of the application's first window (not the key
// window), followed through what each presents; for a navigation controller,
// its visible controller. Null when there is no window or no root.
ui::ViewController* topViewController(MySingleton& singleton);
