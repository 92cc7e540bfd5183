#pragma once
// The first screen of every start: a full-screen picture, or on the first
// start of a new version three guide pages first. Leaving it runs the start
// path (sign-in, or the gesture lock and the main tab bar). On that first
// start of a version it also moves a gesture pattern kept by versions up to
// 1.3.3 to the signed-in number's key.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace account {

// The version whose guide pages were finished.
inline constexpr const char* kHaveScrollKey = "HAVE_SCROLL";
inline constexpr const char* kNoWelcomeImage = "NO_Welcome_Image";
inline constexpr const char* kWelcomeDefaultPicture = "Welcome_Default2.png";
// The last version whose pattern lived under the number-independent key.
inline constexpr const char* kLastDevicePatternVersion = "1.3.3";
// How far past the last page a drag must go to enter.
inline constexpr double kOverDragToEnter = 80;
inline constexpr double kGuideTransitionSeconds = 0.8;

class WelcomeViewController : public ui::ViewController, public ui::ScrollViewDelegate {
  public:
    explicit WelcomeViewController(AccountContext context = {});

    // The navigation controller the delegate keeps, with this screen as its
    // root and no bar.
    static std::shared_ptr<ui::NavigationController> makeWelcomeNavigation(
        AccountContext context = {});

    // The launch picture names for a screen height, first choice first.
    static std::vector<std::string> launchPictureNames(double screenHeight);
    // The guide pictures for a screen height (none above 736 points) and how
    // far the enter button moves down for them.
    static std::vector<std::string> guidePictureNames(double screenHeight);
    static double enterButtonOffset(double screenHeight);
    // Versions compared number by number ("1.3.10" is later than "1.3.3").
    static int compareVersions(std::string_view a, std::string_view b);

    ui::ImageView* welcomeImageView() const { return welcomeImageView_.get(); }
    ui::ScrollView* welcomeScrollView() const { return welcomeScrollView_.get(); }
    ui::Button* welcomeBtn() const { return welcomeBtn_.get(); }
    // The guide pages are showing.
    bool isShowingGuide() const { return showingGuide_; }
    bool hasEntered() const { return entered_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void EnterApp();
    void onClickEnterAPP();
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    // Copies the device's old pattern to the per-number key when `previous`
    // (the version that finished the guide) is not later than 1.3.3 and the
    // per-number key holds nothing yet.
    void updateForBeforeV133(const std::optional<std::string>& previous);
    void loadInitData();

  private:
    void buildGuidePages();
    void recordVersion();
    void enter();

    AccountContext context_;
    std::shared_ptr<ui::ImageView> welcomeImageView_;
    std::shared_ptr<ui::ScrollView> welcomeScrollView_;
    std::shared_ptr<ui::Button> welcomeBtn_;
    bool showingGuide_ = false;
    bool entered_ = false;
};

}  // namespace account
