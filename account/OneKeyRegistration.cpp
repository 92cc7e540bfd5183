#include "account/OneKeyRegistration.h"

#include <chrono>

#include "account/AccountKeys.h"
#include "account/AccountServer.h"
#include "account/AccountServices.h"
#include "account/MySingletonCountryCode.h"
#include "account/PhoneNumberStep.h"
#include "account/V334RegisterViewController.h"
#include "app/MySingleton.h"
#include "app/MySingletonSettings.h"
#include "net/JsonRpcMethods.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

// A text member of a reply, or nothing when missing or not a text.
std::optional<std::string> textMember(const Json& reply, const char* key) {
    return foundation::jsonMemberString(reply, key);
}

// "操作失败!ErrorCode:<status>"; a missing status reads as the phone prints nil.
std::string failureWithStatus(const std::optional<std::string>& status) {
    // Longer than any status the server sends: a broken reply, not a code to show.
    if (status && status->size() > net::kMaxStatusBytes)
        return localizedString(std::string(net::kServerBusyText));
    return fillFormat(localizedString("%@ErrorCode:%@"),
                      {localizedString("操作失败!"), status.value_or("(null)")});
}

std::string failureWithCode(const char* code) {
    return fillFormat(localizedString(std::string("%@ErrorCode:") + code),
                      {localizedString("操作失败!")});
}

// The network text only when no answer came; an answer no one can read is
// the server's fault and says so. Nothing for a reply object.
std::optional<std::string> unusableReplyText(const Json& reply, const foundation::Status& error) {
    if (!error.isOk())
        return localizedString(std::string(net::isNetworkFailure(error) ? net::kNetworkFailureText
                                                                        : net::kServerBusyText));
    if (!reply.is_object())
        return localizedString(std::string(net::kServerBusyText));
    return std::nullopt;
}

void showFailure(const std::string& message) {
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                    localizedString("确定"))
        ->show();
}

}  // namespace

// ===== The hosts' share =====

OneKeyRegistrationHost::OneKeyRegistrationHost(const AccountContext& context)
    : hostContext_(context.resolved()) {}

OneKeyRegistration& OneKeyRegistrationHost::oneKey() {
    if (!oneKey_)
        oneKey_ = std::make_shared<OneKeyRegistration>(
            hostContext_, std::weak_ptr<OneKeyRegistrationHost>(oneKeyHost()));
    return *oneKey_;
}

void OneKeyRegistrationHost::gotoAKeyRegisterWithGetMobile() {
    oneKey().gotoAKeyRegisterWithGetMobile();
}

void OneKeyRegistrationHost::gotoAKeyRegisterWithGetInfo() {
    oneKey().gotoAKeyRegisterWithGetInfo();
}

void OneKeyRegistrationHost::messageComposeViewController(MessageComposeResult result) {
    oneKey().messageComposeViewController(result);
}

std::string OneKeyRegistrationHost::AKeyMobile() const {
    return oneKey_ ? oneKey_->AKeyMobile() : std::string();
}

std::int64_t OneKeyRegistrationHost::AKeyNum() const {
    return oneKey_ ? oneKey_->AKeyNum() : 0;
}

std::string registrationSignInFailureText(const std::string& status) {
    if (status == kJsonRequestError)
        return localizedString("连接失败，请检查你的网络设置。");
    if (status == "1" || status == kJsonReplyError)
        return localizedString("当前服务器繁忙或网络异常,请稍后再试!");
    if (status == "2")
        // The account the server just made is unknown to its sign-in: say so
        // rather than leave the user waiting on nothing.
        return fillFormat(localizedString("%@ErrorCode:2"), {localizedString("操作失败!")});
    if (status == "3")
        return localizedString("密码错误!");
    return localizedString("操作失败!");
}

void OneKeyRegistrationHost::answerRegistrationSignIn(const Json& notice,
                                                      const std::string& displayCode,
                                                      std::function<void()> signedIn) {
    const std::string status = noticeStatusOf(notice);
    if (status != "0") {
        if (auto host = hostContext_.lockHost())
            host->appWaitingEnd();
        showPlainAccountAlert(registrationSignInFailureText(status), localizedString("Yes"));
        return;
    }
    hostContext_.services->countryCode().setUserCountryCode(
        MySingletonCountryCode::getPureNumberCountryCode(displayCode));
    // The token goes with the number the business calls carry. Without it
    // is no reason to stop here: the account exists and is signed in, and
    // the calls that can renew a token will ask again.
    std::weak_ptr<OneKeyRegistrationHost> weak = oneKeyHost();
    hostContext_.server->TDJsonGetTokenByUserId(
        hostContext_.app->getUserMobile(),
        [weak, signedIn = std::move(signedIn)](const std::optional<std::string>&,
                                               const foundation::Status&) {
            auto screen = weak.lock();
            if (!screen)
                return;
            if (auto host = screen->hostContext_.lockHost())
                host->appWaitingEnd();
            if (signedIn)
                signedIn();
        });
}

// ===== The procedure =====

