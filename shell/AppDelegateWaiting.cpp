// Views the application delegate lays straight on the window, above every
// screen: the blocking waiting view, the self-removing toast, the banner of a
// local notification and the first-run guide. Each is found again by its tag,
// and every start removes the view of its tag first.

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Alive.h"
#include "shell/AppDelegate.h"
#include "shell/HintViews.h"

namespace {

// The window's own view of that tag; screens below keep theirs.
ui::View* windowViewWithTag(ui::Window* window, int tag) {
    if (!window)
        return nullptr;
    for (const auto& view : window->subviews()) {
        if (view->tag() == tag)
            return view.get();
    }
    return nullptr;
}

void removeWindowViewWithTag(ui::Window* window, int tag) {
    if (auto* view = windowViewWithTag(window, tag))
        view->removeFromSuperview();
}

}  // namespace

void AppDelegate::appWaitingStart(const std::string& text, bool fullScreen) {
    appWaitingEnd();
    if (!window_)
        return;
    auto waiting = hintviews::pleaseWaitingView(text);
    waiting->setCenter({window_->bounds().width() / 2, waiting->center().y});
    if (fullScreen) {
        waiting->setBackgroundColor(ui::Color::black());
        waiting->setAlpha(0.9);
    }
    window_->addSubview(waiting);
}

void AppDelegate::appWaitingEnd() {
    removeWindowViewWithTag(window_.get(), kWaitingViewTag);
}

void AppDelegate::TDAppWaitingStart(const std::string& text) {
    if (!window_)
        return;
    removeWindowViewWithTag(window_.get(), kToastTag);
    window_->addSubview(hintviews::TDPleaseWaitingView(text));
    // Removes whatever toast is up by then, as a newer one's own timer would.
    onMainAfter(kToastSeconds,
                [](AppDelegate& self) { removeWindowViewWithTag(self.window_.get(), kToastTag); });
}

void AppDelegate::TDAppWaiting(const std::string& text, bool isClick) {
    (void)isClick;  // the banner always answers a tap
    if (!window_)
        return;
    removeWindowViewWithTag(window_.get(), kBannerTag);
    auto banner = hintviews::getWaiteView(text);
    auto weak = ui::alive(this);
    banner->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->pushToSlectViewController();
        }));
    window_->addSubview(banner);
    window_->setWindowLevel(ui::WindowLevel::Alert);
    // Each banner stays its full time: an earlier banner's timer leaves a
    // newer one alone (it would otherwise go after what was left of the
    // first one's time, before it could be read or tapped).
    onMainAfter(kBannerSeconds, [shown = std::weak_ptr<ui::View>(banner)](AppDelegate& self) {
        auto mine = shown.lock();
        if (!mine || mine->superview() != self.window_.get())
            return;
        mine->removeFromSuperview();
        self.window_->setWindowLevel(ui::WindowLevel::Normal);
    });
}

void AppDelegate::loadGuideImageWithKey(const std::string& key) {
    if (!window_)
        return;
    removeWindowViewWithTag(window_.get(), kToastTag);
    if (auto guide = screens().makeGuideView(key)) {
        guide->setTag(kToastTag);
        window_->addSubview(guide);
    }
}
