/*
 * Draws three ring gauges that turn like a carousel, with three figures underneath, and reports
 * which statistic was tapped. initializeView creates the rings and must come before
 * initializeData, which records the resting places and starts loadNewData to fill the labels and
 * rings. The ring in the middle takes the gestures: its drags go through panGestureChangedFunction
 * to executionSlide, and past a border viewsArray_ rotates while viewsCenterArray_ stays fixed.
 * settle then animates the panels to their places, and isSwitchOver_ keeps drags out until a turn
 * has finished.
 */
#include "home/MainRingView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "home/StatisticsData.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenTimer.h"

namespace home {

using ui::Color;
using ui::Point;
using ui::Rect;

namespace {

struct PanelStyle {
    const char* caption;
    Color color;
    double alpha;
};
// The index is the style given to RingItem::initializeView, so the order must match the setupItem
// calls.
const PanelStyle kStyles[] = {{"解决率", Color::rgb255(93, 156, 236), 0.2},
                              {"满意率", Color::rgb255(48, 196, 144), 1},
                              {"5分钟响应率", Color::rgb255(246, 208, 65), 0.2}};

double screenWidth() {
    return ui::Screen::main().bounds().width();
}

std::shared_ptr<ui::Label> centred(double size, Color color = Color::white(0.2)) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setTextColor(color);
    return l;
}

std::string percentText(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

// ----- RingItem -----

RingItem::RingItem() {
    labelTop_ = centred(kTopFont);
    labelMiddle_ = centred(kMiddleFont);
    labelBottom_ = centred(kBottomFont, Color::white(0.15));
    progress_ = std::make_shared<ui::RingProgressView>();
    progress_->setUserInteractionEnabled(false);
    for (const auto& l : {labelTop_, labelMiddle_, labelBottom_})
        addSubview(l);
}

// The ring's side is the panel's less 10, after cutting to a whole number: a 375 point screen
// gives 117 - 10 = 107. Starting at 5, 5 it leaves the same margin on every side of the panel.
void RingItem::initializeView(long long style) {
    const double s = static_cast<long long>(screenWidth() / 320 * 100) - 10;
    progress_->setFrame({5, 5, s, s});
    progress_->trackWidth = 2;
    progress_->progressWidth = 6;
    progress_->trackColor = Color::rgb255(254, 228, 126);
    // Another style gets no caption, colour or fading, and the kStyles lookup stays within its
    // bounds.
    if (style >= 0 && style <= 2) {
        labelMiddle_->setText(kStyles[style].caption);
        progress_->progressColor = kStyles[style].color;
        // Style 1 starts in the middle and stays opaque; the others start as faint as settle
        // leaves side panels after a turn.
        if (style != 1)
            setAlpha(0.2);
    }
    style_ = style;
    addSubview(progress_);
    setNeedsLayout();
}

void RingItem::layoutSubviews() {
    const Rect ring = progress_->frame();
    const double cx = ring.x() + ring.width() / 2;
    const double w = ring.width();
    labelTop_->setFrame({cx - w / 2, ring.y() + w * 0.22, w, 14});
    labelMiddle_->setFrame({cx - w / 2, ring.y() + w * 0.38, w, 16});
    labelBottom_->setFrame({cx - w / 2, ring.y() + w * 0.56, w, 22});
    fitLabels();
}

// Gives the circle's width at the label edge farthest from the centre, where the text has the
// least room. For a ring of 90, r is 45 - 6 - 2 = 37; the top label spans 24.8 to 38.8 and the
// centre is at 50, so d is 25.2 and the room about 54.
double RingItem::roomInRing(const ui::Label& label) const {
    const Rect ring = progress_->frame();
    // Inside the ring's stroke, with a little air.
    const double r = ring.width() / 2 - progress_->progressWidth - 2;
    const double cy = ring.y() + ring.height() / 2;
    const Rect f = label.frame();
    const double d = std::max(std::abs(f.minY() - cy), std::abs(f.maxY() - cy));
    return d >= r ? 0 : 2 * std::sqrt(r * r - d * d);
}

void RingItem::fitLabels() {
    // A long count or caption gets a smaller font rather than running over
    // the ring or being cut with "…".
    const struct {
        ui::Label* label;
        double size;
    } labels[] = {{labelTop_.get(), kTopFont}, {labelMiddle_.get(), kMiddleFont}, {labelBottom_.get(), kBottomFont}};
    for (const auto& [label, size] : labels) {
        const double room = roomInRing(*label);
        // Each fit starts again at the full size, so a shorter text regains the larger font. The
        // loop ends at kSmallestFont even if the text is still too wide.
        double fitted = size;
        label->setFont(ui::Font::system(fitted));
        while (fitted > kSmallestFont && label->sizeThatFits({0, 0}).width > room) {
            fitted -= 0.5;
            label->setFont(ui::Font::system(fitted));
        }
    }
}

// Takes a fraction, so 0.857 ends as 86%. The number climbs by timer while progress_ runs its own
// animation; both last 2 s, so the two durations must change together.
void RingItem::setupLabelWithTop(const std::string& top, const std::string&, double fraction) {
    labelTop_->setText(top);
    fitLabels();
    bottomValue_ = fraction;
    sumTime_ = 0;
    // Without stopping the old timer, a second call during the count would leave two timers
    // advancing sumTime_.
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    timer_ = ui::screenTimer(this, std::chrono::milliseconds(100),
                             [](RingItem& self) { self.numberAnimation(); });
    labelBottom_->setText("0%");
    progress_->setProgress(fraction, true, 2.0);
}

// Shows the share of the 2 s run that has passed: 0.857 after 1 s gives 0.857 * 0.5 * 1, shown as
// 43%.
void RingItem::numberAnimation() {
    sumTime_ += 0.1;
    const float shown = static_cast<float>(bottomValue_ * 0.5 * sumTime_);
    labelBottom_->setText(percentText("%.0f%%", static_cast<double>(shown * 100)));
    // Repeated adding of 0.1 is not exact, so the margin keeps a sum just below 2 from costing an
    // extra tick. The last text comes from bottomValue_ itself.
    if (sumTime_ >= 2 - 1e-9) {
        if (timer_)
            timer_->invalidate();
        timer_.reset();
        labelBottom_->setText(percentText("%.0f%%", bottomValue_ * 100));
    }
}

// Adds nothing while the recognizers exist, so it can be called again for the same panel. The
// handlers are read when a gesture fires and may be set later.
void RingItem::addGesture() {
    if (!panGesture_) {
        panGesture_ = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) {
            auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
            if (handleItemPanChangedEvent)
                handleItemPanChangedEvent(pan.state(), pan.translationInView(this));
        });
        addGestureRecognizer(panGesture_);
    }
    if (!tapGesture_) {
        tapGesture_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
            if (handleItemTapEvent)
                handleItemTapEvent(style_);
        });
        addGestureRecognizer(tapGesture_);
    }
}

