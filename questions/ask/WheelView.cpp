/*
 * Turns rows on a cylinder by finger and lets them coast to a stop. `loadViews` fetches the rows
 * from the delegate and gives each its angle; a pan then feeds its velocity to
 * `animateViewsWithVelocity`, which turns the rows, counts the turn in `gRotation` and moves
 * `currentIndex_` one row when nearly a full step has built up. Settling lays the rows out afresh
 * around that index and reports the chosen one. The delegate must be set before `reloadData`,
 * since a wheel without one has no rows.
 */
#include "questions/ask/WheelView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Animator.h"

namespace questions {

namespace {

// One turn for the whole process: only one wheel is on screen at a time.
double gRotation = 0;

}  // namespace

double WheelView::accumulatedRotation() {
    return gRotation;
}

// `loadViews` finds no delegate yet at this point, so the wheel has no rows until `reloadData` is
// called.
WheelView::WheelView(ui::Rect frame) : ui::View(frame) {
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::clear());
    const auto alive = lifetime_.of(this);
    auto pan = std::make_shared<ui::PanGestureRecognizer>(
        alive.bind([](WheelView& self, ui::GestureRecognizer& recognizer) {
            self.panwheel(static_cast<ui::PanGestureRecognizer&>(recognizer));
        }));
    pan->setDelegate(this);
    addGestureRecognizer(pan);
    loadViews();
}

// Ending the lifetime cuts off the pan handler and a queued coasting pass, which would otherwise
// reach a destroyed wheel.
WheelView::~WheelView() {
    lifetime_.end();
}

bool WheelView::shouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) {
    return false;
}

void WheelView::loadViews() {
    for (const auto& view : views_)
        view->removeFromSuperview();
    views_.clear();
    viewsAngles_.clear();
    originalPositionedViews_.clear();
    viewsNum_ = delegate_ ? delegate_->numberOfRowsOfWheelView(*this) : 0;
    if (viewsNum_ < 1)
        return;
    const double rowWidth = delegate_->rowWidthInWheelView(*this);
    const double rowHeight = delegate_->rowHeightInWheelView(*this);
    for (int i = 0; i < viewsNum_; ++i) {
        auto view = delegate_->viewForRowAtIndex(*this, i);
        if (!view)
            view = std::make_shared<ui::View>(ui::Rect{});
        addSubview(view);
        views_.push_back(view);
        // Must come before `layoutView`: `place` finds the row's index through `rowOf` and appends
        // its angle in that order.
        originalPositionedViews_.push_back(view.get());
        // A transform left from an earlier load would distort the frame set next, and `place`
        // takes x from that frame's centre.
        view->setTransform(ui::AffineTransform::identity());
        view->setFrame({(bounds().width() - rowWidth) / 2, 0, rowWidth, rowHeight});
        layoutView(*view, i, false, 0);
    }
}

int WheelView::rowOf(const ui::View& view) const {
    const auto it =
        std::find(originalPositionedViews_.begin(), originalPositionedViews_.end(), &view);
    return it == originalPositionedViews_.end()
               ? -1
               : static_cast<int>(it - originalPositionedViews_.begin());
}

double WheelView::angleOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(viewsAngles_.size())
               ? viewsAngles_[static_cast<std::size_t>(row)]
               : 0;
}

void WheelView::place(ui::View& view, double angle, bool animated, double duration) {
    // Four rows off the centre stand at 80 degrees and show; five stand at 100 and are hidden.
    view.setHidden(std::abs(angle) >= std::numbers::pi / 2);
    const int row = rowOf(view);
    if (row >= 0) {
        // The target angle is recorded at once, even when the move is animated, so a following
        // turn builds on where the row is going.
        if (static_cast<std::size_t>(row) < viewsAngles_.size())
            viewsAngles_[static_cast<std::size_t>(row)] = angle;
        else
            viewsAngles_.push_back(angle);
    }
    const double H = bounds().height();
    const double x = view.center().x;
    // The row turned away about the wheel's axis: seen from the front it
    // stands higher or lower and shorter by the cosine of its angle.
    ui::View* moved = &view;
    auto change = [moved, x, H, angle] {
        // In a wheel 200 high, a row at 40 degrees has its centre near 164 and is drawn at about
        // 77 percent of its height.
        moved->setCenter({x, H / 2 + std::sin(angle) * H / 2});
        moved->setTransform(ui::AffineTransform::scale(1, std::cos(angle)));
    };
    if (animated && duration > 0)
        ui::Animator::animate(duration, 0, ui::Animator::Curve::EaseOut, change);
    else
        change();
}

