#include "account/WelcomeViewController.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "account/AccountResources.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/MySingletonReport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

namespace account {

namespace {

constexpr double kEnterButtonWidth = 160;
constexpr double kEnterButtonHeight = 44;
// The enter button's distance from the bottom on a 4-inch screen.
constexpr double kEnterButtonBottom = 90;

std::string heightSuffix(double height) {
    if (height <= 480)
        return "320";
    if (height <= 568)
        return "568";
    if (height <= 667)
        return "667";
    // Taller screens than the tallest guide pictures show those, filled.
    return "736";
}

// The numbers of a version text; a part that is not a number counts as 0.
std::vector<long long> versionParts(std::string_view text) {
    std::vector<long long> parts;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        long long value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        parts.push_back(value);
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return parts;
}

}  // namespace

WelcomeViewController::WelcomeViewController(AccountContext context)
    : context_(context.resolved()) {}

std::shared_ptr<ui::NavigationController> WelcomeViewController::makeWelcomeNavigation(
    AccountContext context) {
    auto nav = std::make_shared<ui::NavigationController>(
        std::make_shared<WelcomeViewController>(std::move(context)));
    nav->setNavigationBarHidden(true);
    return nav;
}

std::vector<std::string> WelcomeViewController::launchPictureNames(double screenHeight) {
    if (screenHeight <= 480)
        return {"LaunchImage.png"};
    if (screenHeight <= 568)
        return {"LaunchImage-568h.png", "LaunchImage-700-568h.png"};
    if (screenHeight <= 667)
        return {"LaunchImage-800-667h.png"};
    return {"LaunchImage-800-Portrait-736h.png"};
}

std::vector<std::string> WelcomeViewController::guidePictureNames(double screenHeight) {
    const std::string suffix = heightSuffix(screenHeight);
    return {"td_info1_" + suffix + ".png", "td_info2_" + suffix + ".png",
            "td_info3_" + suffix + ".png"};
}

double WelcomeViewController::enterButtonOffset(double screenHeight) {
    if (screenHeight <= 480)
        return 40;
    if (screenHeight <= 568)
        return 0;
    if (screenHeight <= 667)
        return -20;
    if (screenHeight <= 736)
        return -25;
    return 0;
}

int WelcomeViewController::compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    const std::size_t n = std::max(left.size(), right.size());
    left.resize(n, 0);
    right.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

void WelcomeViewController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    welcomeImageView_ = std::make_shared<ui::ImageView>(bounds);
    welcomeImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    welcomeImageView_->setClipsToBounds(true);
    welcomeImageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                           ui::Autoresizing::FlexibleHeight);

    welcomeScrollView_ = std::make_shared<ui::ScrollView>(bounds);
    welcomeScrollView_->setPagingEnabled(true);
    welcomeScrollView_->setBounces(true);
    welcomeScrollView_->setAlwaysBounceHorizontal(true);
    welcomeScrollView_->setShowsHorizontalScrollIndicator(false);
    welcomeScrollView_->setShowsVerticalScrollIndicator(false);
    welcomeScrollView_->setHidden(true);

    welcomeBtn_ = std::make_shared<ui::Button>(
        ui::Rect{(bounds.width() - kEnterButtonWidth) / 2,
                 bounds.height() - kEnterButtonBottom - kEnterButtonHeight, kEnterButtonWidth,
                 kEnterButtonHeight});
    welcomeBtn_->setTitle("立即体验");
    welcomeBtn_->setTitleColor(ui::Color::white());
    welcomeBtn_->titleLabel()->setFont(ui::Font::system(17));
    welcomeBtn_->setBackgroundColor(ui::Color::rgb255(36, 178, 120));
    welcomeBtn_->setCornerRadius(kEnterButtonHeight / 2);
    welcomeBtn_->setHidden(true);

    root->addSubview(welcomeImageView_);
    root->addSubview(welcomeScrollView_);
    root->addSubview(welcomeBtn_);
    setView(root);
}