void RingItem::removeGesture() {
    if (panGesture_)
        removeGestureRecognizer(panGesture_.get());
    if (tapGesture_)
        removeGestureRecognizer(tapGesture_.get());
    // addGesture tests these pointers, so left set they would keep a panel that returns to the
    // middle without gestures.
    panGesture_.reset();
    tapGesture_.reset();
}

// ----- MainRingView -----

MainRingView::MainRingView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::white());
    slideView_ = std::make_shared<ui::View>();
    addSubview(slideView_);
    solveBGView_ = std::make_shared<ui::View>();
    satisfiedBGView_ = std::make_shared<ui::View>();
    responseBGView_ = std::make_shared<ui::View>();
    // The panel in the middle is drawn larger, over the edges of its two
    // neighbours; any of the three comes to the middle as the ring turns.
    for (const auto& v : {solveBGView_, responseBGView_, satisfiedBGView_}) {
        slideView_->addSubview(v);
        ui::setOverlays(*v, slideView_);
    }
    findExpertNumLabel_ = centred(13);
    findExpertPercentLabel_ = centred(15, Color::rgb255(245, 94, 78));
    questionNumLabel_ = centred(13);
    questionPercentLabel_ = centred(15, Color::rgb255(245, 94, 78));
    shortProNumLabel_ = centred(13);
    shortProPercentLabel_ = centred(15, Color::rgb255(245, 94, 78));
    for (const auto& l : {findExpertNumLabel_, findExpertPercentLabel_, questionNumLabel_,
                          questionPercentLabel_, shortProNumLabel_, shortProPercentLabel_})
        addSubview(l);
    findExpertPercentLabel_->setUserInteractionEnabled(true);
    findExpertPercentLabel_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { tapExpertView(); }));
    questionPercentLabel_->setUserInteractionEnabled(true);
    questionPercentLabel_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { tapQuestionViewAction(); }));

    // The designed places: left and right panels beside and a little below
    // the middle one, the figures underneath.
    const double W = frame.width();
    // The same formula as in RingItem::initializeView, before its 10 are taken off; the two must
    // change together.
    const double s = static_cast<long long>(screenWidth() / 320 * 100);
    const double panelTop = 24;
    slideView_->setFrame({0, 0, W, s * 1.5 + panelTop + 30});
    solveBGView_->setFrame({W * 0.2 - s / 2, panelTop + s * 0.35, s, s});
    // The centre lies at panelTop + s * 0.75, so once initializeData enlarges the panel 1.5 times
    // its top lands on panelTop. With s at 100 it spans 24 to 174, and the side centres lie 10
    // lower than its own.
    satisfiedBGView_->setFrame({W * 0.5 - s / 2, panelTop + s * 0.25, s, s});
    responseBGView_->setFrame({W * 0.8 - s / 2, panelTop + s * 0.35, s, s});
    const double y = slideView_->frame().maxY() + 8;
    const double third = W / 3;
    findExpertNumLabel_->setFrame({0, y, third, 18});
    findExpertPercentLabel_->setFrame({0, y + 20, third, 22});
    questionNumLabel_->setFrame({third, y, third, 18});
    questionPercentLabel_->setFrame({third, y + 20, third, 22});
    shortProNumLabel_->setFrame({2 * third, y, third, 18});
    shortProPercentLabel_->setFrame({2 * third, y + 20, third, 22});
}

