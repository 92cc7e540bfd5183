/*
 * Shows the screen where the user types the code from a text message, and carries that code
 * through to the step that follows. ProcessType picks the request: password recovery, account
 * binding, or registration for any other value. Replies come back as notices, and a registration
 * or binding that yields a password stores it in the app, where SignIn reads it again. vcvcAction_
 * must be set before a sign-in starts, because signedIn picks the next screen from it. A countdown
 * runs alongside and, outside password recovery, ends by revealing the one-key registration
 * button, whose sign-in joins the same path.
 */
#include "account/VerifyCodeViewController.h"

#include <map>

#include "account/AccountKeys.h"
#include "account/AccountResources.h"
#include "account/DownloadContactsViewController.h"
#include "account/MySingletonCountryCode.h"
#include "account/PhoneNumberStep.h"
#include "account/SetNicknameViewController.h"
#include "account/V334RegisterViewController.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenTimer.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

// Counted in UTF-16 units, since codeTextFieldEditingChanged compares it with utf16Length.
constexpr std::size_t kMaxCodeLength = 4;
constexpr ui::Color kTextGrey = ui::Color::rgb255(153, 153, 153);

// A member that cannot be read comes back as an empty string, so callers test for emptiness
// instead of handling a missing value.
std::string noticeText(const Json& notice, const char* member) {
    return foundation::jsonMemberString(notice, member).value_or("");
}

// Statuses "0" and "5" do not reach this function, because JsonRegisterKerulNotice handles them
// first. Unlisted statuses get the general failure text.
std::string registrationFailureText(const std::string& status) {
    if (status == kJsonRequestError)
        return localizedString("连接失败，请检查你的网络设置。");
    if (status == "1" || status == kJsonReplyError)
        return localizedString("当前服务器繁忙或网络异常,请稍后再试!");
    if (status == "2")
        return localizedString("非法的手机号码!");
    if (status == "3")
        return localizedString("验证码已失效!");
    if (status == "4" || status == "6")
        return localizedString("验证码错误!");
    return localizedString("操作失败!");
}

// The same digits mean different things per request: "2" is a wrong code here but an illegal phone
// number in registrationFailureText, so the tables cannot be merged. A "0" that came without a
// password also lands here and, being absent from the map, gets the general failure text.
std::string bindingFailureText(const std::string& status) {
    // Built once, on the first call. It holds the untranslated strings, so the translation is
    // looked up on each call and not frozen with the map.
    static const std::map<std::string, const char*> texts = {
        {std::string(kJsonRequestError), "连接失败，请检查你的网络设置。"},
        {std::string(kJsonReplyError), "当前服务器繁忙或网络异常,请稍后再试!"},
        {"1", "当前服务器繁忙或网络异常,请稍后再试!"},
        {"2", "验证码错误!"},
        {"3", "验证码已失效!"},
    };
    auto found = texts.find(status);
    return localizedString(found != texts.end() ? found->second : "操作失败!");
}

// Covers success as well as failure, because the recovery handler shows one alert for either
// outcome.
std::string recoveryText(const std::string& status) {
    if (status == "0")
        return localizedString("密码已经发送到您的手机上，请妥善保管好您的密码!");
    if (status == kJsonRequestError)
        return localizedString("连接失败，请检查你的网络设置。");
    if (status == "1" || status == kJsonReplyError)
        return localizedString("当前服务器繁忙或网络异常,请稍后再试!");
    if (status == "2")
        return localizedString("该手机号还不是Kerul账号!");
    if (status == "3")
        return localizedString("密码已经发送到手机上，网络繁忙时接受短信会延时，请耐心等待。");
    if (status == "4")
        return localizedString("验证码错误!");
    if (status == "5")
        return localizedString("验证码超时.");
    return localizedString("找回密码失败,请重新尝试!");
}

}  // namespace

VerifyCodeViewController::VerifyCodeViewController(AccountContext context)
    : OneKeyRegistrationHost(context), context_(context.resolved()) {}

// The center knows this observer by its address, so the entry has to go before the object does.
// The timer is null if the view never loaded.
VerifyCodeViewController::~VerifyCodeViewController() {
    if (vcvcCodeTimer_)
        vcvcCodeTimer_->invalidate();
    context_.center->removeObserver(this);
}

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor or
// the destructor.
std::shared_ptr<VerifyCodeViewController> VerifyCodeViewController::self() {
    return std::static_pointer_cast<VerifyCodeViewController>(shared_from_this());
}

