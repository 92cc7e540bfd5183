#pragma once
// The about screen: the app's version over a full-screen background picture.

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace account {

class TDAboutViewController : public ui::ViewController {
  public:
    // `app` default: MySingleton::instance().
    explicit TDAboutViewController(MySingleton* app = nullptr);

    // The background picture for a screen height; empty above 736 points.
    static std::string backgroundNameForScreenHeight(double height);

    ui::ImageView* TDIconImageView() const { return TDIconImageView_.get(); }
    ui::Label* TDAppVersion() const { return TDAppVersion_.get(); }
    ui::Label* TDAppName() const { return TDAppName_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void backAction();

  private:
    MySingleton& app_;
    std::shared_ptr<ui::ImageView> TDIconImageView_;
    std::shared_ptr<ui::Label> TDAppVersion_;
    std::shared_ptr<ui::Label> TDAppName_;
};

}  // namespace account