// Emptying the arrays makes the next initializeData measure the places again; until then drags are
// ignored. At a screen width of 320 the borders are 80 and 240.
void MainRingView::initializeView() {
    viewsArray_.clear();
    viewsCenterArray_.clear();
    borderLeftX_ = static_cast<long long>(screenWidth() * 0.25);
    borderRightX_ = 3 * borderLeftX_;
    isSwitchOver_ = false;
    setupItem(solveRingItem_, *solveBGView_, 0);
    setupItem(satisfiedRingItem_, *satisfiedBGView_, 1);
    setupItem(responseRingItem_, *responseBGView_, 2);
}

void MainRingView::setupItem(std::shared_ptr<RingItem>& item, ui::View& container,
                             long long style) {
    if (item)
        return;
    item = std::make_shared<RingItem>();
    item->setTag(RingItem::kTag);
    item->setFrame({0, 0, container.bounds().width(), container.bounds().height()});
    item->initializeView(style);
    // This view owns the item, so the handlers hold the view weakly; a strong pointer would form a
    // cycle.
    auto weak = ui::alive(this);
    item->handleItemPanChangedEvent = [weak](ui::GestureState state, Point translation) {
        if (auto self = weak.lock())
            self->panGestureChangedFunction(translation, state);
    };
    item->handleItemTapEvent = [weak](long long kind) {
        auto self = weak.lock();
        if (self && self->displayColumnChartEvent)
            self->displayColumnChartEvent(kind);
    };
    if (style == 1)
        item->addGesture();
    container.addSubview(item);
}

// The cast is unchecked, so kTag must stay reserved for RingItem views.
RingItem* MainRingView::itemOf(const ui::View& container) const {
    for (const auto& sub : container.subviews())
        if (sub->tag() == RingItem::kTag)
            return static_cast<RingItem*>(sub.get());
    return nullptr;
}

