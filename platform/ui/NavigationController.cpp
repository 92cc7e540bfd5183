#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

namespace ui {

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    // Nothing is on screen yet, so the root just joins.
    if (!root || root->parentViewController() || root->presentingViewController())
        return;
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(this);
}

NavigationController::~NavigationController() {
    for (auto& c : stack_)
        c->navigationItem().setChangeHandler(nullptr);
}

ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (!top)
        return nullptr;
    ViewController* v = top;
    while (v->presentedViewController())
        v = v->presentedViewController();
    return v;
}

NavigationBar* NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<NavigationBar>();
        // The bar may outlive the controller (someone kept it).
        auto weak = ui::alive(this);
        bar_->setBackAction([weak] {
            if (auto self = weak.lock())
                static_cast<NavigationController&>(*self).popViewController(true);
        });
        updateBar();
    }
    return bar_.get();
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setView(v);
    navigationBar();
    bar_->setHidden(barHidden_);
    v->addSubview(bar_);
    if (!stack_.empty()) {
        auto top = stack_.back()->viewShared();
        top->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        top->setFrame(contentFrame(stack_.back().get()));
        v->insertSubviewBelow(top, bar_.get());
    }
}

void NavigationController::viewWillLayoutSubviews() {
    if (!isViewLoaded())
        return;
    Rect b = view()->bounds();
    bar_->setFrame({0, Screen::kStatusBarHeight, b.width(), NavigationBar::kHeight});
    if (!stack_.empty() && !pendingFinish_) {
        ViewController* top = stack_.back().get();
        if (top->isViewLoaded() && top->view()->superview() == view()) {
            top->view()->setFrame(contentFrame(top));
        }
    }
}

Rect NavigationController::contentFrame(const ViewController* controller) const {
    Rect b = isViewLoaded() ? view_->bounds() : Screen::main().bounds();
    bool under = barHidden_ ||
                 (bar_ && bar_->isTranslucent() && controller && controller->extendsUnderTopBar());
    if (!bar_)
        under = barHidden_ || (controller && controller->extendsUnderTopBar());
    double top = under ? 0 : Screen::kStatusBarHeight + NavigationBar::kHeight;
    return {0, top, b.width(), b.height() - top};
}

std::vector<ViewController*> NavigationController::childrenForAppearance() const {
    if (stack_.empty())
        return {};
    return {stack_.back().get()};
}

void NavigationController::updateBar() {
    if (!bar_)
        return;
    std::vector<NavigationItem*> items;
    for (auto& c : stack_) {
        items.push_back(&c->navigationItem());
        NavigationBar* bar = bar_.get();
        c->navigationItem().setChangeHandler([bar] { bar->reload(); });
    }
    bar_->setItems(std::move(items));
}

void NavigationController::updateBottomBar() {
    TabBarController* tabs = tabBarController();
    if (!tabs)
        return;
    bool hide = false;
    for (std::size_t i = 1; i < stack_.size(); ++i) {
        if (stack_[i]->hidesBottomBarWhenPushed())
            hide = true;
    }
    tabs->setTabBarHiddenByContent(hide);
}

void NavigationController::finishTransitionNow() {
    if (pendingFinish_) {
        auto f = std::move(pendingFinish_);
        pendingFinish_ = nullptr;
        f();
    }
}

