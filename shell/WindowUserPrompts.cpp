/*
 * Puts alerts and hints on screen for callers on whichever thread, by moving the work that touches
 * views to the main queue. An alert request becomes a ui::AlertView with its own delegate, which
 * passes the clicked index to the caller's handler and, on dismissal, erases the alert's entry
 * from delegates_. Dismissing by tag walks that map, while dismissing by title and message
 * searches the shared alert window instead. Hint texts and the waiting display go to the
 * AppDelegate, and are dropped when there is none.
 */
#include "shell/WindowUserPrompts.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Alive.h"
#include "shell/AppDelegate.h"
#include "shell/HintViews.h"

class WindowUserPrompts::Delegate : public ui::AlertViewDelegate {
  public:
    Delegate(std::weak_ptr<WindowUserPrompts> owner, ButtonHandler handler)
        : owner_(std::move(owner)), handler_(std::move(handler)) {}

    void clickedButtonAtIndex(ui::AlertView& alert, int index) override {
        (void)alert;
        if (handler_)
            handler_(index);
    }
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override {
        (void)index;
        if (auto owner = owner_.lock())
            owner->delegates_.erase(&alert);
    }

  private:
    std::weak_ptr<WindowUserPrompts> owner_;
    ButtonHandler handler_;
};

namespace {

// Runs the block at once when already on the main queue, so such a caller sees the effect on
// return; from another thread the call returns without waiting. Blocks therefore capture their
// strings by value, as the caller's may be gone by then.
void onMain(std::function<void()> block) {
    auto main = foundation::DispatchQueue::main();
    if (main->isCurrent())
        block();
    else
        main->async(std::move(block));
}

}  // namespace

// show() hands weak_from_this() to each delegate, which works only for an object owned by a
// shared_ptr.
std::shared_ptr<WindowUserPrompts> WindowUserPrompts::create() {
    return std::shared_ptr<WindowUserPrompts>(new WindowUserPrompts());
}

// If this object is gone before the block runs, no alert appears and the handler is never called.
void WindowUserPrompts::showAlert(const AlertRequest& alert, ButtonHandler handler) {
    auto weak = ui::alive(this);
    onMain([weak, alert, handler = std::move(handler)]() mutable {
        if (auto self = weak.lock())
            self->show(alert, std::move(handler));
    });
}

void WindowUserPrompts::show(const AlertRequest& request, ButtonHandler handler) {
    if (request.tag == hintviews::kHintAlertTag) {
        if (auto previous = hintAlert_.lock(); previous && previous->isVisible())
            previous->dismissWithClickedButtonIndex(1, false);
    }
    auto delegate = std::make_shared<Delegate>(weak_from_this(), std::move(handler));
    auto alert =
        std::make_shared<ui::AlertView>(request.title, request.message, delegate,
                                        request.cancelButton.value_or(""), request.otherButtons);
    alert->setTag(request.tag);
    // Keyed by the alert's address, the same key didDismissWithButtonIndex erases, and stored
    // before show() so that a dismissal finds it.
    delegates_[alert.get()] = {delegate, alert};
    if (request.tag == hintviews::kHintAlertTag)
        hintAlert_ = alert;
    alert->show();
}

// Every visible alert matching both texts exactly is dismissed, whoever showed it.
void WindowUserPrompts::dismissAlert(const std::string& title, const std::string& message) {
    onMain([title, message] {
        // Copied first: each dismissal takes its alert out of the list.
        const auto overlays = ui::AlertWindow::shared().overlays();
        for (const auto& overlay : overlays) {
            auto alert = std::dynamic_pointer_cast<ui::AlertView>(overlay);
            if (alert && alert->isVisible() && alert->title() == title &&
                alert->message() == message)
                alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), true);
        }
    });
}

void WindowUserPrompts::dismissAlerts(int tag) {
    auto weak = ui::alive(this);
    onMain([weak, tag] {
        auto self = weak.lock();
        if (!self)
            return;
        // Dismissing erases the entry: the alerts are gathered first.
        std::vector<std::shared_ptr<ui::AlertView>> going;
        for (const auto& entry : self->delegates_) {
            auto alert = entry.second.alert.lock();
            if (alert && alert->tag() == tag && alert->isVisible())
                going.push_back(std::move(alert));
        }
        for (const auto& alert : going)
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    });
}

// The pointer is not owning: the lock ends on return, so use it at once and don't keep it.
ui::AlertView* WindowUserPrompts::visibleHintAlert() const {
    auto alert = hintAlert_.lock();
    return alert && alert->isVisible() ? alert.get() : nullptr;
}

void WindowUserPrompts::showHint(const std::string& text) {
    onMain([text] {
        if (auto* app = AppDelegate::getAppDelegate())
            app->TDAppWaitingStart(text);
    });
}

void WindowUserPrompts::appWaitingStart(const std::string& text) {
    onMain([text] {
        if (auto* app = AppDelegate::getAppDelegate())
            app->appWaitingStart(text);
    });
}

void WindowUserPrompts::appWaitingEnd() {
    onMain([] {
        if (auto* app = AppDelegate::getAppDelegate())
            app->appWaitingEnd();
    });
}
