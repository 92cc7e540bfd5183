#include "home/ScrollLabelView.h"

#include <chrono>
#include <optional>
#include <string>

#include "home/StatisticsData.h"
#include "platform/foundation/AppState.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/BitmapContext.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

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
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override {
        const Look look{text(), font(), textColor(), bounds().size, ui::Screen::main().scale()};
        if (look != pictured_) {
            picture_ = {};
            pictured_ = {};
            auto bitmap = ui::BitmapContext::make(look.size, false, look.scale);
            if (!bitmap) {
                ui::Label::draw(context, rect);
                return;
            }
            bitmap->context().translate(-bounds().x(), -bounds().y());
            ui::Label::draw(bitmap->context(), bounds());
            picture_ = bitmap->image();
            pictured_ = look;
        }
        context.drawImage(picture_, bounds());
    }

  private:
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
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    changeTitleLabelWithNewTitles(notices);
}

ScrollLabelView::~ScrollLabelView() {
    if (timer_)
        timer_->invalidate();
}

void ScrollLabelView::changeTitleLabelWithNewTitles(const Json& notices) {
    stopScroll();
    for (const auto& label : labels_)
        label->removeFromSuperview();
    labels_.clear();
    if (!notices.is_array())
        return;
    for (std::size_t i = 0; i < notices.size() && i < kMaxTitles; ++i) {
        const Json& notice = notices[i];
        auto label = std::make_shared<TickerTitle>();
        label->setFont(ui::Font::system(14));
        label->setTextColor(ui::Color::white(0.2));
        label->setText("  " + (notice.is_object() ? textOf(foundation::jsonMember(notice, "TITLE")) : "") +
                       "  ");
        label->setUserInteractionEnabled(true);
        std::weak_ptr<ScrollLabelViewDelegate>* delegate = &delegate_;
        label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [delegate, i](ui::GestureRecognizer&) {
                if (auto d = delegate->lock())
                    d->gotoNoticeDetail(static_cast<long long>(i));
            }));
        addSubview(label);
        labels_.push_back(label);
    }
    setContentOffset({0, 0});
    setNeedsLayout();
}

std::vector<std::string> ScrollLabelView::titles() const {
    std::vector<std::string> out;
    for (const auto& label : labels_)
        out.push_back(label->text());
    return out;
}

void ScrollLabelView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    for (std::size_t i = 0; i < labels_.size(); ++i)
        labels_[i]->setFrame({w * static_cast<double>(i), 0, w, h});
    // One page more than titles, so the first comes round again.
    setContentSize({w * static_cast<double>(labels_.size() + (labels_.size() > 1 ? 1 : 0)), h});
}

void ScrollLabelView::beginScroll() {
    stopScroll();
    scrolling_ = !labels_.empty();
    updateTimer();
}

void ScrollLabelView::stopScroll() {
    scrolling_ = false;
    updateTimer();
}

bool ScrollLabelView::isShowing() const {
    if (!window())
        return false;
    for (const ui::View* v = this; v; v = v->superview()) {
        if (v->isHidden())
            return false;
    }
    return true;
}

void ScrollLabelView::updateTimer() {
    const bool wanted = scrolling_ && labels_.size() > 1 && isShowing();
    if (wanted == static_cast<bool>(timer_))
        return;
    if (!wanted) {
        timer_->invalidate();
        timer_.reset();
        return;
    }
    std::weak_ptr<ui::View> weak = weak_from_this();
    // A screen timer: it rests while the app is in the background.
    timer_ = foundation::AppState::pauseInBackground(foundation::Timer::scheduled(
        std::chrono::milliseconds(20), true, [weak](foundation::Timer& timer) {
            auto self = std::static_pointer_cast<ScrollLabelView>(weak.lock());
            if (!self) {
                timer.invalidate();
                return;
            }
            self->step();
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
    if (!timer_)
        updateTimer();
}

void ScrollLabelView::step() {
    // An ancestor hidden (or the window) tells no one either: pause here.
    if (!isShowing()) {
        updateTimer();
        return;
    }
    const double w = bounds().width();
    double x = contentOffset().x + 1;
    if (x >= w * static_cast<double>(labels_.size()))
        x = 0;
    setContentOffset({x, 0});
}

}  // namespace home
