#pragma once
// The second reward screen: the expert's picture over five stars and a
// slider, a picture of the reward rather than a form. The award screen
// opens it from the expert's avatar; it sends nothing.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

class MySingleton;

namespace ui {
class ImageView;
class View;
}  // namespace ui

namespace questions {

// The bar of both reward screens: "打赏" and the receiver's name, and the
// back button, which calls `back` while the screen lives.
void setUpRewardBar(ui::ViewController& screen, MySingleton& app, const std::string& receiver,
                    std::function<void()> back);

class TDRewardViewController : public ui::ViewController {
  public:
    static constexpr int kStarCount = 5;

    explicit TDRewardViewController(MySingleton& app);

    // The expert whose picture is shown; empty shows the default avatar.
    std::string expertPhone;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void gobackAction();

    ui::ImageView* expertImageView() const { return expertImageView_.get(); }
    ui::ImageView* starImageView(int index) const { return stars_.at(static_cast<std::size_t>(index)).get(); }
    ui::ImageView* sliderbgImageView() const { return sliderbgImageView_.get(); }
    ui::ImageView* sliderfgImageView() const { return sliderfgImageView_.get(); }
    ui::View* sliderToolView() const { return sliderToolView_.get(); }

  private:
    MySingleton& app_;
    std::shared_ptr<ui::ImageView> expertImageView_;
    std::array<std::shared_ptr<ui::ImageView>, kStarCount> stars_;
    std::shared_ptr<ui::ImageView> sliderbgImageView_;
    std::shared_ptr<ui::ImageView> sliderfgImageView_;
    std::shared_ptr<ui::View> sliderToolView_;
};

}  // namespace questions
