#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace ui {

TabBarController::TabBarController() = default;

TabBarController::~TabBarController() {
    for (auto& t : tabs_)
        t->tabBarItem().setChangeHandler(nullptr);
}

TabBar* TabBarController::tabBar() {
    if (!bar_) {
        bar_ = std::make_shared<TabBar>();
        auto weak = ui::alive(this);
        bar_->setTapHandler([weak](int index) {
            if (auto self = weak.lock())
                static_cast<TabBarController&>(*self).tapTab(index);
        });
        updateBar();
    }
    return bar_.get();
}

void TabBarController::updateBar() {
    if (!bar_)
        return;
    std::vector<TabBarItem*> items;
    for (auto& t : tabs_) {
        items.push_back(&t->tabBarItem());
        TabBar* bar = bar_.get();
        t->tabBarItem().setChangeHandler([bar] { bar->reload(); });
    }
    bar_->setItems(std::move(items));
    bar_->setSelectedIndex(selected_);
}

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setView(v);
    tabBar();
    bar_->setHidden(barHiddenByContent_);
    v->addSubview(bar_);
    if (ViewController* c = selectedViewController()) {
        auto cv = c->viewShared();
        cv->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        cv->setFrame(contentFrame());
        v->insertSubviewBelow(cv, bar_.get());
    }
}

Rect TabBarController::contentFrame() const {
    Rect b = isViewLoaded() ? view_->bounds() : Screen::main().bounds();
    bool under = barHiddenByContent_ || !bar_ || bar_->isTranslucent();
    return {0, 0, b.width(), under ? b.height() : b.height() - TabBar::kHeight};
}

void TabBarController::viewWillLayoutSubviews() {
    if (!isViewLoaded())
        return;
    Rect b = view()->bounds();
    bar_->setFrame({0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight});
    if (ViewController* c = selectedViewController(); c && c->isViewLoaded()) {
        c->view()->setFrame(contentFrame());
    }
}

std::vector<ViewController*> TabBarController::childrenForAppearance() const {
    if (ViewController* c = selectedViewController())
        return {c};
    return {};
}

ViewController* TabBarController::selectedViewController() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size()))
        return nullptr;
    return tabs_[static_cast<std::size_t>(selected_)].get();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                          bool) {
    ViewController* old = selectedViewController();
    bool visible = isViewLoaded() && isVisible();
    if (old && visible)
        old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded() && old->view()->superview() == view_.get()) {
        old->view()->removeFromSuperview();
    }
    if (old && visible)
        old->endAppearanceTransition();
    for (auto& t : tabs_) {
        t->tabBarItem().setChangeHandler(nullptr);
        t->willMoveToParentViewController(nullptr);
        t->removeFromParentViewController();
    }
    tabs_.clear();
    for (auto& c : controllers) {
        if (!c || c->parentViewController() || c->presentingViewController())
            continue;
        addChildViewController(c);
        tabs_.push_back(c);
        c->didMoveToParentViewController(this);
    }
    selected_ = -1;
    updateBar();
    if (!tabs_.empty())
        show(0);
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_)
        return;
    show(index);
}

void TabBarController::setSelectedViewController(const ViewController* controller) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].get() == controller)
            setSelectedIndex(static_cast<int>(i));
    }
}

void TabBarController::show(int index) {
    ViewController* old = selectedViewController();
    ViewController* next = tabs_[static_cast<std::size_t>(index)].get();
    bool visible = isViewLoaded() && isVisible();
    if (isViewLoaded())
        next->view();
    if (visible) {
        if (old)
            old->beginAppearanceTransition(false, false);
        next->beginAppearanceTransition(true, false);
    }
    if (old && old->isViewLoaded() && old->view()->superview() == view_.get()) {
        old->view()->removeFromSuperview();
    }
    selected_ = index;
    if (bar_)
        bar_->setSelectedIndex(index);
    if (isViewLoaded()) {
        auto cv = next->viewShared();
        cv->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        cv->setFrame(contentFrame());
        view()->insertSubviewBelow(cv, bar_.get());
    }
    if (visible) {
        if (old)
            old->endAppearanceTransition();
        next->endAppearanceTransition();
    }
    // The new tab's stack decides whether the bar shows.
    bool hide = false;
    if (auto* nav = dynamic_cast<NavigationController*>(next)) {
        for (std::size_t i = 1; i < nav->viewControllers().size(); ++i) {
            if (nav->viewControllers()[i]->hidesBottomBarWhenPushed())
                hide = true;
        }
    }
    setTabBarHiddenByContent(hide);
}

void TabBarController::tapTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size()))
        return;
    std::shared_ptr<ViewController> target = tabs_[static_cast<std::size_t>(index)];
    if (!target->tabBarItem().isEnabled())
        return;
    if (delegate_ && !delegate_->shouldSelectViewController(*this, *target))
        return;
    if (index == selected_) {
        if (auto* nav = dynamic_cast<NavigationController*>(target.get())) {
            nav->popToRootViewController(true);
        }
    } else {
        show(index);
    }
    if (delegate_)
        delegate_->didSelectViewController(*this, *target);
}

void TabBarController::setTabBarHiddenByContent(bool hidden) {
    barHiddenByContent_ = hidden;
    if (bar_)
        bar_->setHidden(hidden);
    if (isViewLoaded())
        view()->setNeedsLayout();
}

}  // namespace ui
