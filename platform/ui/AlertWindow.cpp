#include "platform/ui/AlertWindow.h"

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

AlertWindow& AlertWindow::shared() {
    static AlertWindow* w = new AlertWindow();
    return *w;
}

void AlertWindow::present(std::shared_ptr<View> overlay, KeyAnswers keys) {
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
    keys_.push_back(std::move(keys));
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
    keys_.erase(keys_.begin() + (it - overlays_.begin()));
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
    keys_.clear();
    window_.reset();
}

bool AlertWindow::acceptsTyping(const Responder* responder) const {
    if (overlays_.empty())
        return true;
    const auto* view = dynamic_cast<const View*>(responder);
    return view && view->isDescendantOf(overlays_.back().get());
}

bool AlertWindow::pressReturn() {
    if (overlays_.empty())
        return false;
    // A copy: answering removes the overlay and its answers.
    if (auto answer = keys_.back().returnKey)
        answer();
    return true;
}

bool AlertWindow::pressEscape() {
    if (overlays_.empty())
        return false;
    if (auto answer = keys_.back().escapeKey)
        answer();
    return true;
}

}  // namespace ui
