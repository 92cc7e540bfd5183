#pragma once
// What the lock screen and the setting screen share: the look of the
// pattern view and of the screen, and the places of the logo, the title, the
// bottom button and the pattern for the three screen heights (up to 480, up
// to 568, taller).

#include <memory>

#include "account/GestureLockView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace account::gesture {

struct Layout {
    ui::Rect logo;
    // The bottom-right button, 35 points from the right edge.
    ui::Rect button;
    // The title at the bottom left, level with the button.
    ui::Rect titleBeside;
    // The title centred under the logo.
    ui::Rect titleUnder;
    ui::Rect pattern;
};

Layout layoutFor(ui::Size screen);

// Pictures, line, insets (`fourInch`: the 4-inch screen's).
void configurePatternView(GestureLockView& view, bool fourInch);

std::shared_ptr<ui::View> makeRootView(ui::Size screen);
std::shared_ptr<ui::ImageView> makeLogo();
std::shared_ptr<ui::Label> makeTitle(const std::string& text);
std::shared_ptr<ui::Button> makeBottomButton(const std::string& title);

}  // namespace account::gesture