// Measures only while the arrays are empty, so later calls load new figures and keep the turned
// order. At a width of 320 the centres are at 64, 160 and 256, which gives spacings of 96 to the
// middle and 192 from side to side.
void MainRingView::initializeData() {
    if (viewsArray_.empty() && viewsCenterArray_.empty()) {
        viewsArray_ = {solveBGView_, satisfiedBGView_, responseBGView_};
        for (const auto& v : viewsArray_)
            viewsCenterArray_.push_back(v->center());
        spacingXLR2M_ = static_cast<long long>(screenWidth() / 2 - viewsCenterArray_[0].x);
        spacingYLR2M_ = static_cast<long long>(viewsCenterArray_[0].y - viewsCenterArray_[1].y);
        spacingXL2R_ = static_cast<long long>(viewsCenterArray_[2].x - viewsCenterArray_[0].x);
        satisfiedBGView_->setTransform(ui::AffineTransform::scale(1.5, 1.5));
    }
    loadNewData();
}

// The fields are read when the block runs 200 ms later, so values set in the meantime are shown
// too. The ring items must exist by then.
void MainRingView::loadNewData() {
    auto weak = ui::alive(this);
    foundation::DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(200), [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        for (std::string* total : {&self->feTotal, &self->qTotal, &self->spTotal})
            if (total->empty())
                *total = "0";
        for (std::string* rate : {&self->feSolution, &self->qSolution, &self->spSolution,
                                  &self->q2HourSolution, &self->qSat, &self->q5MinResponse})
            if (rate->empty())
                *rate = "0%";
        self->findExpertNumLabel_->setText(self->feTotal + "单");
        self->findExpertPercentLabel_->setText(self->feSolution);
        self->questionNumLabel_->setText(self->qTotal + "单");
        self->questionPercentLabel_->setText(self->qSolution);
        self->shortProNumLabel_->setText(self->spTotal + "单");
        self->shortProPercentLabel_->setText(self->spSolution);
        const std::string top = "提问题" + self->qTotal + "单";
        // Turns a percentage into the fraction the rings take: 85 becomes 0.85.
        auto value = [](const std::string& rate) {
            return numberOf(foundation::Json(rate)) / 100;
        };
        // This ring takes q2HourSolution, not the qSolution shown underneath, so the two figures
        // may differ.
        self->solveRingItem_->setupLabelWithTop(top, "解决率", value(self->q2HourSolution));
        self->satisfiedRingItem_->setupLabelWithTop(top, "满意率", value(self->qSat));
        self->responseRingItem_->setupLabelWithTop(top, "5分钟响应率",
                                                   value(self->q5MinResponse));
    });
}

void MainRingView::panGestureChangedFunction(Point t, ui::GestureState state) {
    if (viewsArray_.size() < 2)
        return;
    // Before the places are known (a ring set up before its first layout) a
    // step would divide by zero: it is skipped.
    const bool measured = spacingXLR2M_ != 0 && spacingXL2R_ != 0 && borderLeftX_ != 0;
    const double W = screenWidth();
    // Read before the step, so a panel carried across a border turns the ring on the next event.
    const double m = viewsArray_[1]->center().x;
    if (measured && !isSwitchOver_) {
        // A panel at rest falls in this branch, 160 against 160.5 at a width of 320, so the first
        // step counts as leftward whichever way the finger goes; the sign of t still sets the
        // movement.
        if (m < W / 2 + 0.5) {
            executionSlide(t, true);
            if (m <= borderLeftX_)
                executionLeftSlideComplete();
        } else if (m > W / 2 + 0.5) {
            executionSlide(t, false);
            if (m >= borderRightX_)
                executionRightSlideComplete();
        }
    }
    // Letting go short of a border sends the panels back without a turn. If this event completed a
    // turn, isSwitchOver_ is set and the settle already under way is left alone.
    if (state == ui::GestureState::Ended && !isSwitchOver_)
        settle(false);
}

