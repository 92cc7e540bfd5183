#include "ui/controls/LSPaoMaView.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/Text.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TextMeasurer.h"

namespace {

const ui::Color kTextColor = ui::Color::rgb255(110, 226, 185);

foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

}  // namespace

std::shared_ptr<LSPaoMaView> LSPaoMaView::initWithFrame(const ui::Rect& frame,
                                                        const std::string& title) {
    // Shared before the first pass, whose end must find the view again.
    std::shared_ptr<LSPaoMaView> view(new LSPaoMaView(frame, title));
    if (view->labelArr_.size() == 2) {
        view->paomaAnimate();
    }
    return view;
}

LSPaoMaView::LSPaoMaView(const ui::Rect& frame, const std::string& title) : ui::View(frame) {
    const std::string text = padded(title);
    timeInterval_ = displayDurationForString(text);
    setBackgroundColor(ui::Color::clear());
    setClipsToBounds(true);
    ui::setContentMovesThrough(*this);

    textLb_ = makeCopy(text);
    measure(*textLb_);
    addSubview(textLb_);
    labelArr_ = {textLb_};

    if (frame.width() < rectMark1_.width()) {
        reserveTextLb_ = makeCopy(text);
        reserveTextLb_->setFrame(rectMark2_);
        addSubview(reserveTextLb_);
        labelArr_.push_back(reserveTextLb_);
    }
}

LSPaoMaView::~LSPaoMaView() {
    for (auto& timer : changeTimers_) {
        timer->invalidate();
    }
}

double LSPaoMaView::displayDurationForString(const std::string& text) {
    return static_cast<double>(foundation::utf16Length(text) / 4);
}

std::string LSPaoMaView::padded(const std::string& text) {
    return "  " + text + "  ";
}

std::shared_ptr<ui::Label> LSPaoMaView::makeCopy(const std::string& text) const {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::boldSystem(16));
    label->setTextColor(kTextColor);
    label->setText(text);
    return label;
}

void LSPaoMaView::measure(ui::Label& main) {
    const double width = main.sizeThatFits({ui::kUnboundedWidth, 0}).width;
    const double height = bounds().height();
    rectMark1_ = {0, 0, width, height};
    rectMark2_ = {width, 0, width, height};
    main.setFrame(rectMark1_);
}

void LSPaoMaView::paomaAnimate() {
    if (isStop_ || labelArr_.size() < 2) {
        return;
    }
    const std::uint64_t pass = ++pass_;
    auto first = labelArr_[0];
    auto second = labelArr_[1];
    const double width = rectMark1_.width();
    const double height = rectMark1_.height();

    auto weak = ui::alive(this);
    ui::Animator::Options options;
    options.curve = ui::Animator::Curve::Linear;
    ui::Animator::transition(
        *this, timeInterval_, options,
        [first, second, width, height] {
            first->setFrame({-width, 0, width, height});
            second->setFrame({0, 0, width, height});
        },
        [weak, pass, first, second](bool) {
            auto self = weak.lock();
            if (!self || pass != self->pass_) {
                return;
            }
            first->setFrame(self->rectMark2_);
            second->setFrame(self->rectMark1_);
            if (self->labelArr_.size() >= 2) {
                std::swap(self->labelArr_[0], self->labelArr_[1]);
            }
            self->paomaAnimate();
        });
}

void LSPaoMaView::start() {
    isStop_ = false;
    if (labelArr_.size() < 2) {
        return;
    }
    labelArr_[0]->setFrame(rectMark2_);
    labelArr_[1]->setFrame(rectMark1_);
    std::swap(labelArr_[0], labelArr_[1]);
    paomaAnimate();
}

void LSPaoMaView::stop() {
    isStop_ = true;
}

void LSPaoMaView::changeTitleLabel(const std::string& title) {
    isStop_ = true;
    pendingTitle_ = title;
    title_ = padded(title);
    auto weak = ui::alive(this);
    // Drop the timers that have fired; the clock keeps the others alive.
    std::erase_if(changeTimers_, [](const auto& timer) { return !timer->isValid(); });
    changeTimers_.push_back(
        foundation::Timer::scheduled(seconds(timeInterval_), false, [weak](foundation::Timer&) {
            if (auto self = weak.lock()) {
                self->changeTitle();
            }
        }));
}

void LSPaoMaView::changeTitle() {
    labelArr_.clear();
    title_ = padded(pendingTitle_);
    timeInterval_ = displayDurationForString(title_);

    textLb_->setText(title_);
    measure(*textLb_);
    labelArr_.push_back(textLb_);

    if (rectMark1_.width() > bounds().width()) {
        if (!reserveTextLb_) {
            reserveTextLb_ = makeCopy(title_);
            addSubview(reserveTextLb_);
        }
        reserveTextLb_->setHidden(false);
        reserveTextLb_->setText(title_);
        reserveTextLb_->setFrame(rectMark2_);
        labelArr_.push_back(reserveTextLb_);
        start();
    } else if (reserveTextLb_) {
        // A text that fits stands alone.
        reserveTextLb_->setHidden(true);
    }
}
