#include "ui/controls/BarTitleView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr double kBarHeight = 44;
constexpr double kArrowHeight = 10;

ui::Font titleFont() {
    return ui::Font::named("Helvetica-Bold", 18);
}

double screenWidth() {
    return ui::Screen::main().bounds().width();
}

}  // namespace

BarTitleView::BarTitleView(const std::shared_ptr<ui::ViewController>& controller)
    : BarTitleView(controller, Variant::Standard) {}

BarTitleView::BarTitleView(const std::shared_ptr<ui::ViewController>& controller, double /*width*/)
    : BarTitleView(controller, Variant::Narrow) {}

BarTitleView::BarTitleView(const std::shared_ptr<ui::ViewController>& controller, Variant variant)
    : masterViewController_(controller) {
    const bool narrow = variant == Variant::Narrow;
    const double s = screenWidth();
    setFrame(narrow ? ui::Rect{80, 0, s - 160, kBarHeight} : ui::Rect{60, 0, s - 120, kBarHeight});
    setBackgroundColor(ui::Color::clear());

    if (!narrow) {
        barAIV_ =
            std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
        barAIV_->sizeToFit();
        barAIV_->setCenter({5, 22});
        addSubview(barAIV_);
    }

    const ui::Rect b = bounds();
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 10, b.width() - 20, b.height() - 20});
    titleLabel_->setFont(titleFont());
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(ui::Color::white());
    if (narrow) {
        titleLabel_->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    }
    addSubview(titleLabel_);

    iconImage_ = media::ImageResources::shared().imageNamed(kArrowImage);
    iconImageView_ = std::make_shared<ui::ImageView>(iconImage_);
    iconImageView_->setHidden(true);
    const ui::Rect label = titleLabel_->frame();
    const ui::Size picture = ui::imageSize(iconImage_);
    const double arrowWidth =
        picture.height > 0 ? kArrowHeight * picture.width / picture.height : 0;
    // Bounds and centre, so that a turned arrow keeps its place.
    iconImageView_->setBounds({0, 0, arrowWidth, kArrowHeight});
    iconImageView_->setCenter({label.x() + (label.width() - kArrowHeight) / 2 + arrowWidth / 2,
                               label.y() + label.height() + kArrowHeight / 2});
    addSubview(iconImageView_);

    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer& g) { tapTitle(g); }));
}

void BarTitleView::setIconImage(ui::Image image) {
    iconImage_ = std::move(image);
    iconImageView_->setImage(iconImage_);
}

void BarTitleView::setTitleString(const std::string& title) {
    iconImageView_->setHidden(!isTapEnabled_);
    titleLabel_->setText(title);
}

void BarTitleView::setTitleString(const std::string& title, bool isAIVStart) {
    setTitleString(title);
    const double s = screenWidth();
    const double measured = ui::TextMeasurer::current().size(title, titleFont()).width;
    titleWidth_ = std::min(measured, s * 3 / 4 - 20);
    if (barAIV_) {
        isAIVStart ? barAIV_->startAnimating() : barAIV_->stopAnimating();
    }
    placeTitle(false);
    // In a bar the next layout keeps the new text inside the room its buttons
    // leave, as it does when the bar narrows the view.
    setNeedsLayout();
}

// What of the view the bar's buttons leave free, in the view's coordinates:
// the room between the last item on the left and the first on the right.
std::pair<double, double> BarTitleView::roomBesideButtons() const {
    double left = 0, right = bounds().width();
    const ui::View* bar = superview();
    if (!bar)
        return {left, right};
    const double middle = bar->bounds().width() / 2;
    constexpr double kGap = 4;
    for (const auto& sibling : bar->subviews()) {
        if (sibling.get() == this || sibling->isHidden() || sibling->alpha() <= 0.01)
            continue;
        const ui::Rect f = sibling->frame();
        if (f.width() <= 0 || f.width() >= middle)
            continue;
        if (f.maxX() <= middle)
            left = std::max(left, f.maxX() + kGap - frame().x());
        else if (f.x() >= middle)
            right = std::min(right, f.x() - kGap - frame().x());
    }
    return {left, std::max(left, right)};
}

