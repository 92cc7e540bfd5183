#include "ui/controls/MySingletonAlbumViews.h"

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

ui::ViewController* topViewController(MySingleton& /*singleton*/) {
    const auto windows = ui::Application::shared().windows();
    if (windows.empty()) {
        return nullptr;
    }
    ui::ViewController* top = windows.front()->rootViewController();
    if (!top) {
        return nullptr;
    }
    while (auto* presented = top->presentedViewController()) {
        top = presented;
    }
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(top)) {
        return navigation->visibleViewController();
    }
    return top;
}
