#include "account/GestureLockSetViewController.h"

#include "account/GestureLockLayout.h"
#include "app/MySingleton.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace account {

GestureLockSetViewController::GestureLockSetViewController(AccountContext context)
    : context_(context.resolved()) {}

void GestureLockSetViewController::loadView() {
    const ui::Size screen = ui::Screen::main().bounds().size;
    auto root = gesture::makeRootView(screen);
    lockView_ = std::make_shared<GestureLockView>(root->bounds());
    logoImageView_ = gesture::makeLogo();
    titleLabel_ = gesture::makeTitle(kGestureLockSetTitle);
    cancelSetBtn_ = gesture::makeBottomButton(kGestureLockSkipTitle);
    root->addSubview(lockView_);
    root->addSubview(logoImageView_);
    root->addSubview(titleLabel_);
    root->addSubview(cancelSetBtn_);
    setView(root);
}

void GestureLockSetViewController::viewDidLoad() {
    gesture::configurePatternView(*lockView_, context_.app->is4inchScreen());
    lockView_->setDelegate(this);
    cancelSetBtn_->setHidden(!isCancelEnable_);
    auto weak = ui::alive(this);
    cancelSetBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->onClickCancelSet();
    });
    if (auto* nav = navigationController()) {
        nav->navigationBar()->setTintColor(ui::Color::white());
        nav->navigationBar()->setBarStyle(ui::NavigationBar::Style::Black);
    }
}

void GestureLockSetViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const auto layout = gesture::layoutFor(view()->bounds().size);
    logoImageView_->setFrame(layout.logo);
    if (isCancelEnable_) {
        titleLabel_->setFrame(layout.titleBeside);
        titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    } else {
        titleLabel_->setFrame(layout.titleUnder);
        titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    }
    cancelSetBtn_->setFrame(layout.button);
    lockView_->setFrame(layout.pattern);
}

void GestureLockSetViewController::gestureLockViewDidEndWithPasscode(GestureLockView&,
                                                                     const std::string& passcode) {
    if (!passcode_) {
        passcode_ = passcode;
        titleLabel_->setText(kGestureLockConfirmTitle);
        return;
    }
    if (*passcode_ != passcode) {
        passcode_.reset();
        titleLabel_->setText(kGestureLockMismatchTitle);
        return;
    }
    passcode_.reset();
    if (context_.services->gestureLock().setMobileNumberPrivatePassWord(passcode) != 0) {
        titleLabel_->setText(kGestureLockSaveFailedTitle);
        return;
    }
    if (auto delegate = Delegate_.lock())
        delegate->GestureLockSetComplete();
    else
        dismissViewController(false);
}

void GestureLockSetViewController::onClickCancelSet() {
    if (auto delegate = Delegate_.lock())
        delegate->GestureLockSetCancel();
    dismissViewController(true);
}

}  // namespace account
