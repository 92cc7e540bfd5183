/*
 * Hosts the community's three tabs under a navigation bar whose title and right button follow the
 * selected tab. viewDidLoad() builds the tabs and the back button, didSelectViewController()
 * updates title and right button on a selection, and viewWillAppear() installs the right button
 * again when the screen comes back. That button leads to pushToAddView(), which chooses the page
 * to open. All of them work by tab index, so titleAry(), the order of the addView() calls and the
 * index tests must agree.
 */
#include "community/TDMessageTabbarViewController.h"

#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "community/me/TDMyInfoViewController.h"
#include "community/square/SquareReading.h"
#include "community/square/TDQuestionSquareViewController.h"
#include "community/square/TDSquareListViewController.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/NavigationBarStyle.h"

namespace community {

TDMessageTabbarViewController::TDMessageTabbarViewController(CommunityContext context)
    : context_(context.resolved()) {
    // The tabs' content starts below the navigation bar.
    setExtendsUnderTopBar(false);
}

TDMessageTabbarViewController::~TDMessageTabbarViewController() = default;

const std::vector<std::string>& TDMessageTabbarViewController::titleAry() {
    static const std::vector<std::string> titles = {"问题广场", "八卦", "我"};
    return titles;
}

void TDMessageTabbarViewController::addView(std::shared_ptr<ui::ViewController> screen,
                                            const std::string& title, const std::string& image,
                                            const std::string& selectedImage) {
    screen->tabBarItem().setTitle(title);
    screen->tabBarItem().setImage(communityPicture(image));
    screen->tabBarItem().setSelectedImage(communityPicture(selectedImage));
    // The move comes last because `screen` is empty after it. The tabs gather in tabs_ until
    // viewDidLoad() hands them over together.
    tabs_.push_back(std::move(screen));
}

void TDMessageTabbarViewController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    setDelegate(this);
    // The first title is set directly; later ones come from didSelectViewController().
    setTitle(titleAry()[0]);
    addView(std::make_shared<TDQuestionSquareViewController>(context_), "问题广场", "square",
            "selSquare");
    addView(context_.makeForumTab(context_), "八卦", "chat", "selChat");
    addView(std::make_shared<TDMyInfoViewController>(context_), "我", "myPer", "selMyPer");
    setViewControllers(tabs_);
    setSelectedIndex(0);
    // This controller's own navigation item holds the button, so a strong handle in the action
    // would make a cycle.
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   [weak] {
                                       if (auto tabs = weak.lock())
                                           tabs->backFirstPageAction();
                                   },
                                   20, 20);
}

void TDMessageTabbarViewController::viewWillAppear(bool animated) {
    ui::TabBarController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    installRightButton();
}

void TDMessageTabbarViewController::installRightButton() {
    // Cleared first because tab 2 installs nothing and would otherwise keep the button of the tab
    // shown before.
    navigationItem().setRightBarButtonItems({});
    auto weak = ui::alive(this);
    // Both buttons share this action, as pushToAddView() reads the selected index at the time of
    // the tap.
    auto action = [weak] {
        if (auto tabs = weak.lock())
            tabs->pushToAddView();
    };
    switch (selectedIndex()) {
        case 0:
            navstyle::setRightBarButtonItem(navigationItem(), "squareSeach", "squareSeach", action,
                                            20, 20);
            break;
        case 1: {
            auto item = std::make_shared<ui::BarButtonItem>(
                "八卦一下", ui::BarButtonItem::Style::Done, [action](ui::BarButtonItem&) { action(); });
            item->setTintColor(ui::Color::rgb255(34, 181, 119));
            navigationItem().setRightBarButtonItem(item);
            break;
        }
        case 2:
            // The page's own button would open nothing: the page shows none.
            break;
        default:
            break;
    }
}

bool TDMessageTabbarViewController::shouldSelectViewController(ui::TabBarController&,
                                                               ui::ViewController&) {
    return true;
}

void TDMessageTabbarViewController::didSelectViewController(ui::TabBarController&,
                                                            ui::ViewController&) {
    const int index = selectedIndex();
    // Indexes 0 to 2 have a title; any other, such as -1 for no selection, leaves the title as it
    // was instead of reading outside the list.
    if (index >= 0 && index < static_cast<int>(titleAry().size()))
        setTitle(titleAry()[static_cast<std::size_t>(index)]);
    installRightButton();
}

void TDMessageTabbarViewController::pushToAddView() {
    auto* nav = navigationController();
    if (!nav)
        return;
    if (selectedIndex() == 0) {
        nav->pushViewController(TDSquareListViewController::makeSearchPage(context_), true);
    } else if (selectedIndex() == 1) {
        // The context may return no form, and then the tap opens nothing.
        if (auto form = context_.makeNewPost(context_))
            nav->pushViewController(form, true);
    }
}

void TDMessageTabbarViewController::backFirstPageAction() {
    // Done before the dismissal, while this controller and its context are certain to exist.
    forgetPaidQuestions(*context_.defaults);
    dismissViewController(true);
}

}  // namespace community
