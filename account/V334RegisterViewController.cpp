#include "account/V334RegisterViewController.h"

#include "account/AccountKeys.h"
#include "account/MySingletonCountryCode.h"
#include "account/PhoneNumberStep.h"
#include "account/SetNicknameViewController.h"
#include "account/VerifyCodeViewController.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/ScreenWaitingView.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

std::string noticeStatus(const Json& notice) {
    return noticeStatusOf(notice);
}

}  // namespace

void showPlainAccountAlert(const std::string& message, const std::string& button) {
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{}, button)
        ->show();
}

V334RegisterViewController::V334RegisterViewController(AccountContext context)
    : OneKeyRegistrationHost(context), context_(context.resolved()) {}

V334RegisterViewController::~V334RegisterViewController() {
    context_.center->removeObserver(this);
}

std::shared_ptr<V334RegisterViewController> V334RegisterViewController::self() {
    return std::static_pointer_cast<V334RegisterViewController>(shared_from_this());
}

void V334RegisterViewController::loadView() {
    PhoneNumberForm form = makePhoneNumberForm();
    rLabel1_ = form.hint1;
    rvcCountryLable_ = form.countryName;
    rvcCodeLable_ = form.countryCode;
    rvcCountryCodeImageView_ = form.countryTapTarget;
    rLabel2_ = form.hint2;
    rvcNumTextField_ = form.number;
    setView(form.root);
}

void V334RegisterViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle(localizedString("填写手机号"));
    std::weak_ptr<V334RegisterViewController> weak = self();
    auto next = std::make_shared<ui::BarButtonItem>(
        localizedString("Next"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock())
                screen->onClickRightBar();
        });
    next->setEnabled(!PhoneNumString.empty());
    navigationItem().setRightBarButtonItem(next);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        localizedString("No"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock())
                screen->onClickLeftBar();
        }));

    rvcCodeLable_->setText(CountryCodeString);
    rvcCountryLable_->setText(CountryNameString);
    rvcNumTextField_->setText(PhoneNumString);
    rvcTempPhoneNum_ = PhoneNumString;
    rvcNumTextField_->setPlaceholder(localizedString("Mobile number"));
    rvcNumTextField_->setDelegate(this);
    rvcNumTextField_->addAction(ui::ControlEvent::EditingChanged, [weak](ui::Control&) {
        if (auto screen = weak.lock())
            screen->textFieldEditingChanged();
    });
    rvcNumTextField_->becomeFirstResponder();
    rvcCountryCodeImageView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto screen = weak.lock())
                screen->tapCountryCodeImageView();
        }));
    rLabel1_->setText(localizedString("请确认您的国家代码"));
    rLabel2_->setText(localizedString("请输入您的手机号码"));
}

void V334RegisterViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    navigationItem().setHidesBackButton(true);
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, true);
    context_.center->removeObserver(this);
    std::weak_ptr<V334RegisterViewController> weak = self();
    context_.center->addObserver(this, kJsonSendVerifyCodeNotice,
                                 [weak](const foundation::Notification& n) {
                                     if (auto screen = weak.lock())
                                         screen->JsonSendVerifyCodeNotice(n.object);
                                 });
    context_.center->addObserver(this, kJsonSignInNotice,
                                 [weak](const foundation::Notification& n) {
                                     if (auto screen = weak.lock())
                                         screen->JsonSignInNotice(n.object);
                                 });
}

void V334RegisterViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this);
}

void V334RegisterViewController::textFieldEditingChanged() {
    numberFieldEdited(*rvcNumTextField_, rvcTempPhoneNum_, navigationItem());
}

bool V334RegisterViewController::shouldClear(ui::TextField&) {
    if (auto next = navigationItem().rightBarButtonItem())
        next->setEnabled(false);
    return true;
}

void V334RegisterViewController::onClickRightBar() {
    if (auto checked = confirmPhoneNumber(rvcCodeLable_->text(), rvcNumTextField_->text(),
                                          std::weak_ptr<ui::AlertViewDelegate>(self()),
                                          kRegisterConfirmAlertTag)) {
        phoneNumChecked_ = *checked;
    }
}

void V334RegisterViewController::onClickLeftBar() {
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(true, true);
        nav->popViewController(true);
    }
}

void V334RegisterViewController::tapCountryCodeImageView() {
    auto picker = std::make_shared<CountryCodeViewController>();
    picker->setDelegate_ccvc(self());
    presentViewController(std::make_shared<ui::NavigationController>(picker), true);
}

