#include "account/GestureLockViewController.h"

#include "account/GestureLockLayout.h"
#include "app/MySingleton.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace account {

GestureLockViewController::GestureLockViewController(AccountContext context)
    : context_(context.resolved()) {}

void GestureLockViewController::loadView() {
    const ui::Size screen = ui::Screen::main().bounds().size;
    auto root = gesture::makeRootView(screen);
    lockView_ = std::make_shared<GestureLockView>(root->bounds());
    logoImageView_ = gesture::makeLogo();
    titleLabel_ = gesture::makeTitle(kGestureLockTitle);
    reLoginBtn_ = gesture::makeBottomButton(kGestureLockForgotTitle);
    cancelBtn_ = gesture::makeBottomButton(kGestureLockNotNowTitle);
    root->addSubview(lockView_);
    root->addSubview(logoImageView_);
    root->addSubview(titleLabel_);
    root->addSubview(reLoginBtn_);
    root->addSubview(cancelBtn_);
    setView(root);
}

void GestureLockViewController::viewDidLoad() {
    gesture::configurePatternView(*lockView_, context_.app->is4inchScreen());
    lockView_->setDelegate(this);
    reLoginBtn_->setHidden(isCancelEnable_);
    cancelBtn_->setHidden(!isCancelEnable_);
    auto weak = ui::alive(this);
    reLoginBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->reLogin();
    });
    cancelBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->onClickCancel();
    });
    if (auto* nav = navigationController()) {
        nav->navigationBar()->setTintColor(ui::Color::white());
        nav->navigationBar()->setBarStyle(ui::NavigationBar::Style::Black);
    }
}

void GestureLockViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const auto layout = gesture::layoutFor(view()->bounds().size);
    logoImageView_->setFrame(layout.logo);
    titleLabel_->setFrame(layout.titleBeside);
    reLoginBtn_->setFrame(layout.button);
    cancelBtn_->setFrame(layout.button);
    lockView_->setFrame(layout.pattern);
}

void GestureLockViewController::gestureLockViewDidEndWithPasscode(GestureLockView&,
                                                                  const std::string& passcode) {
    // A pattern that is missing or does not read back matches no drawing.
    auto stored = context_.services->gestureLock().getMobileNumberPrivatePassWord();
    if (!stored || stored->empty() || *stored != passcode) {
        titleLabel_->setText(kGestureLockWrongTitle);
        return;
    }
    if (auto delegate = Delegate_.lock())
        delegate->GestureLockComplete();
    else
        dismissViewController(true);
}

void GestureLockViewController::reLogin() {
    if (isPresentView_)
        dismissViewController(false);
    context_.services->reSignIn().reSignInForSwitchAccount(std::string(kDiscardGesturePattern));
}

void GestureLockViewController::onClickCancel() {
    if (auto delegate = Delegate_.lock())
        delegate->GestureLockCancel();
    dismissViewController(true);
}

}  // namespace account