OneKeyRegistration::OneKeyRegistration(AccountContext context,
                                       std::weak_ptr<OneKeyRegistrationHost> host)
    : context_(context.resolved()), host_(std::move(host)) {}

std::optional<std::string> OneKeyRegistration::userNameFromReply(const Json& reply) {
    auto mobile = textMember(reply, "mobile");
    if (!mobile || mobile->empty())
        return std::nullopt;
    if (mobile->starts_with("00"))
        return *mobile;
    // Without the country code the name would be a bare national number
    // that names nobody.
    auto cc = textMember(reply, "cc");
    if (!cc || cc->empty())
        return std::nullopt;
    return *cc + *mobile;
}

// ===== Step 1: the number to text =====

void OneKeyRegistration::gotoAKeyRegisterWithGetMobile() {
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("请稍候..."));
    auto self = shared_from_this();
    context_.server->JsonAKeyRegisterForGetMobileAndCallBack(
        [self](const Json& reply, const foundation::Status& error) {
            self->stepOneAnswered(reply, error);
        });
}

void OneKeyRegistration::stepOneAnswered(const Json& reply, const foundation::Status& error) {
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    if (auto text = unusableReplyText(reply, error)) {
        showFailure(*text);
        return;
    }
    const auto status = textMember(reply, "status");
    if (status != "0") {
        showFailure(failureWithStatus(status));
        return;
    }
    auto mobile = textMember(reply, "mobile");
    if (!mobile || mobile->empty()) {
        showFailure(failureWithCode("1010"));
        return;
    }
    AKeyMobile_ = *mobile;
    std::weak_ptr<ui::AlertViewDelegate> delegate;
    if (auto host = host_.lock())
        delegate = host->oneKeyAlertDelegate();
    auto alert = std::make_shared<ui::AlertView>(
        "", localizedString("为保证注册成功，请不要修改短信内容。"), delegate, std::string(),
        std::vector<std::string>{localizedString("OK")});
    alert->setTag(kOneKeyNumberAlertTag);
    alert->show();
}

// ===== The text message =====

void OneKeyRegistration::presentComposer() {
    // A device that cannot send a text would leave the user waiting for a
    // registration that never comes: say so instead.
    auto composer = context_.app->messageComposer();
    if (!composer || composer->availability() != kMessageComposerCanSend) {
        showFailure(localizedString("该设备没有短信功能!"));
        return;
    }
    MessageComposition composition;
    composition.recipients = {AKeyMobile_};
    composition.body = context_.app->getDeviceOpenUDID();
    auto self = shared_from_this();
    composer->present(std::move(composition),
                      [self](MessageComposeResult result, const MessageComposition&) {
                          self->messageComposeViewController(result);
                      });
}

void OneKeyRegistration::messageComposeViewController(MessageComposeResult result) {
    // The composer dismisses itself; a cancelled or failed text ends here quietly.
    if (result != MessageComposeResult::Sent)
        return;
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("请稍候..."));
    AKeyNum_ = 0;
    scheduleQuery(kFirstQueryDelaySeconds);
}

void OneKeyRegistration::scheduleQuery(int seconds) {
    auto self = shared_from_this();
    auto host = host_.lock();
    foundation::Timer::scheduled(std::chrono::seconds(seconds), false,
                                 [self, host](foundation::Timer&) {
                                     (void)host;  // the screen lives until its step ran
                                     self->gotoAKeyRegisterWithGetInfo();
                                 });
}

// ===== Step 2: the new account =====

void OneKeyRegistration::gotoAKeyRegisterWithGetInfo() {
    auto self = shared_from_this();
    context_.server->JsonAKeyRegisterForGetInfoAndCallBack(
        [self](const Json& reply, const foundation::Status& error) {
            self->stepTwoAnswered(reply, error);
        });
}

void OneKeyRegistration::stepTwoAnswered(const Json& reply, const foundation::Status& error) {
    if (auto text = unusableReplyText(reply, error)) {
        fail(*text);
        return;
    }
    const auto status = textMember(reply, "status");
    if (status == "1") {
        if (++AKeyNum_ < kMaxQueries)
            scheduleQuery(kQueryIntervalSeconds);
        else
            fail(failureWithCode("006"));
        return;
    }
    if (status != "0") {
        fail(failureWithStatus(status));
        return;
    }
    // An account reply the app cannot sign in with is reported, never
    // turned into a null user name or an empty password.
    auto userName = userNameFromReply(reply);
    auto password = textMember(reply, "password");
    if (!userName || !password || password->empty()) {
        fail(failureWithCode("1011"));
        return;
    }
    context_.app->userDefaults().set(kUserTimeStampKey, "");
    if (auto host = host_.lock())
        host->oneKeyWillSignIn(textMember(reply, "mobile").value_or(""));
    // The waiting view stays up; the host's sign-in handler closes it.
    context_.server->JsonSignInV2(Json{{"141_username", *userName}, {"141_password", *password}});
}

void OneKeyRegistration::fail(const std::string& message) {
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    showFailure(message);
}

}  // namespace account
