/*
 * Builds the strip of title labels for a set of notices, sizes it to the view and moves it with a
 * repeating timer. New notices go through changeTitleLabelWithNewTitles() to buildLabels() and
 * placeLabels(), and the strip then stands still until beginScroll(). scrolling_ holds the wish to
 * move, while timer_ is kept only as long as that wish can be met in sight; updateTimer() brings
 * the two together, and changes of window, visibility or background state lead to it. Taps travel
 * from a label's tag through gotoNoticeDetail() to the weakly held delegate.
 */
#include "home/ScrollLabelView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "home/StatisticsData.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BitmapContext.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace home {

using foundation::Json;

namespace {

// A title drawn from a picture of itself, made once for what it shows: the
// ticker moves it a point every 20 ms, and laying its text out again for
// every step was most of a step's cost. The picture is made at the screen's
// scale and drawn on whole pixels (the ticker moves by whole points), so it
// shows what drawing the text would. Without bitmap contexts (tests that
// install none) the title draws its text as any label does.
class TickerTitle final : public ui::Label {
  public:
    // An empty pictured_ equals no Look, so the first draw makes the picture; later draws reuse it
    // until a value in Look changes.
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override {
        const Look look{text(), font(), textColor(), bounds().size, ui::Screen::main().scale()};
        if (look != pictured_) {
            // Both are cleared first, so when no bitmap can be made the text is drawn and the next
            // draw tries again.
            picture_ = {};
            pictured_ = {};
            auto bitmap = ui::BitmapContext::make(look.size, false, look.scale);
            if (!bitmap) {
                ui::Label::draw(context, rect);
                return;
            }
            // The label draws in its bounds coordinates, so their origin is moved to the bitmap's
            // corner.
            bitmap->context().translate(-bounds().x(), -bounds().y());
            ui::Label::draw(bitmap->context(), bounds());
            picture_ = bitmap->image();
            pictured_ = look;
        }
        context.drawImage(picture_, bounds());
    }

  private:
    // The values that can change the picture after buildLabels(); alignment and line breaking are
    // set there once, before the first draw, and are not compared.
    struct Look {
        std::string text;
        ui::Font font;
        ui::Color color;
        ui::Size size;
        double scale = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    ui::Image picture_;
    std::optional<Look> pictured_;
};

}  // namespace

ScrollLabelView::ScrollLabelView(const ui::Rect& frame, const Json& notices)
    : ui::ScrollView(frame) {
    setPagingEnabled(false);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    changeTitleLabelWithNewTitles(notices);
}

// The timer's callback would end itself once the view is gone, but not before its next firing.
ScrollLabelView::~ScrollLabelView() {
    if (timer_)
        timer_->invalidate();
}

ui::Label* ScrollLabelView::showLabel() {
    if (!showLabel_) {
        showLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, bounds().width(), bounds().height()});
        showLabel_->setTextAlignment(ui::TextAlignment::Left);
        showLabel_->setFont(ui::Font::system(kFontSize));
        showLabel_->setBackgroundColor(ui::Color::clear());
        showLabel_->setText(kEmptyText);
        showLabel_->setTextColor(textColour());
    }
    return showLabel_.get();
}

// Scrolling is off afterwards, so the caller has to call beginScroll() again. Anything but an
// array counts as no notices.
void ScrollLabelView::changeTitleLabelWithNewTitles(const Json& notices) {
    stopScroll();
    for (const auto& label : labels_)
        label->removeFromSuperview();
    labels_.clear();
    if (showLabel_)
        showLabel_->removeFromSuperview();
    showLabelArr_.clear();
    if (notices.is_array()) {
        // The smaller of the count and kMaxTitles: 2 notices keep 2, 5 keep 3.
        const std::size_t kept = notices.size() < kMaxTitles + 1 ? notices.size() : kMaxTitles;
        for (std::size_t i = 0; i < kept; ++i)
            showLabelArr_.push_back(notices[i]);
    }
    buildLabels();
}

void ScrollLabelView::buildLabels() {
    setContentOffset({0, 0});
    placedWidth_ = -1;
    const std::size_t n = showLabelArr_.size();
    if (n == 0) {
        showLabel();
        addSubview(showLabel_);
        placeLabels();
        return;
    }
    // One label more than there are records: with n = 3, labels 0 to 2 show their own record and
    // label 3 shows record 0 again. A single notice gets two labels.
    for (std::size_t i = 0; i <= n; ++i) {
        const Json& notice = showLabelArr_[i == n ? 0 : i];
        auto label = std::make_shared<TickerTitle>();
        label->setTextAlignment(ui::TextAlignment::Left);
        label->setFont(ui::Font::system(kFontSize));
        label->setNumberOfLines(1);
        // A title is as wide as its text: nothing is cut.
        label->setLineBreakMode(ui::LineBreakMode::Clip);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(textColour());
        // A record that is no object still gets a label, a blank one, so the tags keep matching
        // the indices of showLabelArr_.
        label->setText("  " + (notice.is_object() ? textOf(foundation::jsonMember(notice, "TITLE")) : "") +
                       " ");
        label->setTag(kTitleTagBase + static_cast<int>(i));
        label->setUserInteractionEnabled(true);
        // The ticker holds the label and the label its recognizer, so a strong handle here would
        // keep the ticker alive for good.
        auto weak = lifetime_.of(this);
        const int tag = label->tag();
        label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [weak, tag](ui::GestureRecognizer&) {
                if (auto self = weak.lock())
                    self->gotoNoticeDetail(tag);
            }));
        addSubview(label);
        labels_.push_back(std::move(label));
    }
    placeLabels();
}

