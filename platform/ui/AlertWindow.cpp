#include "platform/ui/AlertWindow.h"

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

AlertWindow& AlertWindow::shared() {
    static AlertWindow* w = new AlertWindow();
    return *w;
}

void AlertWindow::present(std::shared_ptr<View> overlay) {
    if (!overlay)
        return;
    if (!window_) {
        window_ = std::make_shared<Window>(Screen::main().bounds());
        window_->setWindowLevel(WindowLevel::Alert);
    }
    window_->setFrame(Screen::main().bounds());
    overlay->setFrame(window_->bounds());
    overlay->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    overlays_.push_back(overlay);
    window_->addSubview(overlay);
    // Only the newest overlay shows; the ones below wait for it.
    for (auto& o : overlays_)
        o->setHidden(o != overlay);
    window_->setHidden(false);
}

void AlertWindow::remove(const View* overlay) {
    auto it = std::find_if(overlays_.begin(), overlays_.end(),
                           [&](const auto& o) { return o.get() == overlay; });
    if (it == overlays_.end())
        return;
    std::shared_ptr<View> keep = *it;
    overlays_.erase(it);
    keep->removeFromSuperview();
    if (overlays_.empty()) {
        if (window_)
            window_->setHidden(true);
    } else {
        overlays_.back()->setHidden(false);
    }
}

void AlertWindow::reset() {
    for (auto& o : overlays_)
        o->removeFromSuperview();
    overlays_.clear();
    window_.reset();
}

}  // namespace ui
