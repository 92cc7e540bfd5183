#include "account/TDInfoViewController.h"

#include "account/AccountResources.h"
#include "app/MySingleton.h"
#include "net/ServiceAddresses.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace account {

TDInfoViewController::TDInfoViewController(MySingleton* app, std::string pageUrl)
    : app_(app ? *app : MySingleton::instance()), pageUrl_(std::move(pageUrl)) {
    setHidesBottomBarWhenPushed(true);
    if (pageUrl_.empty())
        pageUrl_ = net::ServiceAddresses::current(app_.configuration().imServerHost).knowledgePage();
}

void TDInfoViewController::viewDidLoad() {
    initForWebView();
    loadWebView();
}

void TDInfoViewController::initForWebView() {
    setExtendsUnderTopBar(false);
    // The page fills the screen's view whatever size it is given later, so
    // nothing of the window shows below it.
    infoWebView_ = std::make_shared<WebPageView>(view()->bounds());
    infoWebView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    view()->addSubview(infoWebView_);
    setTitle(foundation::localizedString("应知应会"));

    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    back->setImage(accountImage("RPW_back.png"));
    back->setImage(accountImage("RPW_back_press.png"), ui::ControlState::Highlighted);
    auto weak = ui::alive(this);
    back->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->backFirstPageAction();
    });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
}

void TDInfoViewController::loadWebView() {
    infoWebView_->loadRequest(pageUrl_);
    infoWebView_->setShowsVerticalScrollIndicator(false);
}

void TDInfoViewController::backFirstPageAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace account
