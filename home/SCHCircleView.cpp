/*
 * Places cells on a circle, scales them by angle and turns the ring until some cell stands in slot
 * 0, where load puts cell 0. Loading gives each cell home values, which from then on describe slot
 * i, and current values, which turning changes; current_index_ names the cell in slot 0. A drag
 * turns the cells directly and then snaps to a slot, while a tap can roll them slot by slot. Both
 * set current_index_ first and then call moveAll, which settles the cells before the next step
 * runs.
 */
#include "home/SCHCircleView.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"

namespace home {

using ui::Point;
using ui::Rect;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;
constexpr double kStepSeconds = 0.25;
// A snap covers at most half a slot, so it lasts at most 0.25 s.
constexpr double kSnapSecondsPerSlot = 0.5;

// Wraps an index into 0..n-1 for negative values too: mod(-1, 5) is 4, where plain % would give
// -1. An n of 0 yields 0 instead of a division by zero.
long long mod(long long a, long long n) {
    return n > 0 ? ((a % n) + n) % n : 0;
}

}  // namespace

// ----- viewCell -----

viewCell::viewCell(const Rect& frame) : SCHCircleViewCell(frame) {
    image_view = std::make_shared<ui::ImageView>();
    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setTextAlignment(ui::TextAlignment::Center);
    addSubview(image_view);
    addSubview(nameLabel);
    addTapGes();
}

// The image leaves 30 points below it: a gap of 10 and the 20 high label. At height 100 the image
// ends at 70 and the label fills 80 to 100.
void viewCell::updateSubViewSize() {
    const double w = bounds().width();
    const double h = bounds().height();
    image_view->setFrame({0, 0, w, h - 30});
    nameLabel->setFrame({0, image_view->frame().maxY() + 10, w, 20});
}

// The recognizer is created once; later calls just switch it on again, so repeated calls don't
// stack up recognizers.
void viewCell::addTapGes() {
    if (!tapGes_) {
        tapGes_ = std::make_shared<ui::TapGestureRecognizer>(
            [this](ui::GestureRecognizer&) { handleSingleTap(); });
        addGestureRecognizer(tapGes_);
    }
    tapGes_->setEnabled(true);
    tapEnabled_ = true;
}

void viewCell::removeTapGes() {
    if (tapGes_)
        tapGes_->setEnabled(false);
    tapEnabled_ = false;
}

// Checks tapEnabled_ itself, so a direct call after removeTapGes also does nothing. The handler is
// given the cell's tag, not the cell.
void viewCell::handleSingleTap() {
    if (tapEnabled_ && handleTapGesEvent)
        handleTapGesEvent(tag());
}

// ----- Angle operations -----

double SCHCircleView::getRadinaByRadian(double a) {
    // Brings an angle into 0 to 2π, both ends included: exactly 2π stays as it is. For -7, the
    // ceiling of -1.11 is -1, so two full turns are added, giving about 5.57.
    if (a > kTwoPi)
        return a - kTwoPi * std::floor(static_cast<float>(a / kTwoPi));
    if (a < 0)
        return a + kTwoPi - kTwoPi * std::ceil(static_cast<float>(a / kTwoPi));
    return a;
}

// Converts from the ring's angles, which start straight down and grow counterclockwise on screen,
// to path angles, which start at the right and grow clockwise. The extra 2π keeps the result
// positive: 0 becomes 5π/2, again straight down.
double SCHCircleView::getAnimationRadianByRadian(double a) {
    return std::fabs(kTwoPi - a + kPi / 2);
}

// Sine goes to x and cosine to y, so with y pointing down angle 0 is the bottom, π/2 the right and
// π the top. schAtan2f is the inverse and must keep the same convention.
Point SCHCircleView::getPointByRadian(double a, Point c, double r) {
    return {c.x + r * std::sin(static_cast<float>(a)), c.y + r * std::cos(static_cast<float>(a))};
}

double SCHCircleView::getScaleByRadina(double a, double s, double d) {
    if (s == 1)
        return 1;
    // Folds the circle in half, so that a and 2π - a get the same scale.
    const double folded = a <= kPi ? a : kTwoPi - a;
    return 1 - (1 - s) * std::fabs(static_cast<float>(folded - (d - kPi))) / kPi;
}

// Takes dx first, unlike the usual atan2(y, x), to measure from straight down: a point directly
// right of the centre gives π/2.
double SCHCircleView::schAtan2f(double dx, double dy) {
    double a = std::atan2(static_cast<float>(dx), static_cast<float>(dy));
    return a < 0 ? a + kTwoPi : a;
}