// Requests that carry the phone number take it from here, so the code is checked and the sign-in
// made with the same string. It uses vcvcPhoneNmuChecked, while the label on screen shows
// vcvcPhoneNmuString.
std::string VerifyCodeViewController::fullNumber() const {
    return MySingletonCountryCode::getPureNumberCountryCode(vcvcCountryCodeString) +
           vcvcPhoneNmuChecked;
}

// Creates and places the views only; texts and actions are attached in viewDidLoad, which relies
// on the views made here.
void VerifyCodeViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::rgb255(244, 244, 244));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    vcLabel1_ = std::make_shared<ui::Label>(ui::Rect{20, 16, 280, 20});
    vcLabel1_->setFont(ui::Font::system(13));
    vcLabel1_->setTextColor(kTextGrey);
    vcvcPhoneNumLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 40, 280, 28});
    vcvcPhoneNumLabel_->setFont(ui::Font::boldSystem(18));
    auto row = std::make_shared<ui::View>(ui::Rect{0, 80, 320, 44});
    row->setBackgroundColor(ui::Color::white());
    vcvcCodeTextField_ = std::make_shared<ui::TextField>(ui::Rect{20, 0, 280, 44});
    vcvcCodeTextField_->setFont(ui::Font::system(18));
    vcvcCodeTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
    row->addSubview(vcvcCodeTextField_);
    vcvcTimerLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 136, 280, 20});
    vcvcTimerLabel_->setFont(ui::Font::system(13));
    vcvcTimerLabel_->setTextColor(kTextGrey);
    root->addSubview(vcLabel1_);
    root->addSubview(vcvcPhoneNumLabel_);
    root->addSubview(row);
    root->addSubview(vcvcTimerLabel_);

    MyfooterView_ = std::make_shared<ui::View>(ui::Rect{0, 172, 320, 130});
    // Stays hidden until the countdown runs out in handleVerifyCodeTimer.
    MyfooterView_->setHidden(true);
    aKeyLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 0, 280, 64});
    aKeyLabel_->setFont(ui::Font::system(13));
    aKeyLabel_->setTextColor(kTextGrey);
    aKeyLabel_->setNumberOfLines(0);
    aKeyBtn_ = std::make_shared<ui::Button>(ui::Rect{20, 72, 280, 44}, ui::ButtonType::Custom);
    aKeyBtn_->setTitleColor(ui::Color::white());
    aKeyBtn_->setBackgroundColor(ui::Color::rgb255(60, 150, 60));
    aKeyBtn_->setCornerRadius(6);
    MyfooterView_->addSubview(aKeyLabel_);
    MyfooterView_->addSubview(aKeyBtn_);
    root->addSubview(MyfooterView_);
    setView(root);
}

void VerifyCodeViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle(localizedString("填写验证码"));
    // The screen holds these controls and they hold the callbacks, so a strong pointer in a
    // callback would form a cycle and the screen would never be freed.
    std::weak_ptr<VerifyCodeViewController> weak = self();
    auto next = std::make_shared<ui::BarButtonItem>(
        localizedString("Next"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock())
                screen->onClickRightBar();
        });
    // Enabled by codeTextFieldEditingChanged once the field has text, so an empty code cannot be
    // submitted.
    next->setEnabled(false);
    navigationItem().setRightBarButtonItem(next);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        localizedString("No"), ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock())
                screen->onClickLeftBar();
        }));
    vcvcPhoneNumLabel_->setText(vcvcCountryCodeString + " " + vcvcPhoneNmuString);
    vcLabel1_->setText(localizedString("验证码短信已发送到这个号码"));
    vcvcCodeTextField_->setPlaceholder(localizedString("验证码"));
    aKeyLabel_->setText(fillFormat(
        localizedString("%@需要您的手机向中心发送一条短信来完成注册,我们不会收取任何费用,"
                        "只需要向运营商支付普通的短信费用."),
        {context_.app->getCurrAppName()}));
    aKeyBtn_->setTitle(localizedString("确定"));
    if (auto background = accountImage("sendMess4.png"); !background.isNull())
        aKeyBtn_->setBackgroundImage(background.stretchableImage(14, 0));
    aKeyBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto screen = weak.lock())
            screen->onClickaKeyBtn();
    });
    vcvcCodeTextField_->addAction(ui::ControlEvent::EditingChanged, [weak](ui::Control&) {
        if (auto screen = weak.lock())
            screen->codeTextFieldEditingChanged();
    });
    startVerifyCodeTimer();
    vcvcCodeTextField_->becomeFirstResponder();

    // Observed from now until the screen goes.
    auto observe = [this, weak](const char* name,
                                void (VerifyCodeViewController::*handler)(const Json&)) {
        // Here `this` only identifies the observer for removeObserver. Calls go through the weak
        // pointer, and the locked copy keeps the screen alive while the handler runs.
        context_.center->addObserver(this, name,
                                     [weak, handler](const foundation::Notification& n) {
                                         if (auto screen = weak.lock())
                                             ((*screen).*handler)(n.object);
                                     });
    };
    observe(kJsonRegisterKerulNotice, &VerifyCodeViewController::JsonRegisterKerulNotice);
    observe(kJsonSignInNotice, &VerifyCodeViewController::JsonSignInNotice);
    observe(kJsonForgotPasswordNotice, &VerifyCodeViewController::JsonForgotPasswordNotice);
    observe(kJsonBindingOtherAccountNotice,
            &VerifyCodeViewController::JsonBindingOtherAccountNotice);
}

void VerifyCodeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // With no back button, leaving goes through the left button and its confirmation alert.
    navigationItem().setHidesBackButton(true);
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, true);
}

void VerifyCodeViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // The timer may already have been stopped by handleVerifyCodeTimer when the count ran out.
    if (vcvcCodeTimer_ && vcvcCodeTimer_->isValid())
        vcvcCodeTimer_->invalidate();
}

// ===== Countdown =====

void VerifyCodeViewController::startVerifyCodeTimer() {
    vcvcTimerLabel_->setHidden(false);
    timingCount_ = kVerifyCountdownSeconds;
    // The count is of ticks: it stands still in the background, as the
    // phone's suspended app does, and counts on from there on return.
    vcvcCodeTimer_ = ui::screenTimer(this, std::chrono::seconds(1), [](VerifyCodeViewController& self) {
        self.handleVerifyCodeTimer();
    });
}

void VerifyCodeViewController::handleVerifyCodeTimer() {
    // The zero test comes before the decrement, so the closing step takes one extra tick: a start
    // of 3 shows 3, 2 and 1 on three ticks, and the fourth hides the label.
    if (timingCount_ <= 0) {
        vcvcCodeTimer_->invalidate();
        vcvcTimerLabel_->setHidden(true);
        vcvcTimerLabel_->setText(localizedString("接收短信大约需要60秒钟"));
        // The footer's button starts a registration, so it is not offered during password
        // recovery.
        if (ProcessType != kForgotPwdProcess)
            MyfooterView_->setHidden(false);
        return;
    }
    std::string text = localizedString("接收短信大约需要%d秒钟");
    // The number goes in after translation, so a translation may put %d anywhere; one without it
    // is shown unchanged.
    if (auto mark = text.find("%d"); mark != std::string::npos)
        text.replace(mark, 2, std::to_string(timingCount_));
    vcvcTimerLabel_->setText(text);
    --timingCount_;
}

// Keeps the last accepted text in vcvcTempCode_ and puts it back when an edit is too long. With
// "1234" in the field, typing 5 gives "12345", five units against a limit of four, so "1234"
// returns. An overlong paste is undone whole, not cut to four.
void VerifyCodeViewController::codeTextFieldEditingChanged() {
    std::string text = vcvcCodeTextField_->text();
    if (foundation::utf16Length(text) <= kMaxCodeLength)
        vcvcTempCode_ = text;
    else
        vcvcCodeTextField_->setText(text = vcvcTempCode_);
    // After a rejected edit, text already holds the restored value, so the button follows what the
    // field shows.
    if (auto next = navigationItem().rightBarButtonItem())
        next->setEnabled(!text.empty());
}

// ===== Submitting =====

