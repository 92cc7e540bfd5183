#pragma once
// The title a screen puts straight on its navigation bar: a white bold
// title, a small white wait indicator at its left, and, where the title
// opens a menu, a small arrow under it that stands turned by half a turn
// while the menu is open. Taps on the title go to the delegate while taps
// are enabled.

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class BarTitleViewDelegate {
  public:
    virtual ~BarTitleViewDelegate() = default;
    virtual void barbtnAction() = 0;
};

class BarTitleView : public ui::View {
  public:
    static constexpr double kArrowTurnDuration = 0.5;
    static constexpr const char* kArrowImage = "bar-icon.png";

    // The standard title, 120 points narrower than the screen, with the
    // wait indicator.
    explicit BarTitleView(const std::shared_ptr<ui::ViewController>& controller);
    // The narrower title without a wait indicator, which cuts long titles
    // in the middle; `width` is not used (callers pass 0).
    BarTitleView(const std::shared_ptr<ui::ViewController>& controller, double width);

    // Null once the screen has gone.
    std::shared_ptr<ui::ViewController> masterViewController() const {
        return masterViewController_.lock();
    }
    // Not owned.
    BarTitleViewDelegate* delegate() const { return delegate_; }
    void setDelegate(BarTitleViewDelegate* delegate) { delegate_ = delegate; }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    const ui::Image& iconImage() const { return iconImage_; }
    // Changes the arrow's picture; its place and size stay.
    void setIconImage(ui::Image image);
    ui::ImageView* iconImageView() const { return iconImageView_.get(); }
    // Null in the narrower variant.
    ui::ActivityIndicatorView* barAIV() const { return barAIV_.get(); }
    bool isTapEnabled() const { return isTapEnabled_; }
    void setIsTapEnabled(bool enabled) { isTapEnabled_ = enabled; }
    bool isRotation() const { return isRotation_; }

    // Sets the text; nothing moves.
    void setTitleString(const std::string& title);
    // Sets the text, fits title, indicator and arrow around it, and starts
    // or stops the indicator.
    void setTitleString(const std::string& title, bool isAIVStart);
    void tapTitle(ui::GestureRecognizer& recognizer);
    // Turns the arrow to the other side, animated.
    void rotationAction();
    // Puts the arrow at half a turn (true) or back, at once.
    void setNewRotationAction(bool rotated);
    void Rotation180WithAnimation(bool animated);
    void Rotation0WithAnimation(bool animated);
    // The turned flag follows when the turn ends.
    void Rotation180();
    void Rotation0();
    void setImageViewRotation(double radians);
    void addToNavigationController();
    // The bar narrows the title between its buttons: the text then takes
    // the room left, cut at its end, and stays centred with its arrow.
    void layoutSubviews() override;
    // Leaves the bar with the arrow back at rest for the next time.
    void removeFromNavigationController();

  private:
    enum class Variant { Standard, Narrow };
    BarTitleView(const std::shared_ptr<ui::ViewController>& controller, Variant variant);
    void turnArrow(double radians, bool rotated);
    // Centres the title `titleWidth_` wide (`withinBounds`: at most the
    // view's width) and puts the indicator and the arrow beside and under it.
    void placeTitle(bool withinBounds);
    std::pair<double, double> roomBesideButtons() const;

    std::weak_ptr<ui::ViewController> masterViewController_;
    BarTitleViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::Label> titleLabel_;
    ui::Image iconImage_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::ActivityIndicatorView> barAIV_;
    bool isTapEnabled_ = false;
    bool isRotation_ = false;
    // The title's own width, as last fitted, and the view's width then.
    double titleWidth_ = 0;
    double placedWidth_ = 0;
};

using BarTitleViewPtr = std::shared_ptr<BarTitleView>;