SCHCircleView::Snap SCHCircleView::snapFor(double radian, double deviation, long long n) {
    if (n < 1)
        return {0, true, 0};
    const double alpha = kTwoPi / static_cast<double>(n);
    const double a = getRadinaByRadian(radian - deviation);
    const double q = static_cast<float>(a / alpha);
    const long long k = static_cast<long long>(std::floor(q));
    const double f = q - static_cast<double>(k);  // how far cell 0 passed slot k, in slots
    // The nearest slot: back to k, or on to k + 1.
    if (f < 0.5)
        return {mod(n - k, n), true, f * kSnapSecondsPerSlot};
    return {mod(n - k - 1, n), false, (1 - f) * kSnapSecondsPerSlot};
}

// ----- The view -----

SCHCircleView::SCHCircleView(const Rect& frame) : ui::View(frame) {}

void SCHCircleView::reloadData() {
    for (const auto& cell : cells_)
        cell->removeFromSuperview();
    cells_.clear();
    load();
    show();
}

void SCHCircleView::load() {
    SCHCircleViewDataSource* source = circle_view_data_source;
    auto count = source ? source->numberOfCellInCircleView(*this) : std::nullopt;
    if (!count) {
        std::fprintf(stderr, "必须实现(numberOfCellInCricleView:)的方法\n");
        return;
    }
    number_of_circle_cell_ = *count;
    // From here on the source may decline to answer: the centre falls back to the view's own, the
    // radius to 90, the deviation to 0, the cell scale to 0.4 and the drag sensitivity to 1.
    center_point_ = source->centerOfCircleView(*this).value_or(center());
    radius_ = source->radiusOfCircleView(*this).value_or(90);
    deviation_Radian_ = source->deviationRadianOfCircleView(*this).value_or(0);
    scale_ = source->scaleOfCircleViewCell(*this).value_or(0.4);
    drag_sensitivity_ = source->dragSensitivityOfCircleViewCell(*this).value_or(1);
    if (number_of_circle_cell_ < 1)
        return;
    current_index_ = 0;
    average_radina_ = kTwoPi / static_cast<double>(number_of_circle_cell_);
    for (long long i = 0; i < number_of_circle_cell_; ++i) {
        auto cell = source->cellAtIndex(*this, i);
        // One missing cell drops the whole ring: with cells_ empty, show adds nothing.
        if (!cell) {
            std::fprintf(stderr, "必须实现(cricleView:cellAtIndex:)的方法\n");
            cells_.clear();
            return;
        }
        // With 4 cells and no deviation the angles are 0, π/2, π and 3π/2: bottom, right, top,
        // left. Indexes therefore run counterclockwise on screen.
        const double a = getRadinaByRadian(static_cast<double>(i) * average_radina_ +
                                           deviation_Radian_);
        // scale, view_point, radian and animation_radian are the slot's home values. Turning must
        // leave them alone, because moveAll and settleAll read them as the table of slots.
        cell->scale = getScaleByRadina(a, scale_, deviation_Radian_);
        cell->view_point = getPointByRadian(a, center_point_, radius_);
        cell->radian = a;
        cell->animation_radian = getAnimationRadianByRadian(a);
        cell->current_radian = a;
        cell->current_animation_radian = cell->animation_radian;
        cell->current_scale = cell->scale;
        cell->setTransform(ui::AffineTransform::scale(cell->scale, cell->scale));
        cell->setCenter(cell->view_point);
        cells_.push_back(cell);
    }
}

void SCHCircleView::show() {
    if (cells_.empty())
        return;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto& cell = cells_[i];
        // In the other styles the cells start at the centre and fly out to their home points; in
        // the default style they stay where load put them.
        if (show_circle_style != kShowDefault)
            cell->setCenter(center_point_);
        addSubview(cell);
        if (show_circle_style == kShowDefault)
            continue;
        // Winding staggers the starts by 0.04 s per cell, so cell 5 sets off after 0.2 s.
        const double delay = show_circle_style == kShowWinding ? static_cast<double>(i) * 0.04 : 0;
        ui::Animator::Options options;
        options.delay = delay;
        options.allowUserInteraction = true;
        ui::Animator::animate(0.25, options, [cell] { cell->setCenter(cell->view_point); });
    }
}

void SCHCircleView::addLongPressGes() {
    if (!longPressGes_) {
        longPressGes_ = std::make_shared<ui::LongPressGestureRecognizer>(
            [this](ui::GestureRecognizer& g) {
                // Reacts to Began alone, so the later states of the same press don't trigger it
                // again.
                if (g.state() == ui::GestureState::Began)
                    pressedLong();
            });
        longPressGes_->setMinimumPressDuration(0.8);
        addGestureRecognizer(longPressGes_);
    }
    longPressGes_->setEnabled(true);
    longPressEnabled_ = true;
}