void V334RegisterViewController::selectCountryCode(const std::string& code,
                                                   const std::string& countryName) {
    rvcCodeLable_->setText(code);
    rvcCountryLable_->setText(countryName);
}

void V334RegisterViewController::sendCode() {
    rvcNumTextField_->resignFirstResponder();
    // The wait covers this screen only: ‹ still leaves it while the server
    // is silent, and the answer reaches no screen that went.
    controls::screenWaitingStart(*this, localizedString("请稍候..."));
    context_.server->JsonSendVerifyCode(
        Json{{"142_mobile",
              MySingletonCountryCode::getPureNumberCountryCode(rvcCodeLable_->text()) +
                  phoneNumChecked_}});
}

void V334RegisterViewController::JsonSendVerifyCodeNotice(const Json& notice) {
    controls::screenWaitingEnd(*this);
    const std::string status = noticeStatus(notice);
    if (status == "0") {
        pushViewToVerifyCodeView();
        return;
    }
    std::shared_ptr<ui::AlertView> alert;
    if (status == "3") {
        alert = std::make_shared<ui::AlertView>(
            "", localizedString("短信验证码已经发送，网络繁忙时接受短信会延时，请耐心等待。"),
            std::weak_ptr<ui::AlertViewDelegate>(self()), localizedString("OK"));
        alert->setTag(kRegisterAlreadySentAlertTag);
    } else if (status == "4") {
        alert = std::make_shared<ui::AlertView>(
            "",
            localizedString("由于您的地区无法收到验证码短信,我们需要您的手机向中心发送一条短信来"
                            "完成注册,我们不会收取任何费用,只需要向运营商支付普通的短信费用."),
            std::weak_ptr<ui::AlertViewDelegate>(self()), localizedString("No"),
            std::vector<std::string>{localizedString("OK")});
        alert->setTag(kRegisterNoSmsRegionAlertTag);
    }
    if (alert) {
        alert->show();
        return;
    }
    showPlainAccountAlert(sendCodeFailureText(status).value_or(localizedString("操作失败!")),
                          localizedString("Yes"));
}

void V334RegisterViewController::pushViewToVerifyCodeView() {
    auto verify = std::make_shared<VerifyCodeViewController>(context_);
    verify->vcvcCountryCodeString = rvcCodeLable_->text();
    verify->vcvcPhoneNmuString = phoneNumChecked_;
    verify->vcvcPhoneNmuChecked = phoneNumChecked_;
    verify->ProcessType = ProcessType;
    verify->BindingDic = BindingDic;
    if (auto* nav = navigationController())
        nav->pushViewController(verify, true);
}

void V334RegisterViewController::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    switch (alert.tag()) {
        case kRegisterConfirmAlertTag:
            if (index == 1)
                sendCode();
            break;
        case kRegisterAlreadySentAlertTag:
            pushViewToVerifyCodeView();
            break;
        case kRegisterNoSmsRegionAlertTag:
            if (index == 1) {
                rvcNumTextField_->resignFirstResponder();
                gotoAKeyRegisterWithGetMobile();
            }
            break;
        case kOneKeyNumberAlertTag:
            oneKey().presentComposer();
            break;
        default:
            break;
    }
}

// ===== One-key registration =====

std::weak_ptr<ui::AlertViewDelegate> V334RegisterViewController::oneKeyAlertDelegate() {
    return std::weak_ptr<ui::AlertViewDelegate>(self());
}

void V334RegisterViewController::oneKeyWillSignIn(const std::string& mobile) {
    oneKeySigningIn_ = true;
    oneKeyMobile_ = mobile;
}

void V334RegisterViewController::JsonSignInNotice(const Json& notice) {
    // Only the one-key sign-in reports here; other screens sign in too.
    if (!oneKeySigningIn_)
        return;
    oneKeySigningIn_ = false;
    if (noticeStatus(notice) == "0") {
        context_.app->userDefaults().set(kIsServerPasswordKey, "YES");
        context_.app->userDefaults().synchronize();
    }
    // The host runs the step only while this screen lives.
    answerRegistrationSignIn(notice, rvcCodeLable_->text(), [this] {
        auto nickname = std::make_shared<SetNicknameViewController>(context_);
        nickname->snvcPhoneNmuString = oneKeyMobile_;
        if (auto* nav = navigationController())
            nav->pushViewController(nickname, true);
    });
}

}  // namespace account
