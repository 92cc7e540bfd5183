#include "ui/controls/PullRefreshView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace {
constexpr double kDropSize = 24;
}

PullRefreshView::PullRefreshView() : ui::View(ui::Rect{0, -kHeight, 320, kHeight}) {
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner_->setHidesWhenStopped(true);
    addSubview(spinner_);
}

void PullRefreshView::attachTo(ui::ScrollView& list) {
    if (list_)
        return;
    list_ = &list;
    list.setAlwaysBounceVertical(true);
    setFrame({0, -kHeight, list.bounds().width(), kHeight});
    list.addSubview(shared_from_this());
}

void PullRefreshView::setWidth(double width) {
    ui::Rect f = frame();
    setFrame({f.x(), f.y(), width, f.height()});
}

void PullRefreshView::layoutSubviews() {
    const ui::Size size = spinner_->sizeThatFits({});
    const ui::Rect b = bounds();
    spinner_->setFrame({(b.width() - size.width) / 2, (b.height() - size.height) / 2, size.width,
                        size.height});
}

void PullRefreshView::scrollViewDidScroll(ui::ScrollView& list) {
    pulled_ = std::max(0.0, -(list.contentOffset().y + list.contentInset().top));
    if (state_ != State::kRefreshing)
        state_ = pulled_ > 0 ? State::kPulling : State::kIdle;
    setNeedsDisplay();
}

void PullRefreshView::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point* target) {
    if (state_ == State::kRefreshing)
        return;
    const double pulled = -list.contentOffset().y;
    if (pulled < kTriggerDistance || !onPull) {
        state_ = State::kIdle;
        setNeedsDisplay();
        return;
    }
    state_ = State::kRefreshing;
    ui::EdgeInsets inset = list.contentInset();
    inset.top = kHeight;
    list.setContentInset(inset);
    spinner_->startAnimating();
    setNeedsDisplay();
    auto handler = onPull;
    handler();
    // The handler may have ended the control at once.
    if (target && state_ == State::kRefreshing)
        target->y = -kHeight;
}

void PullRefreshView::endRefreshing() {
    spinner_->stopAnimating();
    if (state_ == State::kRefreshing && list_) {
        ui::EdgeInsets inset = list_->contentInset();
        inset.top = 0;
        list_->setContentInset(inset);
        if (list_->contentOffset().y < 0)
            list_->setContentOffset({list_->contentOffset().x, 0}, true);
    }
    state_ = State::kIdle;
    pulled_ = 0;
    setNeedsDisplay();
}

void PullRefreshView::draw(ui::GraphicsContext& context, const ui::Rect&) {
    if (state_ != State::kPulling)
        return;
    // The drop grows with the pull, up to its full size at the trigger.
    const double t = std::min(1.0, pulled_ / kTriggerDistance);
    const double d = kDropSize * (0.4 + 0.6 * t);
    const ui::Rect b = bounds();
    const ui::Rect drop{(b.width() - d) / 2, b.height() - d - 6, d, d};
    context.fillEllipse({drop.x(), drop.y() + 1, d, d}, shadowColor.withAlpha(0.2));
    context.fillEllipse(drop, bodyColor);
    context.strokeEllipse(drop, skinColor, lineWidth);
}
