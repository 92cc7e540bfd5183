// The main tab bar: its five tabs' titles and pictures, tab selection, the
// tab operations other screens use, and the top-most presented screen.

#include "app/MySingleton.h"
#include "chat/parts/IMListViewController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "shell/AppDelegate.h"

namespace {

// A tab is dressed by its position: entry i of kTabs goes to the controller at index i, so the
// order there has to follow the tab bar's own.
struct TabLook {
    const char* title;
    const char* image;
    const char* selectedImage;
};

// Titles are keys of the app's string table.
constexpr TabLook kTabs[] = {
    {"首页", "TabBar_Image_0.png", "TabBar_Image_0_select.png"},
    {"专家", "TabBar_Image_1.png", "TabBar_Image_1_select.png"},
    {"问题", "TabBar_Image_2.png", "TabBar_Image_2_select.png"},
    {"发现", "tabbar_found0.png", "tabbar_found1.png"},
    {"Tabbar_3_title", "TabBar_Image_3.png", "TabBar_Image_3_select.png"},
};

constexpr ui::Color kSelectedTitleColor = ui::Color::rgb255(34, 181, 119);

// The list on top of a tab, or null.
IMListViewController* listOnTop(const std::shared_ptr<ui::ViewController>& tab) {
    // The cast gives null both for an empty pointer and for a controller that is no navigation
    // stack, so neither needs a check of its own.
    auto* nav = dynamic_cast<ui::NavigationController*>(tab.get());
    return nav ? dynamic_cast<IMListViewController*>(nav->topViewController()) : nullptr;
}

}  // namespace

void AppDelegate::initTabbar() {
    auto& pictures = media::ImageResources::shared();
    const auto& tabs = mainTabBar_->viewControllers();
    // The shorter of the two lists ends the loop, so neither is read past its end when their
    // lengths differ.
    for (std::size_t i = 0; i < tabs.size() && i < std::size(kTabs); ++i) {
        auto& item = tabs[i]->tabBarItem();
        item.setTitle(foundation::localizedString(kTabs[i].title));
        item.setImage(pictures.imageNamed(kTabs[i].image));
        item.setSelectedImage(pictures.imageNamed(kTabs[i].selectedImage));
    }
    auto* bar = mainTabBar_->tabBar();
    bar->setSelectedTintColor(kSelectedTitleColor);
    bar->setBarTintColor(ui::Color::rgb255(248, 248, 248));
    // The picture is opaque, so the pages end above the bar and no row is
    // seen through its icons.
    bar->setBackgroundImage(pictures.imageNamed("TabBar_BG.png"));
    bar->reload();
    mainTabBar_->setDelegate(this);
}

// Brings the first four tabs back to their root screens; a fifth tab keeps whatever was pushed on
// it.
void AppDelegate::initForUI() {
    const auto& tabs = mainTabBar_->viewControllers();
    for (std::size_t i = 0; i < tabs.size() && i < 4; ++i) {
        auto* nav = dynamic_cast<ui::NavigationController*>(tabs[i].get());
        if (nav && nav->viewControllers().size() > 1)
            nav->popToRootViewController(true);
    }
}

void AppDelegate::didSelectViewController(ui::TabBarController& tabs,
                                          ui::ViewController& controller) {
    (void)controller;
    const int selected = tabs.selectedIndex();
    // The tree is emptied when tab 0 is chosen while it was already the last one: 0 then 0 clears
    // it, 2 then 0 does not. lastSelectedTab_ is therefore updated after the test.
    if (selected == 0 && lastSelectedTab_ == 0)
        structTreeArray_ = foundation::Json::array();
    lastSelectedTab_ = selected;
}

// An index outside the bar, such as the -1 the lookups below return for no match, changes nothing.
void AppDelegate::setSelectedBar(int index) {
    if (mainTabBar_ && index >= 0 &&
        static_cast<std::size_t>(index) < mainTabBar_->viewControllers().size())
        mainTabBar_->setSelectedIndex(index);
}

int AppDelegate::getSelectedIndex() const {
    return mainTabBar_ ? mainTabBar_->selectedIndex() : -1;
}

// Hands out a copy of the list, empty without a tab bar, so callers can loop over it without
// asking whether the bar exists.
std::vector<std::shared_ptr<ui::ViewController>> AppDelegate::getTabbarViewControllers() const {
    return mainTabBar_ ? mainTabBar_->viewControllers()
                       : std::vector<std::shared_ptr<ui::ViewController>>{};
}

// Looks at the top of each stack only: a list covered by a pushed screen is not found. The first
// match wins, and -1 means none.
int AppDelegate::getMsgListInTabbarIndex() {
    const auto tabs = getTabbarViewControllers();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto* list = listOnTop(tabs[i]);
        if (list && !list->isShowQuestionMsg())
            return static_cast<int>(i);
    }
    return -1;
}

int AppDelegate::getTDQueInTabbarIndex() {
    // The question list is the conversation list in expert mode.
    const auto tabs = getTabbarViewControllers();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto* list = listOnTop(tabs[i]);
        if (list && list->isShowQuestionMsg())
            return static_cast<int>(i);
    }
    return -1;
}

ui::ViewController* AppDelegate::topViewController() const {
    ui::ViewController* top = window_ ? window_->rootViewController() : nullptr;
    // Each screen may present another, so the chain is followed to its end. The pointer returned
    // is borrowed, and null when there is no window or root.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

void AppDelegate::setBadgeValue(const std::string& value, int index) {
    const auto tabs = getTabbarViewControllers();
    if (index < 0 || static_cast<std::size_t>(index) >= tabs.size())
        return;
    tabs[index]->tabBarItem().setBadgeValue(value);
}

void AppDelegate::removeTabBarArrow() {
    if (tabBarArrow_)
        tabBarArrow_->removeFromSuperview();
}

ui::ViewController* AppDelegate::firstTabTopViewController() {
    const auto tabs = getTabbarViewControllers();
    if (tabs.empty())
        return nullptr;
    auto* nav = dynamic_cast<ui::NavigationController*>(tabs[0].get());
    return nav ? nav->topViewController() : tabs[0].get();
}

double AppDelegate::horizontalLocationFor(int index, double arrowWidth) const {
    const auto count = mainTabBar_ ? mainTabBar_->viewControllers().size() : 0;
    if (count == 0)
        return 0;
    // Centres the arrow in its tab's slot. With a bar 375 wide, 5 tabs, index 2 and an arrow 15
    // wide, the slot is 75 and the left edge is 150 + 37.5 - 7.5 = 180.
    const double slot = mainTabBar_->tabBar()->frame().width() / static_cast<double>(count);
    return slot * index + slot / 2 - arrowWidth / 2;
}
