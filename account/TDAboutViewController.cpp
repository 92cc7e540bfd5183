#include "account/TDAboutViewController.h"

#include "account/AccountResources.h"
#include "app/MySingleton.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace account {

TDAboutViewController::TDAboutViewController(MySingleton* app)
    : app_(app ? *app : MySingleton::instance()) {
    setHidesBottomBarWhenPushed(true);
}

std::string TDAboutViewController::backgroundNameForScreenHeight(double height) {
    if (height <= 480)
        return "TD_about_bg_320";
    if (height <= 568)
        return "TD_about_bg_568";
    if (height <= 667)
        return "TD_about_bg_667";
    if (height <= 736)
        return "TD_about_bg_736";
    return {};
}

void TDAboutViewController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    TDIconImageView_ = std::make_shared<ui::ImageView>(bounds);
    TDIconImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    TDIconImageView_->setClipsToBounds(true);
    TDIconImageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
    TDAppName_ =
        std::make_shared<ui::Label>(ui::Rect{0, bounds.height() - 120, bounds.width(), 24});
    TDAppName_->setText(app_.getCurrAppName());
    TDAppName_->setTextAlignment(ui::TextAlignment::Center);
    TDAppName_->setFont(ui::Font::boldSystem(17));
    TDAppName_->setTextColor(ui::Color::rgb255(51, 51, 51));
    TDAppVersion_ =
        std::make_shared<ui::Label>(ui::Rect{0, bounds.height() - 92, bounds.width(), 20});
    TDAppVersion_->setTextAlignment(ui::TextAlignment::Center);
    TDAppVersion_->setFont(ui::Font::system(14));
    TDAppVersion_->setTextColor(ui::Color::rgb255(102, 102, 102));
    for (auto* label : {TDAppName_.get(), TDAppVersion_.get()})
        label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleTopMargin);
    root->addSubview(TDIconImageView_);
    root->addSubview(TDAppName_);
    root->addSubview(TDAppVersion_);
    setView(root);
}

void TDAboutViewController::viewDidLoad() {
    setHidesBottomBarWhenPushed(true);
    const std::string background =
        backgroundNameForScreenHeight(ui::Screen::main().bounds().height());
    if (!background.empty())
        TDIconImageView_->setImage(accountImage(background));
    TDAppVersion_->setText("版本号: " + app_.getCurrAppVersion());
    setTitle("关于");

    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    back->setImage(accountImage("RPW_back.png"));
    back->setImage(accountImage("RPW_back_press.png"), ui::ControlState::Highlighted);
    auto weak = ui::alive(this);
    back->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->backAction();
    });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
}

void TDAboutViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace account
