/*
 * Asks for a country code and mobile number and requests a verification code for it. The Done
 * button has the number checked and confirmed in an alert; agreeing sends the request behind a
 * waiting view, and the answer comes back as a notification. Success, or a notice that a code was
 * already sent, leads to the verification screen, while other statuses show an alert.
 * phoneNumChecked_ carries the confirmed number through these steps, and the country code is read
 * from its label each time.
 */
#include "account/ForgotPasswordViewController.h"

#include "account/MySingletonCountryCode.h"
#include "account/PhoneNumberStep.h"
#include "account/V334RegisterViewController.h"
#include "account/VerifyCodeViewController.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/ScreenWaitingView.h"
#include "ui/controls/NavigationBarStyle.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

ForgotPasswordViewController::ForgotPasswordViewController(AccountContext context)
    : context_(context.resolved()) {}

// Registrations are keyed by this raw pointer and must not outlive the object.
ForgotPasswordViewController::~ForgotPasswordViewController() {
    context_.center->removeObserver(this);
}

// Typed form of shared_from_this. The screen has to be owned by a shared_ptr already, so this
// cannot be used in the constructor.
std::shared_ptr<ForgotPasswordViewController> ForgotPasswordViewController::self() {
    return std::static_pointer_cast<ForgotPasswordViewController>(shared_from_this());
}

// The form comes from a shared builder; the members only point at the parts that this screen fills
// and reads later.
void ForgotPasswordViewController::loadView() {
    PhoneNumberForm form = makePhoneNumberForm();
    fpLabel1_ = form.hint1;
    fpvcNameLabel_ = form.countryName;
    fpvcCodeLabel_ = form.countryCode;
    fpvcImageView_ = form.countryTapTarget;
    fpLabel2_ = form.hint2;
    fpvcPhoneNumTextField_ = form.number;
    setView(form.root);
}

void ForgotPasswordViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle(localizedString("Forget password"));
    const bool pelmora = context_.app->isPelmoraProject();
    // Starting values for the country, which the picker may replace through selectCountryCode.
    fpvcCodeLabel_->setText(pelmora ? "+254" : "+86");
    fpvcNameLabel_->setText(localizedString(pelmora ? "Kenya" : "China"));
    // Views and bar items owned by the screen hold the closures below, so they capture it weakly
    // to avoid a cycle.
    std::weak_ptr<ForgotPasswordViewController> weak = self();
    auto done = std::make_shared<ui::BarButtonItem>(
        localizedString("Done"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock())
                screen->onClickRightBar();
        });
    // Disabled at first because the number field is still empty.
    done->setEnabled(false);
    navigationItem().setRightBarButtonItem(done);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            if (auto screen = weak.lock())
                screen->backAction();
        },
        20, 20);
    fpvcImageView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto screen = weak.lock())
                screen->tapfpvcImageView();
        }));
    fpvcPhoneNumTextField_->setPlaceholder(localizedString("Mobile number"));
    fpvcPhoneNumTextField_->setDelegate(this);
    fpvcPhoneNumTextField_->addAction(ui::ControlEvent::EditingChanged, [weak](ui::Control&) {
        if (auto screen = weak.lock())
            screen->phoneNumTextFieldEditingChanged();
    });
    fpvcPhoneNumTextField_->becomeFirstResponder();
    fpLabel1_->setText(localizedString("请确认您的国家代码"));
    fpLabel2_->setText(localizedString("请输入您的手机号码(Kerul账号)"));
}

void ForgotPasswordViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, true);
    // Removing first keeps a return to this screen from registering the handler twice.
    context_.center->removeObserver(this);
    std::weak_ptr<ForgotPasswordViewController> weak = self();
    context_.center->addObserver(this, kJsonSendVerifyCodeNotice,
                                 [weak](const foundation::Notification& n) {
                                     if (auto screen = weak.lock())
                                         screen->JsonSendVerifyCodeNotice(n.object);
                                 });
}

// Listening stops as soon as the screen is covered or left, so an answer arriving later does not
// push another screen from here.
void ForgotPasswordViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this);
}

// The shared helper gets the field, the last remembered text and the navigation item that holds
// the Done button.
void ForgotPasswordViewController::phoneNumTextFieldEditingChanged() {
    numberFieldEdited(*fpvcPhoneNumTextField_, fpvcTempPhoneNum_, navigationItem());
}

