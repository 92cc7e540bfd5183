#include "app/MySingletonProfile.h"

#include "app/MySingleton.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Json;
using foundation::jsonMemberText;

namespace {

// The "%@" text of a reply flag: absent reads "(null)", as the screens
// compare it with "0" and "1". A flag may come as a number; a member of any
// other type (a list, an object, true) counts as absent.
std::string formatted(const Json& reply, const char* name) {
    return jsonMemberText(reply, name).value_or("(null)");
}

}  // namespace

std::string MySingletonProfile::value(const char* key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end() && !it->second.empty())
        return it->second;
    const std::string stored = self().userDefaults().string(key);
    if (!stored.empty())
        values_[key] = stored;
    return stored;
}

void MySingletonProfile::setValue(const char* key, const std::optional<std::string>& value) {
    if (!value)
        return;
    std::lock_guard lock(mutex_);
    values_[key] = *value;
    self().userDefaults().set(key, *value);
}

std::optional<std::string> MySingletonProfile::getExpertUserRoleIsAdmin() {
    std::lock_guard lock(mutex_);
    auto it = values_.find(kExpertUserRoleIsAdminKey);
    if (it != values_.end() && !it->second.empty())
        return it->second;
    auto stored = self().userDefaults().object(kExpertUserRoleIsAdminKey);
    if (!stored || !stored->is_string())
        return std::nullopt;
    values_[kExpertUserRoleIsAdminKey] = stored->get<std::string>();
    return stored->get<std::string>();
}

int MySingletonProfile::setExpertUserRoleIsAdmin(const std::optional<std::string>& isAdmin) {
    if (!isAdmin)
        return 1;
    setValue(kExpertUserRoleIsAdminKey, isAdmin);
    return 0;
}

void MySingletonProfile::TDJsonPersonDetailInfo() {
    MySingleton& app = self();
    auto server = app.serverClient();
    const std::string mobile = app.getUserMobile();
    if (!server || mobile.empty() || mobile == kNoMobileText)
        return;
    server->TDJsonPersonDetailByPhoneNo(
        mobile, [this, mobile](const Json& reply, const foundation::Status& error) {
            // A reply for an account signed out meanwhile is not this user's.
            if (self().getUserMobile() != mobile)
                return;
            if (!error.isOk()) {
                debugTrace("连接失败，请检查你的网络设置。");
                return;
            }
            if (jsonMemberText(reply, "status") != "0") {
                debugTrace("当前服务器繁忙或网络异常,请稍后再试!");
                return;
            }
            setExpertUserRoleIsAdmin(jsonMemberText(reply, "isAdmin"));
            setUserCityId(jsonMemberText(reply, "city_id"));
            setUserWelfareId(jsonMemberText(reply, "hasGift"));
            setUserLoginDate(jsonMemberText(reply, "current_date"));
            setUserProvince(jsonMemberText(reply, "province"));
            setIsLeader(formatted(reply, "business_review_right"));
            if (auto position = foundation::jsonMemberString(reply, "position"))
                self().userDefaults().set(kExpertUserPositionKey, *position);
            getIsCustomerCity();
            getIsAddBusiness();
        });
}

void MySingletonProfile::fetchPermission(const char* function) {
    auto server = self().serverClient();
    if (!server)
        return;
    const std::string name = function;
    const std::string mobile = self().getUserMobile();
    server->getCanChooseQuestionType(
        Json{{"function_name", name}},
        [this, name, mobile](const Json& reply, const foundation::Status& error) {
            if (self().getUserMobile() != mobile)
                return;
            std::optional<std::string> message;
            const auto status = jsonMemberText(reply, "status");
            if (!error.isOk()) {
                message = "服务器或网络异常。请检查网络设置，或联系系统管理人员。";
            } else if (!status) {
                message = "服务失败，服务器异常。请稍后再试，或联系系统管理人员。";
            } else if (*status == "0") {
                const std::string authority = formatted(reply, "authority");
                if (name == kCustomerCityFunction)
                    setIsCustomerCity(authority);
                else
                    setIsAddBusiness(authority);
            } else if (*status == "1") {
                // The server's own words are shown only when they are a text.
                message = foundation::jsonMemberString(reply, "desc")
                              .value_or("服务器或网络异常。请稍后再试，或联系系统管理人员。");
            }
            if (!message)
                return;
            if (auto prompts = self().userPrompts())
                prompts->showAlert({"温馨提示", *message, "确定", {}, 0}, nullptr);
        });
}
