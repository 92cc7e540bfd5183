#include "account/GestureLockLayout.h"

#include "account/AccountResources.h"
#include "platform/ui/Font.h"

namespace account::gesture {

namespace {

constexpr ui::Color kBackground = ui::Color::rgb255(31, 42, 56);
constexpr double kLogoSide = 64;
constexpr double kButtonWidth = 96;
constexpr double kButtonHeight = 30;
constexpr double kSideMargin = 35;

}  // namespace

Layout layoutFor(ui::Size screen) {
    const double w = screen.width;
    const double h = screen.height;
    double logoTop = 100;
    double patternOffset = 30;
    double bottom = 60;
    if (h <= 480) {
        logoTop = 30;
        patternOffset = 10;
        bottom = 40;
    } else if (h <= 568) {
        logoTop = 60;
        patternOffset = 20;
        bottom = 50;
    }
    Layout layout;
    layout.logo = {(w - kLogoSide) / 2, logoTop, kLogoSide, kLogoSide};
    layout.button = {w - kSideMargin - kButtonWidth, h - bottom, kButtonWidth, kButtonHeight};
    layout.titleBeside = {kSideMargin, h - bottom, w - 2 * kSideMargin - kButtonWidth,
                          kButtonHeight};
    layout.titleUnder = {0, layout.logo.maxY() + 12, w, 24};
    // A 3.5-inch screen gets a square pattern as wide as the screen.
    const double patternHeight = h <= 480 ? w : h;
    layout.pattern = {0, (h - patternHeight) / 2 + patternOffset, w, patternHeight};
    return layout;
}

void configurePatternView(GestureLockView& view, bool fourInch) {
    view.setNormalGestureNodeImage(accountImage("gesture_node_normal.png"));
    view.setSelectedGestureNodeImage(accountImage("gesture_node_selected.png"));
    view.setLineColor(ui::Color::rgb255(36, 213, 150));
    view.setLineWidth(2);
    view.setContentInsets(fourInch ? ui::EdgeInsets{150, 20, 100, 20}
                                   : ui::EdgeInsets{120, 20, 80, 20});
}

std::shared_ptr<ui::View> makeRootView(ui::Size screen) {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height});
    root->setBackgroundColor(kBackground);
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    return root;
}

std::shared_ptr<ui::ImageView> makeLogo() {
    auto logo = std::make_shared<ui::ImageView>();
    logo->setImage(accountImage("account_logo.png"));
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    logo->setCornerRadius(14);
    logo->setClipsToBounds(true);
    return logo;
}

std::shared_ptr<ui::Label> makeTitle(const std::string& text) {
    auto title = std::make_shared<ui::Label>();
    title->setText(text);
    title->setTextColor(ui::Color::white());
    title->setFont(ui::Font::system(15));
    return title;
}

std::shared_ptr<ui::Button> makeBottomButton(const std::string& title) {
    auto button = std::make_shared<ui::Button>();
    button->setTitle(title);
    button->setTitleColor(ui::Color::white(0.85));
    button->setTitleColor(ui::Color::white(0.5), ui::ControlState::Highlighted);
    button->titleLabel()->setFont(ui::Font::system(14));
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    return button;
}

}  // namespace account::gesture