void WheelView::layoutView(ui::View& view, int index, bool animated, double duration) {
    const double angle = (index - currentIndex_) * kStep;
    place(view, angle, animated, duration);
    if (index == currentIndex_ && delegate_)
        delegate_->didSelectedRowAtIndex(*this, rowOf(view));
}

void WheelView::layoutViewByAngle(ui::View& view, double delta, bool animated, double duration) {
    place(view, angleOfRow(rowOf(view)) + delta, animated, duration);
}

void WheelView::panwheel(ui::PanGestureRecognizer& pan) {
    const double v = pan.velocityInView(this).y;
    if (pan.state() == ui::GestureState::Ended) {
        toDescelerate_ = std::abs(v) > kFastRelease;
        toRearrange_ = std::abs(v) < kFastRelease;
    } else {
        toDescelerate_ = false;
        toRearrange_ = false;
    }
    if (viewsNum_ > 0)
        animateViewsWithVelocity(v);
}

void WheelView::animateViewsWithVelocity(double velocity) {
    if (delegate_)
        delegate_->wheelViewDidScroller(*this);
    // A finger that stops before it lifts releases at no speed: the wheel
    // still settles on a row instead of staying between two, where the row
    // in the middle would not be the one chosen.
    if (views_.empty() || (velocity == 0 && !toRearrange_))
        return;
    const double H = bounds().height();
    // At 1000 points per second and a height of 200, one pass turns half a step, 10 degrees.
    const double delta = velocity * kStep / H / 10;
    gRotation += delta;
    const bool settle = toRearrange_ || (toDescelerate_ && std::abs(velocity) <= 1);
    const double steps = std::abs(gRotation / kStep);
    double delay = 0;
    if (!settle && steps <= 0.9) {
        for (const auto& view : views_)
            layoutViewByAngle(*view, delta, false, 0);
    } else {
        double duration = 0;
        if (steps > 0.9) {
            // Beyond a full step this is negative: `place` then moves the rows without animation
            // and `delay` is held at zero.
            duration = settle ? (1 - steps) * 0.25 : 0;
            // At no speed the turn so far says which way.
            const double direction = velocity != 0 ? velocity : gRotation;
            // Rows moving up bring the next index to the middle; the ends clamp, so the wheel does
            // not wrap round.
            if (direction < 0)
                currentIndex_ = std::min(currentIndex_ + 1, viewsNum_ - 1);
            else
                currentIndex_ = std::max(currentIndex_ - 1, 0);
        }
        if (settle) {
            for (int i = 0; i < static_cast<int>(views_.size()); ++i)
                layoutView(*views_[static_cast<std::size_t>(i)], i, true, duration);
        }
        gRotation = 0;
        delay = std::max(0.0, duration);
    }
    if (toDescelerate_ && std::abs(velocity) > 1) {
        const auto alive = lifetime_.of(this);
        foundation::DispatchQueue::main()->asyncAfter(
            std::chrono::duration_cast<foundation::Clock::Duration>(
                std::chrono::duration<double>(delay)),
            alive.bind([velocity](WheelView& self) {
                // From 2000 the passes run at about 690, 238, 82, 28, 9.8, 3.4, 1.2 and 0.4; the
                // last is no longer above 1, so it settles and queues nothing.
                self.animateViewsWithVelocity(velocity / kSlowdown);
            }));
    }
}

}  // namespace questions