void SCHCircleView::removeLongPressGes() {
    if (longPressGes_)
        longPressGes_->setEnabled(false);
    longPressEnabled_ = false;
}

void SCHCircleView::addPanGes() {
    if (!panGes_) {
        panGes_ = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) {
            // Taken in this view's coordinates, because turnBy measures the point against
            // center_point_.
            const Point p = g.locationInView(this);
            switch (g.state()) {
            case ui::GestureState::Began: cellDidEnterMoveMode(p); break;
            case ui::GestureState::Changed: cellDidMoved(p); break;
            case ui::GestureState::Ended: cellDidEndMoved(p); break;
            case ui::GestureState::Cancelled:
            case ui::GestureState::Failed: cellDidCancelMoved(p); break;
            default: break;
            }
        });
        addGestureRecognizer(panGes_);
    }
    panGes_->setEnabled(true);
    panEnabled_ = true;
}

void SCHCircleView::removePanGes() {
    if (panGes_)
        panGes_->setEnabled(false);
    panEnabled_ = false;
}

// Looks for the first cell with alpha 0, fades it in over 1 s and then turns dragging on. The long
// press is switched off at once, so a second press can't start another fade. With no hidden cell
// nothing changes.
void SCHCircleView::pressedLong() {
    if (!longPressEnabled_ || cells_.empty())
        return;
    for (const auto& cell : cells_) {
        if (cell->alpha() != 0)
            continue;
        removeLongPressGes();
        // The fade may outlast the view, so its completion holds a weak handle.
        auto weak = ui::alive(this);
        ui::Animator::animate(
            1.0, 0, ui::Animator::Curve::EaseOut, [cell] { cell->setAlpha(1); },
            [weak](bool) {
                if (auto self = weak.lock())
                    self->addPanGes();
            });
        return;
    }
}

// ----- Dragging -----

void SCHCircleView::cellDidEnterMoveMode(Point location) {
    // A drag that begins during an animation never sets is_draging_, so its later moves and its
    // end are ignored too, even if the animation is over by then.
    if (isAnimating())
        return;
    is_draging_ = true;
    drag_point_ = location;
    if (circle_view_delegate)
        circle_view_delegate->dragBeginCircleViewCell(nullptr, -1);
}

void SCHCircleView::cellDidMoved(Point location) {
    if (isAnimating() || !is_draging_)
        return;
    turnBy(drag_point_, location);
    // Moving the reference point makes the next event add just its own step; otherwise the
    // distance already turned would be counted again.
    drag_point_ = location;
    if (circle_view_delegate)
        circle_view_delegate->dragingCircleViewCell(nullptr, -1);
}

void SCHCircleView::cellDidEndMoved(Point location) {
    if (isAnimating() || !is_draging_)
        return;
    turnBy(drag_point_, location);
    reviseCirclePoint();
}

void SCHCircleView::cellDidCancelMoved(Point location) {
    if (isAnimating() || !is_draging_)
        return;
    turnBy(drag_point_, location);
    // The snap's completion still reports dragEnd, so after a cancelled drag the delegate hears
    // dragCancel first and dragEnd once the ring has come to rest.
    reviseCirclePoint();
    if (circle_view_delegate)
        circle_view_delegate->dragCancelCircleViewCell(nullptr, -1);
}

void SCHCircleView::turnBy(Point from, Point to) {
    const double before = schAtan2f(from.x - center_point_.x, from.y - center_point_.y);
    const double after = schAtan2f(to.x - center_point_.x, to.y - center_point_.y);
    const double delta = (after - before) * drag_sensitivity_;
    // All cells turn by the same angle, which keeps their spacing. Just the current values,
    // transform and centre change.
    for (const auto& cell : cells_) {
        cell->current_radian = getRadinaByRadian(cell->current_radian + delta);
        cell->current_animation_radian = getAnimationRadianByRadian(cell->current_radian);
        cell->current_scale = getScaleByRadina(cell->current_radian, scale_, deviation_Radian_);
        cell->setTransform(ui::AffineTransform::scale(cell->current_scale, cell->current_scale));
        cell->setCenter(getPointByRadian(cell->current_radian, center_point_, radius_));
    }
}

void SCHCircleView::reviseCirclePoint() {
    if (cells_.empty())
        return;
    const Snap snap = snapFor(cells_[0]->current_radian, deviation_Radian_, number_of_circle_cell_);
    // Must be set before moveAll, which uses it to decide which cell goes to which slot.
    current_index_ = snap.currentIndex;
    is_clockwise_ = snap.clockwise;
    is_drag_animation_ = true;
    moveAll(0, snap.clockwise, snap.duration, [this] {
        is_drag_animation_ = false;
        is_draging_ = false;
        if (circle_view_delegate)
            circle_view_delegate->dragEndCircleViewCell(nullptr, -1);
    });
}