void NavigationController::transition(std::shared_ptr<ViewController> from,
                                      std::shared_ptr<ViewController> to, bool push, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> leaving) {
    updateBar();
    // The tab bar goes or comes back as the new stack asks before the new
    // top is laid out: a screen that hides it gets the whole height from its
    // first layout, and the screen it leaves for gets its own back.
    updateBottomBar();
    if (TabBarController* tabs = tabBarController(); tabs && tabs->isViewLoaded())
        tabs->view()->layoutIfNeeded();
    bool loaded = isViewLoaded();
    bool visible = loaded && isVisible() && view()->window();
    // Pushed or popped while this controller is itself coming on screen but
    // not yet in a window (a screen's will-appear sends the user on): the
    // new top starts appearing now and finishes with this controller.
    const bool joiningAppearance = loaded && !visible && appearance() == Appearance::Appearing;
    if (!visible)
        animated = false;
    if (to && delegate_)
        delegate_->willShowViewController(*this, *to, animated);

    std::shared_ptr<View> toView;
    std::shared_ptr<View> fromView =
        from && from->isViewLoaded() && loaded && from->view()->superview() == view()
            ? from->viewShared()
            : nullptr;
    if (to && loaded) {
        toView = to->viewShared();
        toView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        toView->setFrame(contentFrame(to.get()));
    }
    bool swap = from != to;
    // A pushed screen covers the field that has the keyboard; a pop shows it
    // again and gives it the keyboard back, as the phone does.
    std::erase_if(coveredResponders_, [&](const auto& entry) {
        return entry.second.expired() ||
               std::none_of(stack_.begin(), stack_.end(),
                            [&](const auto& c) { return c.get() == entry.first; });
    });
    // Noted before the covered screen hears it disappears (it may put the
    // keyboard away then).
    if (push && swap && fromView) {
        if (auto* field = dynamic_cast<View*>(Application::shared().firstResponder());
            field && field->isDescendantOf(fromView.get()))
            coveredResponders_.emplace_back(from.get(), field->weak_from_this());
    }
    std::weak_ptr<View> restore;
    if (!push && swap && to) {
        for (auto it = coveredResponders_.begin(); it != coveredResponders_.end(); ++it) {
            if (it->first == to.get()) {
                restore = it->second;
                coveredResponders_.erase(it);
                break;
            }
        }
    }

    if ((visible || joiningAppearance) && swap) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    if (toView && swap) {
        if (fromView && !push) {
            view()->insertSubviewBelow(toView, fromView.get());
        } else {
            view()->insertSubviewBelow(toView, bar_.get());
        }
    }

    auto done = std::make_shared<bool>(false);
    auto weakSelf = ui::alive(this);
    std::vector<std::shared_ptr<ViewController>> arriving;
    for (auto& c : stack_) {
        if (c->isMovingToParentViewController())
            arriving.push_back(c);
    }
    auto finish = [weakSelf, done, from, to, fromView, toView, leaving, arriving, visible, swap,
                   animated, restore, joiningAppearance]() {
        if (*done)
            return;
        *done = true;
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->pendingFinish_)
            self->pendingFinish_ = nullptr;
        if (fromView && swap)
            fromView->removeFromSuperview();
        for (auto& l : leaving) {
            if (l->isViewLoaded() && l->view()->superview() == self->view_.get()) {
                l->view()->removeFromSuperview();
            }
        }
        if (toView && self->isViewLoaded())
            toView->setFrame(self->contentFrame(to.get()));
        if (visible && swap) {
            if (from)
                from->endAppearanceTransition();
            if (to)
                to->endAppearanceTransition();
        } else if (joiningAppearance && swap && from) {
            from->endAppearanceTransition();
        }
        for (auto& l : leaving) {
            l->navigationItem().setChangeHandler(nullptr);
            l->removeFromParentViewController();
            l->setMovingFromParent(false);
        }
        for (auto& a : arriving) {
            a->setMovingToParent(false);
            a->didMoveToParentViewController(self.get());
        }
        self->updateBottomBar();
        if (auto field = restore.lock(); field && field->window()) {
            auto* current = dynamic_cast<View*>(Application::shared().firstResponder());
            if (!current || !current->window())
                field->becomeFirstResponder();
        }
        if (to && self->delegate_)
            self->delegate_->didShowViewController(*self, *to, animated);
    };

    if (animated && swap && toView) {
        double w = view()->bounds().width();
        Rect target = contentFrame(to.get());
        toView->setFrame(target.offsetBy(push ? w : -w * 0.3, 0));
        Rect fromTarget;
        if (fromView)
            fromTarget = fromView->frame().offsetBy(push ? -w * 0.3 : w, 0);
        pendingFinish_ = finish;
        Animator::animate(
            kTransitionDuration,
            [toView, fromView, target, fromTarget] {
                toView->setFrame(target);
                if (fromView)
                    fromView->setFrame(fromTarget);
            },
            [finish](bool) { finish(); });
    } else {
        finish();
    }
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller,
                                              bool animated) {
    if (!controller || controller->parentViewController() ||
        controller->presentingViewController()) {
        return;
    }
    finishTransitionNow();
    std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    controller->setMovingToParent(true);
    stack_.push_back(controller);
    transition(from, controller, true, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    finishTransitionNow();
    if (stack_.size() < 2)
        return nullptr;
    std::shared_ptr<ViewController> top = stack_.back();
    top->willMoveToParentViewController(nullptr);
    top->setMovingFromParent(true);
    stack_.pop_back();
    transition(top, stack_.back(), false, animated, {top});
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(
    bool animated) {
    if (stack_.empty())
        return {};
    return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const ViewController* controller, bool animated) {
    finishTransitionNow();
    auto it = std::find_if(stack_.begin(), stack_.end(),
                           [&](const auto& c) { return c.get() == controller; });
    if (it == stack_.end())
        return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    if (popped.empty())
        return {};
    std::shared_ptr<ViewController> top = stack_.back();
    for (auto& p : popped) {
        p->willMoveToParentViewController(nullptr);
        p->setMovingFromParent(true);
    }
    stack_.erase(it + 1, stack_.end());
    transition(top, stack_.back(), false, animated, popped);
    return popped;
}

void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    finishTransitionNow();
    std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (auto& c : stack_) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            c->willMoveToParentViewController(nullptr);
            c->setMovingFromParent(true);
            leaving.push_back(c);
        }
    }
    std::vector<std::shared_ptr<ViewController>> next;
    for (auto& c : controllers) {
        if (!c || std::find(next.begin(), next.end(), c) != next.end())
            continue;
        if (c->parentViewController() != this) {
            if (c->parentViewController() || c->presentingViewController())
                continue;
            addChildViewController(c);
            c->setMovingToParent(true);
        }
        next.push_back(c);
    }
    stack_ = std::move(next);
    std::shared_ptr<ViewController> to = stack_.empty() ? nullptr : stack_.back();
    transition(from, to, true, animated, leaving);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    barHidden_ = hidden;
    if (!bar_)
        return;
    if (!animated) {
        bar_->setHidden(hidden);
    } else if (hidden) {
        auto bar = bar_;
        auto weak = ui::alive(this);
        Animator::animate(
            0.2, [bar] { bar->setAlpha(0); },
            [bar, weak](bool) {
                auto self = weak.lock();
                // Shown again meanwhile: stay.
                if (!self || self->barHidden_)
                    bar->setHidden(true);
                bar->setAlpha(1);
            });
    } else {
        bar_->setAlpha(0);
        bar_->setHidden(false);
        auto bar = bar_;
        Animator::animate(0.2, [bar] { bar->setAlpha(1); });
    }
    if (isViewLoaded())
        view()->setNeedsLayout();
}

}  // namespace ui