void WelcomeViewController::viewDidLoad() {
    MySingleton& app = *context_.app;
    ui::Image picture;
    for (const auto& name : launchPictureNames(ui::Screen::main().bounds().height())) {
        picture = media::ImageResources::shared().imageNamed(name);
        if (!picture.isNull())
            break;
    }
    if (picture.isNull()) {
        const auto downloaded =
            std::filesystem::path(app.getSpecialImagePath()) / kWelcomeImageFileName;
        if (app.isExistsAtPath(downloaded.string())) {
            if (auto read = media::imageWithContentsOfFile(downloaded); read.isOk())
                picture = *read;
        }
    }
    if (picture.isNull()) {
        picture = accountImage(kWelcomeDefaultPicture);
        app.userDefaults().set(kUserBGURLKey, kNoWelcomeImage);
        app.userDefaults().synchronize();
    }
    welcomeImageView_->setImage(picture);
    welcomeScrollView_->setDelegate(this);
    auto weak = ui::alive(this);
    welcomeBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->onClickEnterAPP();
    });
}

void WelcomeViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    EnterApp();
}

void WelcomeViewController::EnterApp() {
    if (entered_ || showingGuide_)
        return;
    MySingleton& app = *context_.app;
    auto previous = app.userDefaults().object(kHaveScrollKey);
    std::optional<std::string> previousVersion;
    if (previous && previous->is_string())
        previousVersion = previous->get<std::string>();
    if (previousVersion == app.getCurrAppVersion()) {
        enter();
        return;
    }
    updateForBeforeV133(previousVersion);
    buildGuidePages();
    showingGuide_ = true;
    ui::View& root = *view();
    ui::Animator::Options options;
    options.curve = ui::Animator::Curve::EaseInOut;
    ui::Animator::transition(root, kGuideTransitionSeconds, options, [this, &root] {
        root.exchangeSubviews(0, 1);
        welcomeScrollView_->setHidden(false);
        welcomeBtn_->setHidden(false);
        root.bringSubviewToFront(welcomeScrollView_.get());
        root.bringSubviewToFront(welcomeBtn_.get());
    });
}

void WelcomeViewController::buildGuidePages() {
    const ui::Rect bounds = view()->bounds();
    const auto names = guidePictureNames(ui::Screen::main().bounds().height());
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto page = std::make_shared<ui::ImageView>(
            ui::Rect{static_cast<double>(i) * bounds.width(), 0, bounds.width(), bounds.height()});
        page->setImage(accountImage(names[i]));
        page->setContentMode(ui::ContentMode::ScaleAspectFill);
        page->setClipsToBounds(true);
        welcomeScrollView_->addSubview(page);
    }
    welcomeScrollView_->setContentSize(
        {bounds.width() * static_cast<double>(names.size()), bounds.height()});
    ui::Rect frame = welcomeBtn_->frame();
    frame.origin.y += enterButtonOffset(ui::Screen::main().bounds().height());
    welcomeBtn_->setFrame(frame);
}

void WelcomeViewController::recordVersion() {
    MySingleton& app = *context_.app;
    app.userDefaults().set(kHaveScrollKey, app.getCurrAppVersion());
    app.userDefaults().synchronize();
}

void WelcomeViewController::onClickEnterAPP() {
    recordVersion();
    const double width = welcomeScrollView_->bounds().width();
    if (width <= 0)
        return;
    const auto page = static_cast<long long>(
        std::floor(std::fabs(welcomeScrollView_->contentOffset().x) / width));
    if (page == 2)
        enter();
}

void WelcomeViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    if (!showingGuide_)
        return;
    const double beyond =
        scrollView.contentOffset().x + scrollView.bounds().width() - scrollView.contentSize().width;
    if (beyond > kOverDragToEnter) {
        recordVersion();
        enter();
    }
}

void WelcomeViewController::enter() {
    if (entered_)
        return;
    entered_ = true;
    if (auto host = context_.lockHost())
        host->firstEnterApp();
    loadInitData();
}

void WelcomeViewController::updateForBeforeV133(const std::optional<std::string>& previous) {
    if (previous && compareVersions(*previous, kLastDevicePatternVersion) > 0)
        return;
    auto& lock = context_.services->gestureLock();
    // The current pattern is never replaced by the device's old one.
    if (lock.getMobileNumberPrivatePassWord() || lock.isStoredPatternUnreadable())
        return;
    auto old = lock.getPrivatePassword();
    if (old && !old->empty() && lock.getMobilePrivateKey())
        lock.setMobileNumberPrivatePassWord(*old);
}

void WelcomeViewController::loadInitData() {
    MySingleton& app = *context_.app;
    if (app.getUserDBIsInit() == "YES")
        GlobalCache::cacheObjectFromLocalToCategory(GlobalCache::kEnterAddressSynInfo);
    app.loadLocalImage();
}

}  // namespace account
