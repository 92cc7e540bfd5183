#include "platform/ui/Screen.h"

namespace ui {

Screen& Screen::main() {
    static Screen* screen = new Screen();
    return *screen;
}

Rect Screen::applicationFrame() const {
    if (statusBarHidden_)
        return bounds_;
    return {0, kStatusBarHeight, bounds_.width(), bounds_.height() - kStatusBarHeight};
}

ScopedScreen::ScopedScreen(Size size, double scale)
    : bounds_(Screen::main().bounds()),
      scale_(Screen::main().scale()),
      statusBarHidden_(Screen::main().statusBarHidden()) {
    Screen::main().setSize(size);
    Screen::main().setScale(scale);
}

ScopedScreen::~ScopedScreen() {
    Screen::main().setSize(bounds_.size);
    Screen::main().setScale(scale_);
    Screen::main().setStatusBarHidden(statusBarHidden_);
}

}  // namespace ui
