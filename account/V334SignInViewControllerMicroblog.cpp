// Signing in with a microblog account: the platform's authorisation, the
// accounts it lists, and the number bound to the chosen one.
#include "account/V334SignInViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"

namespace account {

using foundation::Json;
using foundation::jsonMemberTextOr;
using foundation::localizedString;

// The pick comes back through the action sheet's didDismissWithButtonIndex, which knows the
// platforms by position alone: index 0 is Sina and index 1 Tencent. Reordering these titles
// without changing that method would sign in with the wrong platform.
void V334SignInViewController::onClickOtherBtn() {
    sivcNumTextField_->resignFirstResponder();
    sivcPwdTextField_->resignFirstResponder();
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", std::weak_ptr<ui::ActionSheetDelegate>(self()), localizedString("No"), "",
        std::vector<std::string>{localizedString("新浪微博登录"), localizedString("腾讯微博登录")});
    sheet->showInView(view());
}

void V334SignInViewController::didDismissWithButtonIndex(ui::ActionSheet&, int index) {
    std::string type;
    std::string record;
    if (index == 0) {
        type = kSharePlatformSina;
        record = kPlatformSinaRecord;
    } else if (index == 1) {
        type = kSharePlatformTencent;
        record = kPlatformTencentRecord;
    } else {
        // The cancel button ends here before signInPlatformType_ is touched, so a platform chosen
        // earlier stays recorded.
        return;
    }
    // Set before the share package is asked, because requestPlatformUSID's reply reads it later to
    // decide which of the two ids goes into the query.
    signInPlatformType_ = type;
    auto share = context_.app->sharePackage();
    if (!share)
        return;
    const auto bound = context_.app->getOauthPlatformInfo();
    // The app's own record and the package's authorisation must both hold to skip the page; if
    // either is missing, the person authorises again.
    if (std::find(bound.begin(), bound.end(), record) != bound.end() &&
        share->isAuthorised(type)) {
        requestPlatformUSID();
        return;
    }
    std::weak_ptr<V334SignInViewController> weak = self();
    share->presentAuthorisation(type, [weak](int code, const std::string& platform) {
        if (auto screen = weak.lock())
            screen->authorisationFinished(code, platform);
    });
}

// Code 200 for one of the two platforms records the authorisation and goes on to the accounts. Of
// the other outcomes, the network error alone is told; the rest, such as the page being left, end
// silently.
void V334SignInViewController::authorisationFinished(int code, const std::string& platform) {
    if (code == 200 && (platform == kSharePlatformSina || platform == kSharePlatformTencent)) {
        context_.app->setOauthPlatformInfo(
            platform == kSharePlatformSina ? kPlatformSinaRecord : kPlatformTencentRecord, true);
        std::weak_ptr<V334SignInViewController> weak = self();
        // Queued so that the accounts are requested after this callback has returned. The weak
        // pointer is locked again when the block runs, since the screen may be gone by then.
        foundation::DispatchQueue::main()->async([weak] {
            if (auto screen = weak.lock())
                screen->requestPlatformUSID();
        });
        return;
    }
    if (code == kShareNetworkErrorCode)
        showPlainAlert(localizedString("Network error, please try again later!"), "OK");
}

