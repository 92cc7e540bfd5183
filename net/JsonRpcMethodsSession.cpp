// Calls of the contacts plug-in about the session and devices: the welcome
// background, the session refresh, the password change, the registration
// status of numbers, the server list and the expression-pack address.

#include <set>

#include "app/MySingleton.h"
#include "app/neighbours/SignIn.h"
#include "net/JsonRpcMethods.h"
#include "net/JsonRpcMethodsInternal.h"
#include "net/NetError.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Json;
using foundation::Status;
using net::detail::copyInput;

namespace {

constexpr std::string_view kRemoveWaitingView = "Remove_Waiting_View";
constexpr std::string_view kSessionTimeOut = "sessionIDTimeOut";
// Session ids are short tokens; a longer text is no session of the server's.
constexpr std::size_t kMaxSessionIdBytes = 256;
// A server is a host or an address; a longer text is none.
constexpr std::size_t kMaxServerBytes = 1024;

std::optional<std::string> defaultsText(MySingleton& app, std::string_view key) {
    auto value = app.userDefaults().object(key);
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

// The messaging account and password a password change hands out: kept only
// when both are usable (an account the messaging server could have, a
// password that decodes), so a reply without them, with them swapped, cut
// or overlong never replaces the credential that signs in now.
constexpr std::size_t kMaxIMAccountBytes = 256;
constexpr std::size_t kMaxIMPasswordBytes = 1024;

bool isUsableIMAccount(const std::optional<std::string>& account) {
    if (!account || account->empty() || account->size() > kMaxIMAccountBytes)
        return false;
    for (const unsigned char c : *account) {
        // What an XMPP account name cannot hold.
        if (c <= 0x20 || c == 0x7f ||
            std::string_view("\"&'/:<>@").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

bool isUsableIMPassword(MySingleton& app, const std::optional<std::string>& sealed) {
    if (!sealed || sealed->empty() || sealed->size() > kMaxIMPasswordBytes)
        return false;
    const auto password = app.AESBase64DecryptStr(*sealed, kIMPasswordKeyText);
    return password && !password->empty() && password->find('\0') == std::string::npos;
}

bool hasUserMobile(MySingleton& app) {
    const std::string mobile = app.getUserMobile();
    return !mobile.empty() && mobile != kNoMobileText;
}

}  // namespace

void JsonRpcMethods::JsonContactBG() {
    Json body = envelope("m1_contact_bg");
    body["device_type"] = app_.getCurrentMachineType();
    body["mobile"] = app_.getUserMobile();
    callMethod(addresses().contactsPlugin(), "m1_contact_bg", body,
               [self = shared_from_this()](const std::string&, int, const Json& result,
                                           const Status& error) {
                   if (!error.isOk()) {
                       self->post(kWelcomeBGNotice, Json::array({kJsonNetWorkError}));
                       return;
                   }
                   auto url = foundation::jsonMemberText(result, "url");
                   if (!url)
                       return;
                   const std::string onOff = foundation::jsonMemberTextOr(result, "switch");
                   if (onOff == "0" || onOff == "1") {
                       self->app_.userDefaults().set(kIsShowRecentViewKey,
                                                     onOff == "0" ? "YES" : "NO");
                       self->app_.userDefaults().synchronize();
                   }
                   self->post(kWelcomeBGNotice, Json::array({*url}));
               });
}

void JsonRpcMethods::JsonGetNewSessionID(const std::string& notificationName) {
    Json body = envelope("m1_contact_login");
    net::detail::setIfPresent(body, "username", defaultsText(app_, kUserNameKey));
    net::detail::setIfPresent(body, "password", app_.getUserPassword());
    net::detail::setIfPresent(body, "timestamp", defaultsText(app_, kUserTimeStampKey));
    callMethod(addresses().contactsPlugin(), "m1_contact_login", body,
               [self = shared_from_this(), notificationName](
                   const std::string&, int, const Json& result, const Status& error) {
                   Json outcome = Json::array();
                   const auto status =
                       error.isOk() ? foundation::jsonMemberText(result, "status") : std::nullopt;
                   if (!error.isOk()) {
                       outcome.push_back(kRemoveWaitingView);
                   } else if (status == "0") {
                       // A renewal that hands out no session renews nothing:
                       // the old id stays and the caller hears no success.
                       if (auto session = foundation::jsonMemberString(result, "sessionId");
                           session && !session->empty() && session->size() <= kMaxSessionIdBytes) {
                           self->app_.setUserSessionId(*session);
                           outcome.push_back("1");
                       }
                   } else if (status == "1") {
                       outcome.push_back(kRemoveWaitingView);
                       self->app_.setUserSigninStatus(std::string(kSessionTimeOut));
                       if (self->options_.firstEnterApp)
                           self->options_.firstEnterApp();
                   }
                   self->post(notificationName, std::move(outcome));
               });
}

void JsonRpcMethods::JsonContactUpdatePwd(const std::vector<std::string>& passwords) {
    const std::string oldPassword = passwords.size() > 0 ? passwords[0] : std::string();
    const std::string newPassword = passwords.size() > 1 ? passwords[1] : std::string();
    Json body = envelope("m1_contact_updatePwd", "2.0");
    net::detail::setIfPresent(body, "username", defaultsText(app_, kUserNameKey));
    body["password"] = oldPassword;
    body["new_password"] = newPassword;
    body["sessionId"] = app_.getUserSessionId();
    body["appid"] = app_.getCurrentAppID();
    callMethod(addresses().contactsPlugin(), "m1_contact_updatePwd", body,
               [self = shared_from_this(), newPassword](const std::string&, int, const Json& result,
                                                        const Status& error) {
                   auto status = error.isOk() ? foundation::jsonMemberText(result, "status") : std::nullopt;
                   std::string outcome = status ? *status : std::string(kJsonNetWorkError);
                   if (status == "0") {
                       MySingleton& app = self->app_;
                       app.setUserPassword(newPassword);
                       const auto account = foundation::jsonMemberText(result, "im_username");
                       const auto password = foundation::jsonMemberText(result, "im_pwd");
                       if (isUsableIMAccount(account) && isUsableIMPassword(app, password)) {
                           app.setIMAccount(account);
                           app.setIMPassword(password);
                       }
                       app.setSipAccount(foundation::jsonMemberText(result, "sip_username"));
                       app.setSipPassword(foundation::jsonMemberText(result, "sip_pwd"));
                   }
                   self->post(kJsonContactUpdatePwdNotice, Json::array({outcome, newPassword}));
               });
}

void JsonRpcMethods::JsonContactIsOnlineASynArray(const std::vector<std::string>& mobiles) {
    if (mobiles.empty())
        return;
    auto signIn = app_.signIn();
    std::set<std::string> forms;
    for (const auto& mobile : mobiles) {
        if (signIn) {
            for (auto& form : signIn->dealWithRegStatusCountryCodeForArray({mobile}))
                forms.insert(std::move(form));
        } else {
            forms.insert(mobile);
        }
    }
    Json body = envelope("m1_contact_imregstatus");
    body["username"] = app_.getUserMobile();
    body["sessionId"] = app_.getUserSessionId();
    body["userlist"] = Json(std::vector<std::string>(forms.begin(), forms.end()));
    callMethod(addresses().contactsPlugin(), "m1_contact_imregstatus", body,
               [self = shared_from_this()](const std::string&, int, const Json& result,
                                           const Status& error) {
                   if (!error.isOk() || foundation::jsonMemberText(result, "status") != "0")
                       return;
                   auto list = result.find("userlist");
                   if (list == result.end() || !list->is_array() || list->empty())
                       return;
                   std::vector<std::string> numbers;
                   for (const auto& item : *list) {
                       if (item.is_string())
                           numbers.push_back(item.get<std::string>());
                   }
                   if (auto signIn = self->app_.signIn())
                       signIn->updateRegistStatusForArray(numbers, "0");
                   self->post(kGotoJsonSmsMemberIsVesko, *list);
               });
}

std::optional<std::vector<std::string>> JsonRpcMethods::JsonContactIsOnlineSynDic(
    const Json& request) {
    if (auto signIn = app_.signIn(); signIn && signIn->getSwitchAccountStatus())
        return std::nullopt;
    const std::string flag = foundation::jsonMemberTextOr(request, "flag");
    if (flag != "0" && flag != "1")
        return std::nullopt;
    if (!request.is_object() || !request.contains("OnlineArray") ||
        !request["OnlineArray"].is_array() || !hasUserMobile(app_)) {
        return std::nullopt;
    }
    Json body = envelope("m1_contact_imregstatus");
    body["username"] = app_.getUserMobile();
    body["sessionId"] = app_.getUserSessionId();
    body["userlist"] = request["OnlineArray"];

    std::optional<std::vector<std::string>> answer;
    callMethodSync(addresses().contactsPlugin(), "m1_contact_imregstatus", body,
                   [&answer](const std::string&, int, const Json& result, const Status& error) {
                       if (!error.isOk() || !result.is_object())
                           return;
                       auto list = result.find("userlist");
                       if (list == result.end() || !list->is_array())
                           return;
                       std::vector<std::string> numbers;
                       for (const auto& item : *list) {
                           if (item.is_string())
                               numbers.push_back(item.get<std::string>());
                       }
                       answer = std::move(numbers);
                   });
    return answer;
}

void JsonRpcMethods::reqContactServerCallBack(Callback callback) {
    Json body = envelope("m1_contact_server_query");
    body["username"] = app_.getUserMobile();
    callMethod(
        addresses().contactsPlugin(), "m1_contact_server_query", body,
        [self = shared_from_this(), callback = std::move(callback)](
            const std::string&, int, const Json& result, const Status& error) {
            auto answer = [&](const Json& reply, const Status& status) {
                if (callback)
                    callback(reply, status);
            };
            if (!error.isOk()) {
                answer(nullptr, error);
                return;
            }
            auto list = result.is_object() ? result.find("serverlist") : result.end();
            if (!result.is_object() || list == result.end() || !list->is_array() || list->empty()) {
                answer(nullptr, net::clientError("the server list is empty"));
                return;
            }
            // A list without its servers is not kept: the one before stays.
            for (auto key : {"contact_server", "im_server", "sip_server"}) {
                const std::string server = foundation::jsonMemberString(list->front(), key).value_or("");
                if (server.empty() || server.size() > kMaxServerBytes) {
                    answer(nullptr, net::clientError(std::string("the server list has no ") + key));
                    return;
                }
            }
            self->app_.userDefaults().set(kUserServerListKey, *list);
            self->app_.userDefaults().synchronize();
            answer(result, Status::ok());
        });
}

void JsonRpcMethods::JsonContactServerQueryCallBack(Callback callback) {
    queryServerList(std::move(callback), 0, 0);
}

// Asks until the list arrives, but no longer than the options allow: a
// missing mobile is waited for in 5 s steps, failures are retried after 2 s,
// 4 s, 8 s... and the last failure reaches the caller.
void JsonRpcMethods::queryServerList(Callback callback, int failures, int waitsForMobile) {
    auto main = foundation::DispatchQueue::main();
    if (!hasUserMobile(app_)) {
        if (waitsForMobile >= options_.serverQueryNoMobileAttempts) {
            if (callback)
                callback(nullptr, net::clientError("no user mobile for the server list"));
            return;
        }
        main->asyncAfter(std::chrono::seconds(5),
                         [weak = weak_from_this(), callback, failures, waitsForMobile] {
                             if (auto self = weak.lock())
                                 self->queryServerList(callback, failures, waitsForMobile + 1);
                         });
        return;
    }
    reqContactServerCallBack([self = shared_from_this(), callback, failures, waitsForMobile](
                                 const Json& reply, const Status& error) {
        if (error.isOk()) {
            if (callback)
                callback(reply, Status::ok());
            return;
        }
        const int failed = failures + 1;
        if (failed >= self->options_.serverQueryAttempts) {
            if (callback)
                callback(nullptr, error);
            return;
        }
        const auto pause = self->options_.serverQueryFirstBackoff * (1 << std::min(failed - 1, 10));
        foundation::DispatchQueue::main()->asyncAfter(
            pause, [weak = std::weak_ptr<JsonRpcMethods>(self), callback, failed, waitsForMobile] {
                if (auto again = weak.lock())
                    again->queryServerList(callback, failed, waitsForMobile);
            });
    });
}

void JsonRpcMethods::JsonDownloadExprfile(const Json& input) {
    Json body = envelope("get_expression_url");
    copyInput(body, input, "527_mobile", "mobile");
    callMethodWithHeaders(
        "get_expression_url", {{"Content-Type", "text/html"}}, MySingleton::JSONString(body),
        addresses().getJsonUrlByType("get_expression_url", "9102"),
        [self = shared_from_this(), input](const std::string&, int, const Json& result,
                                           const Status& error) {
            Json notice = Json::object();
            auto url = error.isOk() ? foundation::jsonMemberText(result, "url") : std::nullopt;
            if (!url) {
                notice["status"] = "1";
            } else {
                notice["notice_status"] = result.contains("status") ? result["status"] : Json();
                notice["notice_url"] = *url;
                copyInput(notice, input, "527_ID", "notice_ID");
                copyInput(notice, input, "527_action", "notice_action");
                copyInput(notice, input, "527_name", "notice_name");
            }
            self->post(kJsonDownloadExprfileNotice, std::move(notice));
        });
}