// Clearing leaves no number to submit, so Done is switched off here; returning true lets the field
// go on and empty itself.
bool ForgotPasswordViewController::shouldClear(ui::TextField&) {
    if (auto done = navigationItem().rightBarButtonItem())
        done->setEnabled(false);
    return true;
}

// confirmPhoneNumber gets this screen as alert delegate and returns the checked number, or
// nothing. The number is stored here because didDismissWithButtonIndex needs it once the alert is
// answered; without a result the earlier value stays.
void ForgotPasswordViewController::onClickRightBar() {
    if (auto checked = confirmPhoneNumber(fpvcCodeLabel_->text(), fpvcPhoneNumTextField_->text(),
                                          std::weak_ptr<ui::AlertViewDelegate>(self()),
                                          kForgotConfirmAlertTag)) {
        phoneNumChecked_ = *checked;
    }
}

void ForgotPasswordViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

// The picker is presented in its own navigation controller and reports the choice to
// selectCountryCode.
void ForgotPasswordViewController::tapfpvcImageView() {
    auto picker = std::make_shared<CountryCodeViewController>();
    picker->setDelegate_ccvc(self());
    presentViewController(std::make_shared<ui::NavigationController>(picker), true);
}

// The label is the only place the code is kept; both the request and the verification screen read
// it from there.
void ForgotPasswordViewController::selectCountryCode(const std::string& code,
                                                     const std::string& countryName) {
    fpvcCodeLabel_->setText(code);
    fpvcNameLabel_->setText(countryName);
}

// Ends the wait before looking at the status, so no outcome leaves the waiting view up. "0" goes
// straight on, "3" goes on after an alert has been dismissed, and the rest stay on this screen.
void ForgotPasswordViewController::JsonSendVerifyCodeNotice(const Json& notice) {
    controls::screenWaitingEnd(*this);
    const std::string status = noticeStatusOf(notice);
    if (status == "0") {
        pushViewToVerifyCodeView();
        return;
    }
    if (status == "3") {
        auto alert = std::make_shared<ui::AlertView>(
            "", localizedString("短信验证码已经发送，网络繁忙时接受短信会延时，请耐心等待。"),
            std::weak_ptr<ui::AlertViewDelegate>(self()), localizedString("OK"));
        alert->setTag(kForgotAlreadySentAlertTag);
        alert->show();
        return;
    }
    // A status without a text of its own falls back to the general format: "9" gives the failure
    // text followed by "ErrorCode:9", if the format is not translated.
    showPlainAccountAlert(
        sendCodeFailureText(status).value_or(
            fillFormat(localizedString("%@ErrorCode:%@"), {localizedString("操作失败!"), status})),
        localizedString("Yes"));
}

// Passes on the number that was checked, not the field's present text, so an edit made meanwhile
// has no effect. ProcessType tells the verification screen which flow it serves.
void ForgotPasswordViewController::pushViewToVerifyCodeView() {
    auto verify = std::make_shared<VerifyCodeViewController>(context_);
    verify->vcvcCountryCodeString = fpvcCodeLabel_->text();
    verify->vcvcPhoneNmuString = phoneNumChecked_;
    verify->vcvcPhoneNmuChecked = phoneNumChecked_;
    verify->ProcessType = kForgotPwdProcess;
    if (auto* nav = navigationController())
        nav->pushViewController(verify, true);
}

// Answers both alerts of this screen, told apart by tag. Button 1 of the confirmation sends the
// request, and its other button changes nothing.
void ForgotPasswordViewController::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    if (alert.tag() == kForgotConfirmAlertTag && index == 1) {
        fpvcPhoneNumTextField_->resignFirstResponder();
        // The wait covers this screen only: ‹ still leaves it while the server
        // is silent, and the answer reaches no screen that went.
        controls::screenWaitingStart(*this, localizedString("请稍候..."));
        // The number is sent as one string, the country code from the label followed directly by
        // the checked number. The reply arrives in JsonSendVerifyCodeNotice, not here.
        context_.server->JsonSendVerifyCode(
            Json{{"142_mobile",
                  MySingletonCountryCode::getPureNumberCountryCode(fpvcCodeLabel_->text()) +
                      phoneNumChecked_}});
    } else if (alert.tag() == kForgotAlreadySentAlertTag) {
        // The index is not looked at: a code is already on its way, so closing the alert by
        // whichever button moves on.
        pushViewToVerifyCodeView();
    }
}

}  // namespace account
