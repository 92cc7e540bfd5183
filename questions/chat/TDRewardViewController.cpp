/*
 * Lays out a still picture of a reward: the expert's round avatar, a row of stars and a slider
 * standing at its middle. The views are built once when the view loads, while the title and back
 * button are set each time the screen is about to appear. Both read expertPhone, so the creator
 * must set it before showing the screen. The stars and the slider get no actions; the one control
 * is the back button, which ends in gobackAction.
 */
#include "questions/chat/TDRewardViewController.h"

#include "app/MySingleton.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/NavigationBarStyle.h"
#include "platform/ui/Alive.h"

namespace questions {

namespace {

ui::Image picture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

}  // namespace

// Kept as a reference, so the app object must outlive the screen.
TDRewardViewController::TDRewardViewController(MySingleton& app) : app_(app) {}

void TDRewardViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::white());
    // The width is read once here; the frames below are not worked out again if it changes later.
    const double w = view()->bounds().width();
    // Below the navigation bar, which the screen's view reaches under.
    constexpr double kTop = 64;
    expertImageView_ = std::make_shared<ui::ImageView>(ui::Rect{(w - 80) / 2, kTop + 30, 80, 80});
    // Half of the 80-point side, which with the clipping below turns the square into a circle.
    expertImageView_->setCornerRadius(40);
    expertImageView_->setClipsToBounds(true);
    expertImageView_->setBackgroundColor(ui::Color::rgb255(235, 235, 235));
    app_.setImage(expertImageView_, expertPhone);
    view()->addSubview(expertImageView_);

    // Five stars in a row under the picture, 30 points each, 10 apart.
    constexpr double kStar = 30;
    constexpr double kGap = 10;
    // Centres the row: at a width of 320 the stars and gaps take 150 + 40 = 190, so it runs from
    // 65 to 255.
    const double left = (w - kStarCount * kStar - (kStarCount - 1) * kGap) / 2;
    for (int i = 0; i < kStarCount; ++i) {
        auto star = std::make_shared<ui::ImageView>(
            ui::Rect{left + i * (kStar + kGap), kTop + 130, kStar, kStar});
        star->setImage(picture("TDRewardStar"));
        stars_[static_cast<std::size_t>(i)] = star;
        view()->addSubview(star);
    }

    // The slider: its track, the part already filled and the knob.
    const ui::Rect track{30, kTop + 190, w - 60, 12};
    sliderbgImageView_ = std::make_shared<ui::ImageView>(track);
    sliderbgImageView_->setImage(picture("TDRewardSliderBg"));
    view()->addSubview(sliderbgImageView_);
    sliderfgImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect{track.x(), track.y(), track.width() / 2, track.height()});
    sliderfgImageView_->setImage(picture("TDRewardSliderFg"));
    view()->addSubview(sliderfgImageView_);
    // Centred on the end of the filled half: at a width of 320 the track starts at 30 and is 260
    // wide, so the 28-point knob spans 146 to 174 around 160. Added last, it lies over both bars.
    sliderToolView_ = std::make_shared<ui::ImageView>(
        ui::Rect{track.x() + track.width() / 2 - 14, track.midY() - 14, 28, 28});
    // The member is held as a plain View; the cast is valid because the object made just above is
    // an ImageView.
    std::static_pointer_cast<ui::ImageView>(sliderToolView_)->setImage(picture("TDRewardSliderTool"));
    view()->addSubview(sliderToolView_);
}

// `back` comes bound through the screen's handle.
void setUpRewardBar(ui::ViewController& screen, MySingleton& app, const std::string& receiver,
                    std::function<void()> back) {
    // The name is looked up at each call, so a later appearance shows the name as it is then.
    screen.setTitle("打赏" + app.getNameByMobile(receiver));
    navstyle::setLeftBarButtonItem(screen.navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   std::move(back), 20, 20);
}

void TDRewardViewController::viewWillAppear(bool) {
    setUpRewardBar(*this, app_, expertPhone,
                   ui::whileAlive(this, [](TDRewardViewController& self) { self.gobackAction(); }));
}

// Does nothing when the screen is not in a navigation stack.
void TDRewardViewController::gobackAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace questions