// The waiting started here outlives this method: the failing replies below end it, while a good
// reply leaves it up until JsonRequestOtherAccountNotice or signInAsBoundNumber takes it down.
void V334SignInViewController::requestPlatformUSID() {
    auto share = context_.app->sharePackage();
    if (!share)
        return;
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("正在授权..."));
    std::weak_ptr<V334SignInViewController> weak = self();
    share->requestSocialAccounts([weak](const SocialAccountsReply& reply) {
        auto screen = weak.lock();
        if (!screen)
            return;
        auto host = screen->context_.lockHost();
        // Anything that is not an accounts reply ends the waiting without an alert.
        if (!reply.isAccountsReply) {
            if (host)
                host->appWaitingEnd();
            return;
        }
        if (reply.code != 200) {
            if (host)
                host->appWaitingEnd();
            screen->showPlainAlert(localizedString("当前服务器繁忙或网络异常,请稍后再试!"),
                                   localizedString("确定"));
            return;
        }
        if (host)
            host->appWaitingStart(localizedString("正在验证..."));
        const auto usid = [&reply](const char* platform) {
            return foundation::jsonMemberTextOr(
                foundation::jsonMemberObject(reply.accounts, platform), "usid");
        };
        // Both ids are refreshed whichever platform was picked; the type chosen in the sheet then
        // selects one for the query.
        screen->sina_usid_ = usid(kSharePlatformSina);
        screen->qq_usid_ = usid(kSharePlatformTencent);
        Json query = Json::object();
        const std::string& type = screen->signInPlatformType_;
        if (type == kSharePlatformSina || type == kSharePlatformTencent) {
            const std::string& id =
                type == kSharePlatformSina ? screen->sina_usid_ : screen->qq_usid_;
            query["145_opt"] = type == kSharePlatformSina ? "0" : "1";
            // "0000" marks an account without an id. JsonRequestOtherAccountNotice compares
            // against the same text to withhold the binding offer, so the two must change
            // together.
            query["145_account"] = id.empty() ? "0000" : id;
        }
        // Raised before the query goes out, so that its answer finds the flag set however soon it
        // comes.
        screen->queryingBinding_ = true;
        screen->pendingBinding_ = Json{{kBindingAccountKey, jsonMemberTextOr(query, "145_account")},
                                       {kBindingOptKey, jsonMemberTextOr(query, "145_opt")}};
        screen->context_.server->JsonQueryBindingOtherAccount(query);
    });
}

// Lowering the flag on the first notice makes one query accept one answer; a second notice, or one
// meant for another screen, returns at once.
void V334SignInViewController::JsonRequestOtherAccountNotice(const Json& notice) {
    if (!queryingBinding_)
        return;
    queryingBinding_ = false;
    const std::string status = noticeStatusOf(notice);
    // The first bound number; a server may send one number without the list.
    const Json& list = foundation::jsonMember(notice, "json_notice_list");
    const std::string entry =
        foundation::jsonText(list.is_array() ? foundation::jsonElement(list, 0) : list)
            .value_or("");
    const std::string password = foundation::jsonMemberTextOr(notice, "json_notice_pwd");
    // All three are needed: status "0" with an empty number or password falls through to the
    // server-busy alert at the end.
    if (status == "0" && !entry.empty() && !password.empty()) {
        signInAsBoundNumber(entry, password);
        return;
    }
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    // "0" is a bound account: without its number or password the answer is
    // broken, and offering to bind another number would be wrong.
    if (status == "2") {
        // Bound to no number: binding one signs in from now on.
        std::vector<std::string> others;
        // Without a registration screen, or with the "0000" id, the alert has just its cancel
        // button, as there would be nothing to open or to bind.
        if (routes_.makeRegister && jsonMemberTextOr(pendingBinding_, kBindingAccountKey) != "0000")
            others.push_back(localizedString("绑定手机号"));
        auto alert = std::make_shared<ui::AlertView>(
            "", localizedString("该帐号还没有绑定手机号码，绑定后即可用它登录。"),
            std::weak_ptr<ui::AlertViewDelegate>(self()), localizedString("取消"), others);
        alert->setTag(kUnboundAccountAlertTag);
        alert->show();
        return;
    }
    showPlainAlert(localizedString(status == kJsonRequestError
                                       ? "连接失败，请检查你的网络设置。"
                                       : "当前服务器繁忙或网络异常,请稍后再试!"),
                   localizedString("确定"));
}

// Sends the sign-in with the server's password. An entry such as "008613800000001" already starts
// with "00" and goes out unchanged; "13800000001" gets a prefix made from signInCountryCode_.
void V334SignInViewController::signInAsBoundNumber(const std::string& entry,
                                                   const std::string& password) {
    // The server names the number as a user name ("0086..."); a bare number
    // takes the screen's dialling code.
    const std::string userName =
        entry.starts_with("00")
            ? entry
            : MySingletonCountryCode::getPureNumberCountryCode(signInCountryCode_) + entry;
    // The microblog's own steps are over: from here it waits as any sign-in.
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    signInWaitingStart();
    context_.app->userDefaults().set(kUserTimeStampKey, "");
    // Number and flag are in place before the request is sent, because handling its answer depends
    // on them when asking for the token.
    signingInNumber_ = userName;
    boundSignIn_ = true;
    context_.server->JsonSignInV2(Json{{"141_username", userName}, {"141_password", password}});
}


}  // namespace account
