#include "ui/controls/TDSegmentView.h"

#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

constexpr double kItemWidth = 120;
constexpr double kLineWidth = 60;
constexpr double kLineHeight = 2;

}  // namespace

std::shared_ptr<TDSegmentView> TDSegmentView::loadFromLayout() {
    std::shared_ptr<TDSegmentView> view(new TDSegmentView());
    view->build();
    return view;
}

void TDSegmentView::build() {
    setFrame({0, 0, 320, 40});
    setBackgroundColor(ui::Color::white());

    auto makeItem = [this](const char* title, std::function<void()> action) {
        auto label = std::make_shared<ui::Label>();
        label->setText(title);
        label->setFont(ui::Font::system(16));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(kNormalColor);
        label->setUserInteractionEnabled(true);
        label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [action = std::move(action)](ui::GestureRecognizer&) { action(); }));
        addSubview(label);
        return label;
    };
    auto first = makeItem("未结案", [this] { selectedLeftSegment(); });
    auto second = makeItem("已结案", [this] { selectedRightSegment(); });
    item1_ = first;
    item2_ = second;

    for (auto* line : {&line1_, &line2_}) {
        auto view = std::make_shared<ui::View>();
        view->setBackgroundColor(kSelectedColor);
        addSubview(view);
        *line = view;
    }
    layoutSubviews();
}

void TDSegmentView::layoutSubviews() {
    const ui::Rect b = bounds();
    const double leftCentre = b.width() / 2 - kUnderlineTravel / 2;
    const double rightCentre = leftCentre + kUnderlineTravel;
    const double lineY = b.height() - kLineHeight / 2;
    if (auto item = item1_.lock()) {
        item->setFrame({leftCentre - kItemWidth / 2, 0, kItemWidth, b.height() - kLineHeight});
    }
    if (auto item = item2_.lock()) {
        item->setFrame({rightCentre - kItemWidth / 2, 0, kItemWidth, b.height() - kLineHeight});
    }
    // Centre and bounds, so that the underline's translation survives.
    if (auto line = line1_.lock()) {
        line->setBounds({0, 0, kLineWidth, kLineHeight});
        line->setCenter({leftCentre, lineY});
    }
    if (auto line = line2_.lock()) {
        line->setBounds({0, 0, kLineWidth, kLineHeight});
        line->setCenter({rightCentre, lineY});
    }
}

void TDSegmentView::initSegmentViewBySuperView(ui::View& superview) {
    if (auto line = line2_.lock()) {
        line->setHidden(true);
    }
    const ui::Rect outer = superview.frame();
    setFrame({outer.x(), -1, outer.width(), outer.height()});
    superview.addSubview(sharedView());
    const std::int32_t index = selectIndex_ == 0 ? 0 : 1;
    setColorFromIndex(index);
    setViewAnimation(index);
}

void TDSegmentView::setSelectedSegmentViewIndex(std::int32_t index) {
    selectIndex_ = index;
    if (!segmentIndex_) {
        return;
    }
    setViewAnimation(index);
    // A copy: the block may replace itself.
    auto block = segmentIndex_;
    block(index);
}

void TDSegmentView::selectedLeftSegment() {
    if (selectIndex_ != 0) {
        setSelectedSegmentViewIndex(0);
    }
}

void TDSegmentView::selectedRightSegment() {
    if (selectIndex_ != 1) {
        setSelectedSegmentViewIndex(1);
    }
}

void TDSegmentView::setColorFromIndex(std::int32_t index) {
    if (index != 0 && index != 1) {
        return;
    }
    auto first = item1_.lock();
    auto second = item2_.lock();
    if (first) {
        first->setTextColor(index == 0 ? kSelectedColor : kNormalColor);
    }
    if (second) {
        second->setTextColor(index == 1 ? kSelectedColor : kNormalColor);
    }
}

void TDSegmentView::setViewAnimation(std::int32_t index) {
    auto line = line1_.lock();
    if (!line) {
        return;
    }
    ui::Animator::animate(kAnimationDuration, [line, index] {
        line->setTransform(index != 0 ? ui::AffineTransform::translation(kUnderlineTravel, 0)
                                      : ui::AffineTransform::identity());
    });
}