void VerifyCodeViewController::onClickRightBar() {
    vcvcCodeTextField_->resignFirstResponder();
    // The waiting display started here is ended by the handler of the matching notice.
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("请稍候..."));
    const std::string code = vcvcCodeTextField_->text();
    if (ProcessType == kForgotPwdProcess) {
        context_.server->JsonForgotPassword(
            Json{{"148_username", fullNumber()}, {"148_verifyCode", code}});
    } else if (ProcessType == kBindingSignInProcess) {
        // BindingDic has to be filled before this flow is submitted; a member missing from it is
        // sent as an empty string.
        context_.server->JsonBindingOtherAccount(
            Json{{"146_account", noticeText(BindingDic, kBindingAccountKey)},
                 {"146_opt", noticeText(BindingDic, kBindingOptKey)},
                 {"146_mobile", fullNumber()},
                 {"146_ver_code", code}});
    } else {
        context_.server->JsonRegisterKerul(
            Json{{"143_mobile", fullNumber()}, {"143_verify_code", code}});
    }
}

void VerifyCodeViewController::JsonRegisterKerulNotice(const Json& notice) {
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    const std::string status = noticeStatusOf(notice);
    // "0" is a newly registered number and "5" one that was registered already. Both carry a
    // password and differ only in the alert that follows.
    if (status == "0" || status == "5") {
        const std::string password = noticeText(notice, "json_notice_password");
        // Without the issued password a sign-in would use whatever password
        // was stored before, perhaps another account's.
        if (password.empty()) {
            showPlainAccountAlert(localizedString("操作失败!"), localizedString("Yes"));
            return;
        }
        // Stored before the alert appears, because SignIn runs later, from the button press, and
        // takes the password from the app, not from the notice.
        context_.app->setUserPassword(password);
        context_.app->userDefaults().set(kIsServerPasswordKey, "YES");
        context_.app->userDefaults().synchronize();
        if (status == "0") {
            showAlert(localizedString("该手机号码已经成功注册，立即登录Kerul？"),
                      kVerifyCreatedAlertTag, localizedString("No"), {localizedString("OK")});
        } else {
            showAlert(localizedString("该手机号码已经被注册。你可以继续创建账号，或者直接登录。"
                                      "如果选择继续注册，可能会导致原Kerul号无法登录。"),
                      kVerifyRegisteredAlertTag, localizedString("No"),
                      {localizedString("继续注册"), localizedString("直接登录Kerul")});
        }
        return;
    }
    showPlainAccountAlert(registrationFailureText(status), localizedString("Yes"));
}

void VerifyCodeViewController::JsonBindingOtherAccountNotice(const Json& notice) {
    // Binding notices are ignored in the other flows, so they cannot end the waiting display or
    // replace the stored password there.
    if (ProcessType != kBindingSignInProcess)
        return;
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    const std::string status = noticeStatusOf(notice);
    const std::string password = noticeText(notice, "json_notice_pwd");
    // Success needs the password too, since the sign-in that follows depends on it.
    if (status == "0" && !password.empty()) {
        context_.app->setUserPassword(password);
        context_.app->userDefaults().set(kIsServerPasswordKey, "YES");
        context_.app->userDefaults().synchronize();
        vcvcAction_ = "action_register";
        SignIn();
        return;
    }
    showPlainAccountAlert(bindingFailureText(status), localizedString("Yes"));
}

// Callers set vcvcAction_ and store the password first; with none stored, an empty one is sent.
void VerifyCodeViewController::SignIn() {
    context_.app->userDefaults().set(kUserTimeStampKey, "");
    vcvcCodeTextField_->resignFirstResponder();
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("请稍候..."));
    // Without this flag JsonSignInNotice would drop the reply.
    signingIn_ = true;
    // An earlier one-key attempt may have left its number here, and signedIn would then prefer it
    // to the typed one.
    oneKeyMobile_.clear();
    context_.server->JsonSignInV2(Json{{"141_username", fullNumber()},
                                       {"141_password", context_.app->getUserPassword().value_or("")}});
}

void VerifyCodeViewController::JsonSignInNotice(const Json& notice) {
    // Sign-in notices this screen is not waiting for are ignored. Clearing the flag before the
    // answer is handled means a repeated notice is not processed twice.
    if (!signingIn_)
        return;
    signingIn_ = false;
    answerRegistrationSignIn(notice, vcvcCountryCodeString, [this] { signedIn(); });
}

