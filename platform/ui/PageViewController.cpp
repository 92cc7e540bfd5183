#include "platform/ui/PageViewController.h"

#include <cmath>

#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

// A release past a third of the width, or a flick, turns the page.
constexpr double kTurnFraction = 1.0 / 3;
constexpr double kFlickSpeed = 300;

}  // namespace

PageViewController::PageViewController() {
    pan_ = std::make_shared<PanGestureRecognizer>();
    pan_->addAction([this](GestureRecognizer& g) { panned(g); });
}

PageViewController::~PageViewController() = default;

std::vector<std::shared_ptr<ViewController>> PageViewController::viewControllers() const {
    if (!current_)
        return {};
    return {current_};
}

void PageViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->setClipsToBounds(true);
    v->addGestureRecognizer(pan_);
    setView(v);
    if (current_) {
        v->addSubview(current_->viewShared());
        place(*current_, 0);
    }
}

void PageViewController::viewWillLayoutSubviews() {
    if (current_ && !transitioning_ && current_->isViewLoaded())
        place(*current_, 0);
}

std::vector<ViewController*> PageViewController::childrenForAppearance() const {
    if (!current_)
        return {};
    return {current_.get()};
}

void PageViewController::place(ViewController& c, double x) {
    Rect b = view()->bounds();
    c.view()->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    c.view()->setFrame({x, 0, b.width(), b.height()});
}

void PageViewController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, Direction direction, bool animated,
    std::function<void(bool)> completion) {
    if (controllers.empty() || !controllers.front())
        return;
    show(controllers.front(), direction, animated, false, std::move(completion));
}

void PageViewController::dropNeighbour() {
    if (!neighbour_)
        return;
    if (neighbour_->isViewLoaded())
        neighbour_->view()->removeFromSuperview();
    if (neighbour_->parentViewController() == this) {
        neighbour_->willMoveToParentViewController(nullptr);
        neighbour_->removeFromParentViewController();
    }
    neighbour_.reset();
}

void PageViewController::show(std::shared_ptr<ViewController> next, Direction direction,
                              bool animated, bool fromUser, std::function<void(bool)> completion) {
    std::shared_ptr<ViewController> old = current_;
    if (next == old) {
        if (completion)
            completion(true);
        return;
    }
    if (next->parentViewController() != this) {
        if (next->parentViewController())
            return;
        addChildViewController(next);
    }
    bool visible = isViewLoaded() && isVisible();
    if (!isViewLoaded()) {
        if (old) {
            old->willMoveToParentViewController(nullptr);
            old->removeFromParentViewController();
        }
        current_ = next;
        next->didMoveToParentViewController(this);
        if (completion)
            completion(true);
        return;
    }
    double w = view()->bounds().width();
    double sign = direction == Direction::Forward ? 1 : -1;
    if (next->view()->superview() != view())
        view()->addSubview(next->viewShared());
    if (!fromUser || !animated)
        place(*next, animated ? sign * w : 0);
    if (visible) {
        if (old)
            old->beginAppearanceTransition(false, animated);
        next->beginAppearanceTransition(true, animated);
    }
    current_ = next;
    if (neighbour_ == next)
        neighbour_.reset();
    transitioning_ = true;
    auto weakSelf = ui::alive(this);
    auto finish = [weakSelf, old, next, visible, fromUser, completion](bool finished) {
        auto selfBase = weakSelf.lock();
        auto self = std::static_pointer_cast<PageViewController>(selfBase);
        if (!self)
            return;
        self->transitioning_ = false;
        if (old && old->isViewLoaded())
            old->view()->removeFromSuperview();
        if (self->isViewLoaded())
            self->place(*next, 0);
        if (visible) {
            if (old)
                old->endAppearanceTransition();
            next->endAppearanceTransition();
        }
        if (old && old->parentViewController() == self.get()) {
            old->willMoveToParentViewController(nullptr);
            old->removeFromParentViewController();
        }
        next->didMoveToParentViewController(self.get());
        if (fromUser && self->delegate_ && old) {
            self->delegate_->didFinishAnimating(*self, finished, *old, true);
        }
        if (completion)
            completion(finished);
    };
    if (animated) {
        Animator::animate(
            kAnimationDuration, Animator::Options{0, Animator::Curve::EaseOut, false},
            [&] {
                place(*next, 0);
                if (old)
                    place(*old, -sign * w);
            },
            finish);
    } else {
        finish(true);
    }
}

void PageViewController::panned(GestureRecognizer& g) {
    if (!current_ || transitioning_)
        return;
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    double w = view()->bounds().width();
    double dx = pan.translationInView(view()).x;
    switch (g.state()) {
        case GestureState::Began:
        case GestureState::Changed: {
            Direction side = dx < 0 ? Direction::Forward : Direction::Reverse;
            if (!neighbour_ || neighbourSide_ != side) {
                dropNeighbour();
                if (dataSource_) {
                    neighbour_ = side == Direction::Forward
                                     ? dataSource_->viewControllerAfter(*this, *current_)
                                     : dataSource_->viewControllerBefore(*this, *current_);
                }
                neighbourSide_ = side;
                if (neighbour_) {
                    if (neighbour_->parentViewController() &&
                        neighbour_->parentViewController() != this) {
                        neighbour_.reset();
                    } else {
                        if (neighbour_->parentViewController() != this)
                            addChildViewController(neighbour_);
                        view()->addSubview(neighbour_->viewShared());
                        if (delegate_)
                            delegate_->willTransitionTo(*this, *neighbour_);
                    }
                }
            }
            // Without a page on that side the current one barely moves.
            double shift = neighbour_ ? dx : dx / 3;
            place(*current_, shift);
            if (neighbour_)
                place(*neighbour_, shift + (side == Direction::Forward ? w : -w));
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            double v = pan.velocityInView(view()).x;
            bool turn =
                neighbour_ && g.state() == GestureState::Ended &&
                (std::fabs(dx) > w * kTurnFraction ||
                 (std::fabs(v) > kFlickSpeed && (v < 0) == (neighbourSide_ == Direction::Forward)));
            if (turn) {
                auto next = neighbour_;
                show(next, neighbourSide_, true, true, nullptr);
                return;
            }
            // Back into place.
            auto back = neighbour_;
            auto current = current_;
            Direction side = neighbourSide_;
            auto weakSelf = ui::alive(this);
            Animator::animate(
                kAnimationDuration,
                [this, back, current, side, w] {
                    place(*current, 0);
                    if (back)
                        place(*back, side == Direction::Forward ? w : -w);
                },
                [weakSelf, back, current](bool) {
                    auto self = weakSelf.lock();
                    if (!self)
                        return;
                    if (self->neighbour_ == back)
                        self->dropNeighbour();
                    if (back && self->delegate_) {
                        self->delegate_->didFinishAnimating(*self, true, *current, false);
                    }
                });
            break;
        }
        default:
            break;
    }
}

}  // namespace ui