// One drag step: the middle panel follows the finger and shrinks or grows,
// the panel it moves towards makes room faster, the other comes along. A
// step towards the right mirrors one towards the left.
void MainRingView::executionSlide(Point translation, bool towardsLeft) {
    const double t = translation.x;
    // With this sign, s * t is negative while the middle panel moves outwards and positive while
    // it is pulled back.
    const double s = towardsLeft ? 1 : -1;
    // Applied once per event whatever the distance, about 0.005 for a spacing of 96, so the scale
    // only roughly follows the position; settle sets the exact one.
    const double k = 0.5 / static_cast<double>(spacingXLR2M_);
    // Cut to a whole number: 192 / 80 gives 2, so the panel making room crosses all 192 while the
    // middle one moves 96.
    const long long q = spacingXL2R_ / borderLeftX_;
    auto& middle = *viewsArray_[1];
    auto& far = towardsLeft ? *viewsArray_[0] : *viewsArray_[2];
    auto& near = towardsLeft ? *viewsArray_[2] : *viewsArray_[0];
    auto scaleBy = [](ui::View& v, double f) { v.setTransform(v.transform().scaled(f, f)); };
    Point p = middle.center();
    // The panel sinks as it leaves: with spacings of 96 and 10, a step of -9.6 to the left lowers
    // it by 1.
    middle.setCenter({p.x + t, p.y - s * t / spacingXLR2M_ * spacingYLR2M_});
    if (t != 0)
        scaleBy(middle, s * t < 0 ? 1 - k : 1 + k);
    // Zeroing the translation makes the next event report only the new distance; otherwise the
    // distance already covered would be added again at each step.
    if (auto* item = itemOf(middle); item && item->getPanGesture())
        item->getPanGesture()->setTranslation({0, 0}, item);
    p = far.center();
    far.setCenter({p.x - t * static_cast<double>(q), p.y});
    p = near.center();
    // Rises on its way to the middle, but over the side-to-side spacing: a step of -9.6 lifts it
    // by 0.5, and settle makes up the rest.
    near.setCenter({p.x + t, p.y + s * t / spacingXL2R_ * spacingYLR2M_});
    if (t != 0)
        scaleBy(near, s * t < 0 ? 1 + k : 1 - k);
}

// Rotates the order so that index 1 is the new middle: solve, satisfied, response becomes
// satisfied, response, solve. The left panel goes to the right-hand place.
void MainRingView::executionLeftSlideComplete() {
    isSwitchOver_ = true;
    viewsArray_ = {viewsArray_[1], viewsArray_[2], viewsArray_[0]};
    settle(true);
}

// The opposite rotation: solve, satisfied, response becomes response, solve, satisfied.
void MainRingView::executionRightSlideComplete() {
    isSwitchOver_ = true;
    viewsArray_ = {viewsArray_[2], viewsArray_[0], viewsArray_[1]};
    settle(true);
}

// Everything back to the three places in 0.3 s; after a turn the gestures
// follow the middle place and the side panels fade.
void MainRingView::settle(bool turned) {
    if (turned) {
        isSwitchOver_ = true;
        for (std::size_t i = 0; i < 3; ++i) {
            if (auto* item = itemOf(*viewsArray_[i]))
                i == 1 ? item->addGesture() : item->removeGesture();
        }
    }
    // The middle panel lies on top.
    slideView_->bringSubviewToFront(viewsArray_[1].get());
    auto weak = ui::alive(this);
    ui::Animator::animate(
        0.3, 0, ui::Animator::Curve::EaseInOut,
        [this, turned] {
            // The index names the place, 0 left, 1 middle, 2 right, because the centres are not
            // rotated with the panels. Without a turn the alphas are left as they are.
            for (std::size_t i = 0; i < 3; ++i) {
                viewsArray_[i]->setTransform(i == 1 ? ui::AffineTransform::scale(1.5, 1.5)
                                                    : ui::AffineTransform::identity());
                viewsArray_[i]->setCenter(viewsCenterArray_[i]);
                if (turned) {
                    if (auto* item = itemOf(*viewsArray_[i]))
                        item->setAlpha(i == 1 ? 1 : 0.2);
                }
            }
        },
        [weak](bool) {
            // Drags are taken up again only here, after the animation of a turn; the view may be
            // gone by then.
            if (auto self = weak.lock())
                self->isSwitchOver_ = false;
        });
}

// Kinds 3 and 4 come from the figures underneath; the rings report their styles, 0 to 2, through
// the same handler.
void MainRingView::tapExpertView() {
    if (displayColumnChartEvent)
        displayColumnChartEvent(3);
}

void MainRingView::tapQuestionViewAction() {
    if (displayColumnChartEvent)
        displayColumnChartEvent(4);
}

}  // namespace home