// Registration goes on to the nickname step. A plain sign-in goes to the contacts download if the
// user database is not yet initialised, and otherwise straight into the app.
void VerifyCodeViewController::signedIn() {
    auto* nav = navigationController();
    if (vcvcAction_ == "action_register") {
        // A one-key registration made the phone's own account, whatever
        // number was typed: the nickname is that account's.
        const std::string number = oneKeyMobile_.empty() ? vcvcPhoneNmuChecked : oneKeyMobile_;
        std::shared_ptr<ui::ViewController> next;
        // When set, makeNextStep supplies the screen that replaces the nickname step and receives
        // the same number.
        if (makeNextStep) {
            next = makeNextStep(number);
        } else {
            auto nickname = std::make_shared<SetNicknameViewController>(context_);
            nickname->snvcPhoneNmuString = number;
            next = nickname;
        }
        if (nav)
            nav->pushViewController(next, true);
    } else if (context_.app->getUserDBIsInit() == "NO") {
        if (nav)
            nav->pushViewController(std::make_shared<DownloadContactsViewController>(context_), true);
    } else {
        // Of the three routes, only this one records the signed-in status here, and it does so
        // before the host enters the app.
        context_.app->setUserSigninStatus(std::string(kSigninStatusSignedIn));
        if (auto host = context_.lockHost())
            host->firstEnterApp();
    }
}

void VerifyCodeViewController::JsonForgotPasswordNotice(const Json& notice) {
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    const std::string status = noticeStatusOf(notice);
    // A failure gets tag 0, which didDismissWithButtonIndex ignores, so the user stays here and
    // can try again. Success gets the tag that returns to the root screen.
    showAlert(recoveryText(status), status == "0" ? kVerifyPasswordSentAlertTag : 0,
              localizedString("Yes"));
}

void VerifyCodeViewController::onClickLeftBar() {
    showAlert(localizedString("确定取消并返回?"), kVerifyBackAlertTag, localizedString("Wait"),
              {localizedString("Return")});
}

// The tag decides what didDismissWithButtonIndex does with the answer. The cancel button is index
// 0 and the others count from 1 in the order given, so reordering them changes their effect.
void VerifyCodeViewController::showAlert(const std::string& message, int tag,
                                         const std::string& cancel,
                                         std::vector<std::string> others) {
    auto alert = std::make_shared<ui::AlertView>(
        "", message, std::weak_ptr<ui::AlertViewDelegate>(self()), cancel, std::move(others));
    alert->setTag(tag);
    alert->show();
}

void VerifyCodeViewController::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    auto* nav = navigationController();
    switch (alert.tag()) {
        case kVerifyBackAlertTag:
            if (index == 1 && nav)
                nav->popViewController(true);
            break;
        case kVerifyCreatedAlertTag:
            if (index == 1) {
                vcvcAction_ = "action_register";
                SignIn();
            }
            break;
        case kVerifyRegisteredAlertTag:
            // Index 1 continues the registration and leads to the nickname step; index 2 signs in
            // directly and skips it. Index 0 leaves the user on this screen.
            if (index == 1 || index == 2) {
                vcvcAction_ = index == 1 ? "action_register" : "action_signin";
                SignIn();
            }
            break;
        case kVerifyPasswordSentAlertTag:
            if (nav)
                nav->popToRootViewController(true);
            break;
        // Belongs to the one-key registration, whose alerts report here through
        // oneKeyAlertDelegate.
        case kOneKeyNumberAlertTag:
            oneKey().presentComposer();
            break;
        default:
            break;
    }
}

// ===== One-key registration =====

void VerifyCodeViewController::onClickaKeyBtn() {
    vcvcCodeTextField_->resignFirstResponder();
    gotoAKeyRegisterWithGetMobile();
}

std::weak_ptr<ui::AlertViewDelegate> VerifyCodeViewController::oneKeyAlertDelegate() {
    return std::weak_ptr<ui::AlertViewDelegate>(self());
}

// Sets up what SignIn would, but sends no request itself. The mobile number is kept so that
// signedIn uses it in place of the typed one, and signingIn_ lets JsonSignInNotice accept the
// reply.
void VerifyCodeViewController::oneKeyWillSignIn(const std::string& mobile) {
    oneKeyMobile_ = mobile;
    // The server issued this password: the nickname step follows.
    context_.app->userDefaults().set(kIsServerPasswordKey, "YES");
    context_.app->userDefaults().synchronize();
    vcvcAction_ = "action_register";
    signingIn_ = true;
}

}  // namespace account