void BarTitleView::placeTitle(bool withinBounds) {
    placedWidth_ = bounds().width();
    double titleWidth = withinBounds ? std::min(titleWidth_, placedWidth_) : titleWidth_;
    ui::Rect label = titleLabel_->frame();
    label.origin.x = (placedWidth_ - titleWidth) / 2;
    if (withinBounds) {
        // Centred, moved aside and cut at its end where a button is near.
        const auto [left, right] = roomBesideButtons();
        titleWidth = std::min(titleWidth, right - left);
        label.origin.x = std::clamp((placedWidth_ - titleWidth) / 2, left, right - titleWidth);
    }
    label.size.width = titleWidth;
    titleLabel_->setFrame(label);

    if (barAIV_) {
        const bool crowded = std::trunc(titleWidth + 20) >= placedWidth_;
        barAIV_->setCenter(crowded ? ui::Point{5, 22} : ui::Point{label.x() - 15, 22});
    }
    const double arrowWidth = iconImageView_->bounds().width();
    iconImageView_->setCenter({label.x() + (label.width() - arrowWidth) / 2 + arrowWidth / 2,
                               iconImageView_->center().y});
}

void BarTitleView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Laid out in a bar: the text keeps inside the view, cut at its end,
    // rather than clipped in the middle of a character at both edges.
    if (titleWidth_ <= 0)
        return;
    const auto [left, right] = roomBesideButtons();
    const ui::Rect label = titleLabel_->frame();
    if (bounds().width() != placedWidth_ || titleWidth_ > bounds().width() ||
        label.x() < left - 0.5 || label.maxX() > right + 0.5)
        placeTitle(true);
}

void BarTitleView::tapTitle(ui::GestureRecognizer& /*recognizer*/) {
    if (isTapEnabled_ && delegate_) {
        delegate_->barbtnAction();
    }
}

void BarTitleView::rotationAction() {
    if (isRotation_) {
        Rotation0WithAnimation(true);
    } else {
        Rotation180WithAnimation(true);
    }
}

void BarTitleView::setNewRotationAction(bool rotated) {
    if (rotated) {
        Rotation180WithAnimation(false);
    } else {
        Rotation0WithAnimation(false);
    }
}

void BarTitleView::Rotation180WithAnimation(bool animated) {
    if (animated) {
        Rotation180();
        return;
    }
    setImageViewRotation(std::numbers::pi);
    isRotation_ = true;
}

void BarTitleView::Rotation0WithAnimation(bool animated) {
    if (animated) {
        Rotation0();
        return;
    }
    setImageViewRotation(0);
    isRotation_ = false;
}

void BarTitleView::Rotation180() {
    turnArrow(std::numbers::pi, true);
}

void BarTitleView::Rotation0() {
    turnArrow(0, false);
}

void BarTitleView::turnArrow(double radians, bool rotated) {
    auto weak = ui::alive(this);
    ui::Animator::animate(
        kArrowTurnDuration, 0, ui::Animator::Curve::EaseOut,
        [this, radians] { setImageViewRotation(radians); },
        [weak, rotated](bool) {
            if (auto self = weak.lock()) {
                self->isRotation_ = rotated;
            }
        });
}

void BarTitleView::setImageViewRotation(double radians) {
    iconImageView_->setTransform(ui::AffineTransform::rotation(radians));
}

void BarTitleView::addToNavigationController() {
    auto master = masterViewController_.lock();
    ui::NavigationController* navigation = master ? master->navigationController() : nullptr;
    if (navigation) {
        navigation->navigationBar()->addSubview(sharedView());
        // Placed again once the bar has placed its buttons.
        setNeedsLayout();
    }
}

void BarTitleView::removeFromNavigationController() {
    isRotation_ = false;
    ui::Animator::performWithoutAnimation([this] { setImageViewRotation(0); });
    removeFromSuperview();
}
