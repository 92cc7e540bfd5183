#pragma once
// The user's role and profile values kept by the business server: whether
// the user administers the expert service, city and province, welfare value,
// last login date, leader flag and two permissions of the business module.
// They are fetched after sign-in, kept in memory and under their defaults
// keys, and read back lazily after a restart.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/MySingletonCategory.h"

inline constexpr const char* kExpertUserRoleIsAdminKey = "Expert_User_Role_IsAdmin";
inline constexpr const char* kExpertUserCityIdKey = "Expert_User_CityId";
inline constexpr const char* kExpertUserWelfareIdKey = "Expert_User_WelfareId";
inline constexpr const char* kExpertUserLoginDateKey = "Expert_User_LoginDate";
inline constexpr const char* kExpertUserProvinceKey = "Expert_User_Province";
inline constexpr const char* kExpertUserPositionKey = "Expert_User_Position";
inline constexpr const char* kVoktUserIsLeaderKey = "vokt_user_isLeader";
inline constexpr const char* kVoktUserIsCustomerCityKey = "vokt_user_isCustomerCity";
inline constexpr const char* kVoktUserIsAddBusinessKey = "vokt_user_isAddBusiness";

// Permission functions of the business module.
inline constexpr const char* kCustomerCityFunction = "cc_business_require";
inline constexpr const char* kAddBusinessFunction = "circle";

class MySingletonProfile : public MySingletonCategory<MySingletonProfile> {
  public:
    // Memory, else the defaults (then kept in memory), else the empty text.
    std::string userCityId() { return value(kExpertUserCityIdKey); }
    std::string userWelfareId() { return value(kExpertUserWelfareIdKey); }
    std::string userLoginDate() { return value(kExpertUserLoginDateKey); }
    std::string userProvince() { return value(kExpertUserProvinceKey); }
    std::string isLeader() { return value(kVoktUserIsLeaderKey); }
    std::string isCustomerCity() { return value(kVoktUserIsCustomerCityKey); }
    std::string isAddBusiness() { return value(kVoktUserIsAddBusinessKey); }
    // Nothing is ignored.
    void setUserCityId(const std::optional<std::string>& v) { setValue(kExpertUserCityIdKey, v); }
    void setUserWelfareId(const std::optional<std::string>& v) {
        setValue(kExpertUserWelfareIdKey, v);
    }
    void setUserLoginDate(const std::optional<std::string>& v) {
        setValue(kExpertUserLoginDateKey, v);
    }
    void setUserProvince(const std::optional<std::string>& v) {
        setValue(kExpertUserProvinceKey, v);
    }
    void setIsLeader(const std::optional<std::string>& v) { setValue(kVoktUserIsLeaderKey, v); }
    void setIsCustomerCity(const std::optional<std::string>& v) {
        setValue(kVoktUserIsCustomerCityKey, v);
    }
    void setIsAddBusiness(const std::optional<std::string>& v) {
        setValue(kVoktUserIsAddBusinessKey, v);
    }

    // Nothing when never stored.
    std::optional<std::string> getExpertUserRoleIsAdmin();
    // 1 for nothing (no change), else 0.
    int setExpertUserRoleIsAdmin(const std::optional<std::string>& isAdmin);

    // Fetches the person detail, then both permissions.
    void TDJsonPersonDetailInfo();
    void getIsCustomerCity() { fetchPermission(kCustomerCityFunction); }
    void getIsAddBusiness() { fetchPermission(kAddBusinessFunction); }

  private:
    std::string value(const char* key);
    void setValue(const char* key, const std::optional<std::string>& value);
    void fetchPermission(const char* function);

    std::mutex mutex_;
    std::map<std::string, std::string> values_;  // guarded by mutex_
};