// ----- Taps -----

void SCHCircleView::cellTouchEnd(long long t) {
    if (isAnimating() || t < 0 || t >= number_of_circle_cell_)
        return;
    SCHCircleViewCell* cell = cells_[static_cast<std::size_t>(t)].get();
    // Without rolling, a tap on any cell is reported. With kDelayRoll just the cell in slot 0 is
    // reported, and taps on others do nothing.
    if (touch_circle_style == kNoRoll) {
        if (circle_view_delegate)
            circle_view_delegate->touchEndCircleViewCell(cell, t);
        return;
    }
    if (touch_circle_style == kDelayRoll) {
        if (t == current_index_ && circle_view_delegate)
            circle_view_delegate->touchEndCircleViewCell(cell, current_index_);
        return;
    }
    const long long p = current_index_;
    const long long n = number_of_circle_cell_;
    // In the rolling style a tap is reported if the cell already stands in slot 0. Another cell is
    // merely rolled there and needs a second tap to be reported.
    if (t == p) {
        if (circle_view_delegate)
            circle_view_delegate->touchEndCircleViewCell(cell, p);
        return;
    }
    // The shorter way; at exactly half the ring, clockwise.
    const long long ahead = mod(t - p, n);
    // With 6 cells and cell 5 in slot 0, a tap on cell 1 gives ahead 2: two clockwise steps. A tap
    // on cell 3 gives ahead 4: two steps counterclockwise.
    is_clockwise_ = ahead * 2 <= n;
    remaining_steps_ = is_clockwise_ ? ahead : n - ahead;
    is_single_tap_animation_ = true;
    rollPass();
}

// Moves the ring one slot and passes itself to moveAll as the next step, until remaining_steps_ is
// used up and the tap animation flag is cleared.
void SCHCircleView::rollPass() {
    if (remaining_steps_ <= 0) {
        is_single_tap_animation_ = false;
        return;
    }
    --remaining_steps_;
    current_index_ = mod(current_index_ + (is_clockwise_ ? 1 : -1), number_of_circle_cell_);
    moveAll(0, is_clockwise_, kStepSeconds, [this] { rollPass(); });
}

void SCHCircleView::moveAll(long long shift, bool clockwise, double duration,
                            std::function<void()> then) {
    const long long n = number_of_circle_cell_;
    if (group_)
        group_->cancel();
    auto group = std::make_shared<SCHAnimationGroup>();
    group->duration = duration;
    group->animation_tag = current_index_;
    for (long long i = 0; i < n; ++i) {
        // Cell i + current_index_ heads for slot i + shift. With 5 cells, current_index_ 4 and
        // shift 0, cell 4 goes to slot 0 and cell 0 to slot 1.
        auto& cell = cells_[static_cast<std::size_t>(mod(i + current_index_, n))];
        const auto& slot = cells_[static_cast<std::size_t>(mod(i + shift, n))];
        // The slot's home values: cell i's.
        ui::Path path;
        path.moveTo(cell->center());
        double from = cell->current_animation_radian;
        double to = slot->animation_radian;
        path.addArc(center_point_, radius_, from, to, clockwise);
        group->animations.push_back({cell, path});
    }
    auto weak = ui::alive(this);
    group->onStop = [weak, then = std::move(then)](ui::AnimationGroup&, bool finished) {
        auto self = weak.lock();
        if (!self)
            return;
        // Settling comes before then(), because a following rollPass builds its paths from the
        // cells' centres and current angles. An unfinished animation settles the cells too but
        // doesn't continue.
        self->settleAll();
        if (finished)
            then();
    };
    group_ = group;
    group->start();
}

// Gives the cells the exact values of their slots, using the same pairing as moveAll with shift 0.
// It reads home fields and writes current ones, so no cell overwrites what a later one needs.
void SCHCircleView::settleAll() {
    const long long n = number_of_circle_cell_;
    for (long long i = 0; i < n; ++i) {
        auto& cell = cells_[static_cast<std::size_t>(mod(i + current_index_, n))];
        const auto& home = cells_[static_cast<std::size_t>(i)];
        cell->current_radian = home->radian;
        cell->current_animation_radian = home->animation_radian;
        cell->current_scale = home->scale;
        cell->setCenter(home->view_point);
        cell->setTransform(ui::AffineTransform::scale(home->scale, home->scale));
    }
}

}  // namespace home