void ScrollLabelView::placeLabels() {
    const double w = bounds().width();
    const double h = bounds().height();
    placedWidth_ = w;
    if (labels_.empty()) {
        if (showLabel_)
            showLabel_->setFrame({0, 0, w, h});
        setContentSize({w, h});
        return;
    }
    double x = 0;
    for (const auto& label : labels_) {
        const double text = std::ceil(
            ui::TextMeasurer::current().size(label->text(), label->font()).width);
        // At width 300, texts 420 and 90 wide give titles at 0 and 420, the repeat at 720 and a
        // content width of 1140. The minimum width lets the repeat fill the view when its left
        // edge arrives there, as the first title does at offset 0.
        const double width = std::max(text, w);
        label->setFrame({x, 0, width, h});
        x += width;
    }
    setContentSize({x, h});
}

std::vector<std::string> ScrollLabelView::titles() const {
    std::vector<std::string> out;
    for (const auto& label : labels_)
        out.push_back(label->text());
    return out;
}

ui::Label* ScrollLabelView::titleLabel(std::size_t i) const {
    return i < labels_.size() ? labels_[i].get() : nullptr;
}

void ScrollLabelView::gotoNoticeDetail(int tag) {
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    const int n = static_cast<int>(showLabelArr_.size());
    // With three titles, tag 10001 gives 1 and tag 10003, the repeat, gives 0.
    delegate->gotoNoticeDetail(tag == kTitleTagBase + n ? 0 : tag - kTitleTagBase);
}

// Comparing with the width last placed for keeps layout passes at an unchanged width from
// measuring the titles again.
void ScrollLabelView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    // The home lays the ticker out after making it: the titles follow its width.
    if (bounds().width() != placedWidth_)
        placeLabels();
}

// Stopping first drops a running timer, so the interval starts afresh; the strip goes on from its
// current offset.
void ScrollLabelView::beginScroll() {
    stopScroll();
    scrolling_ = !showLabelArr_.empty();
    updateTimer();
}

void ScrollLabelView::stopScroll() {
    scrolling_ = false;
    updateTimer();
}

// scrolling_ is left alone, so coming back resumes without a new beginScroll().
void ScrollLabelView::setInBackground(bool background) {
    background_ = background;
    updateTimer();
}

bool ScrollLabelView::isShowing() const {
    if (!window() || background_)
        return false;
    for (const ui::View* v = this; v; v = v->superview()) {
        if (v->isHidden())
            return false;
    }
    return true;
}

void ScrollLabelView::updateTimer() {
    const bool wanted = scrolling_ && isShowing();
    if (wanted == static_cast<bool>(timer_))
        return;
    // The states differ at this point, so when no timer is wanted timer_ is set and can be
    // invalidated.
    if (!wanted) {
        timer_->invalidate();
        timer_.reset();
        return;
    }
    auto weak = lifetime_.of(this);
    // A screen timer: it rests while the app is in the background.
    timer_ = foundation::AppState::pauseInBackground(foundation::Timer::scheduled(
        std::chrono::milliseconds(static_cast<int>(kStepSeconds * 1000)), true,
        [weak](foundation::Timer& timer) {
            auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            // An ancestor hidden (or the window) tells no one: pause here.
            if (!self->isShowing()) {
                // This drops the timer that is firing; scrolling_ stays true, so draw() can start
                // a new one.
                self->updateTimer();
                return;
            }
            self->refreshScrollLabel();
        }));
}

void ScrollLabelView::didMoveToWindow() {
    ui::ScrollView::didMoveToWindow();
    updateTimer();
}

void ScrollLabelView::hiddenDidChange() {
    ui::ScrollView::hiddenDidChange();
    updateTimer();
}

// An ancestor shown again tells no one, but showing it redraws the ticker.
void ScrollLabelView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    ui::ScrollView::draw(context, rect);
    // updateTimer() still checks scrolling_, so drawing does not set a stopped ticker moving.
    if (!timer_)
        updateTimer();
}

void ScrollLabelView::refreshScrollLabel() {
    // The label after the last record is the repeat; without titles there is none and nothing
    // moves.
    const ui::Label* repeat = titleLabel(showLabelArr_.size());
    if (!repeat)
        return;
    const double x = contentOffset().x;
    const double d = repeat->frame().x();
    // The overshoot is carried over to keep the pace even: with the repeat at 900, offset 900 goes
    // to 902, and 902 goes to 4, which shows what 904 would.
    setContentOffset({x > d ? x - d + kStepPoints : x + kStepPoints, contentOffset().y});
}

}  // namespace home
