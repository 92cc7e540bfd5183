#pragma once
// The standard back button of the screens the person card leads to: the
// white chevron on the green bar, popping the screen.

#include <memory>

#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace experts {

inline void installBackButton(ui::ViewController& screen) {
    auto weak = ui::alive(&screen);
    navstyle::setLeftBarButtonItem(
        screen.navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            auto self = weak.lock();
            if (self && self->navigationController())
                self->navigationController()->popViewController(true);
        },
        20, 20);
}

}  // namespace experts
