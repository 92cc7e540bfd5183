#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kPresentDuration = 0.35;

}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    if (view_ && view_->viewController_ == this)
        view_->viewController_ = nullptr;
    for (auto& c : children_)
        c->parent_ = nullptr;
    if (presented_)
        presented_->presenting_ = nullptr;
}

// --- The view ---

View* ViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_)
            setView(std::make_shared<View>(Screen::main().bounds()));
        loadingView_ = false;
        viewDidLoad();
    }
    return view_.get();
}

std::shared_ptr<View> ViewController::viewShared() {
    view();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view)
        return;
    if (view_ && view_->viewController_ == this)
        view_->viewController_ = nullptr;
    view_ = std::move(view);
    if (view_)
        view_->viewController_ = this;
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setView(std::move(v));
}

// --- Title ---

void ViewController::setTitle(std::string title) {
    title_ = title;
    navigationItem_.setTitle(title);
    tabBarItem_.setTitle(title);
}

// --- Containment ---

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this)
        return;
    if (child->parent_ == this)
        return;
    if (child->parent_)
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    if (!parent)
        return;
    std::shared_ptr<ViewController> self = shared_from_this();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* n = dynamic_cast<NavigationController*>(p))
            return n;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* t = dynamic_cast<TabBarController*>(p))
            return t;
    }
    return nullptr;
}

// --- Appearance ---

std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> out;
    if (!view_)
        return out;
    for (auto& c : children_) {
        if (c->view_ && c->view_->isDescendantOf(view_.get()))
            out.push_back(c.get());
    }
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)
            return;
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) {
            return;
        }
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (ViewController* c : childrenForAppearance())
        c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    for (auto& c : std::vector<std::shared_ptr<ViewController>>(children_)) {
        if (c->appearance_ == Appearance::Appearing || c->appearance_ == Appearance::Disappearing) {
            c->endAppearanceTransition();
        }
    }
}

// --- Presentation ---

ViewController* ViewController::presentationHost() {
    ViewController* host = this;
    while (host->parent_)
        host = host->parent_;
    return host;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller,
                                           bool animated, std::function<void()> completion) {
    if (!controller || controller->presenting_ || controller->parent_)
        return;
    ViewController* host = presentationHost();
    if (host->presented_ || host->beingDismissed_)
        return;
    Window* window = host->view_ ? host->view_->window() : nullptr;
    if (!window)
        return;

    host->presented_ = controller;
    controller->presenting_ = host;
    controller->beingPresented_ = true;
    std::shared_ptr<View> v = controller->viewShared();
    Rect full = window->bounds();
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->setFrame(animated ? full.offsetBy(0, full.height()) : full);

    host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(v);

    auto weakHost = ui::alive(host);
    std::weak_ptr<ViewController> weakPresented = controller;
    auto finish = [weakHost, weakPresented, completion = std::move(completion)](bool) {
        auto host = weakHost.lock();
        auto presented = weakPresented.lock();
        if (!host || !presented || host->presented_ != presented)
            return;
        // The screen underneath leaves the window, as on the phone; not when
        // a dismissal began while the screen was still sliding in, as that
        // dismissal has put the screen underneath back already.
        if (host->view_ && host->view_->superview() && !presented->beingDismissed_)
            host->view_->removeFromSuperview();
        presented->beingPresented_ = false;
        host->endAppearanceTransition();
        presented->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated) {
        Animator::animate(
            kPresentDuration, [v, full] { v->setFrame(full); }, std::move(finish));
    } else {
        finish(true);
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ViewController* target = this;
    // A controller inside a presented container dismisses that container.
    while (target && !target->presented_ && !target->presenting_)
        target = target->parent_;
    if (!target)
        return;
    if (!target->presented_)
        target = target->presenting_;
    if (!target || !target->presented_ || target->presented_->beingDismissed_)
        return;
    target->finishDismissal(animated, std::move(completion));
}

void ViewController::finishDismissal(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> presented = presented_;
    std::shared_ptr<View> pv = presented->view_;
    Window* window = pv ? pv->window() : nullptr;

    // Whatever the presented controller presents goes first, without show.
    std::vector<std::shared_ptr<ViewController>> stack;
    for (auto p = presented->presented_; p; p = p->presented_)
        stack.push_back(p);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto& p = *it;
        p->beginAppearanceTransition(false, false);
        if (p->view_)
            p->view_->removeFromSuperview();
        p->endAppearanceTransition();
        if (p->presenting_)
            p->presenting_->presented_.reset();
        p->presenting_ = nullptr;
    }

    presented->beingDismissed_ = true;
    presented->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
    if (window && view_ && !view_->superview()) {
        window->insertSubviewBelow(viewShared(), pv.get());
        view_->setFrame(window->bounds());
    }

    auto weakSelf = ui::alive(this);
    auto finish = [weakSelf, presented, pv, completion = std::move(completion)](bool) {
        if (pv)
            pv->removeFromSuperview();
        presented->beingDismissed_ = false;
        presented->endAppearanceTransition();
        auto self = weakSelf.lock();
        if (self) {
            if (self->presented_ == presented)
                self->presented_.reset();
            self->endAppearanceTransition();
        }
        presented->presenting_ = nullptr;
        if (completion)
            completion();
    };
    if (animated && pv && window) {
        Rect below = window->bounds().offsetBy(0, window->bounds().height());
        Animator::animate(
            kPresentDuration, [pv, below] { pv->setFrame(below); }, std::move(finish));
    } else {
        finish(true);
    }
}

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview())
        return view_->superview();
    if (parent_)
        return parent_;
    return presenting_;
}

}  // namespace ui
