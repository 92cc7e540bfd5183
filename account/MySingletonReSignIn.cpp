#include "account/MySingletonReSignIn.h"

#include <utility>

#include "account/AccountHost.h"
#include "account/MySingletonCountryCode.h"
#include "account/MySingletonGestureLock.h"
#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

constexpr const char* kLastRunDateKey = "Last_Run_Date";
constexpr const char* kOauthPlatformInfoKey = "User_OauthPlatformInfo";
constexpr const char* kECInfoKey = "User_EC_Info";
constexpr const char* kBusinessPhoneOpenKey = "Is_Business_Phone_Open";
constexpr const char* kAccountFirstUsedKey = "Is_Account_First_Used";
constexpr const char* kNotDisturbStatusKey = "User_Not_Disturb_Status";
constexpr const char* kNotDisturbTimeKey = "User_Not_Disturb_Time";
constexpr const char* kPersonalInfoKey = "User_Personal_Info_Dic";
constexpr const char* kBindingIdKey = "Controll_Binding_ID";
constexpr const char* kConfCallFolder = "ConfCall-Document";
constexpr const char* kNotDisturbDefault = "22:00#08:00";

foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

MySingletonReSignIn::Stores withDefaults(MySingletonReSignIn::Stores stores) {
    if (!stores.resetContacts) {
        stores.resetContacts = [] {
            if (auto db = DBAction::existingInstance())
                db->resetDb();
        };
    }
    if (!stores.removeCurrentContacts) {
        stores.removeCurrentContacts = [] {
            if (auto db = DBAction::instance())
                db->removeCurrentDB();
        };
    }
    if (!stores.resetMessages) {
        stores.resetMessages = [] {
            if (auto db = IMDBAction::instance())
                db->resetDb();
        };
    }
    if (!stores.forgetServerSession) {
        stores.forgetServerSession = [] {
            JsonRpcMethods::sharedInstance()->forgetSessionCookies();
        };
    }
    return stores;
}

}  // namespace

MySingletonReSignIn::MySingletonReSignIn(MySingleton& app, MySingletonCountryCode& countryCode,
                                         MySingletonGestureLock& gestureLock, Stores stores,
                                         foundation::NotificationCenter* center)
    : app_(app),
      countryCode_(countryCode),
      gestureLock_(gestureLock),
      stores_(withDefaults(std::move(stores))),
      center_(center) {}

MySingletonReSignIn::~MySingletonReSignIn() = default;

foundation::NotificationCenter& MySingletonReSignIn::center() const {
    return center_ ? *center_ : foundation::NotificationCenter::defaultCenter();
}

void MySingletonReSignIn::later(double delay, std::function<void(MySingletonReSignIn&)> step) {
    foundation::DispatchQueue::main()->asyncAfter(
        seconds(delay), lifetime_.bind(this, [step](MySingletonReSignIn& self) { step(self); }));
}

void MySingletonReSignIn::reSignInForSwitchAccount(const std::optional<std::string>& flag) {
    later(0.3, [](MySingletonReSignIn& self) {
        auto host = self.host();
        if (!host)
            return;
        if (auto* top = host->firstTabTopViewController(); top && top->presentedViewController())
            top->dismissViewController(true);
        host->appWaitingStart(localizedString("Logging off"), true);
    });
    later(0.5, [flag](MySingletonReSignIn& self) {
        self.reSignInStep1(flag);
        self.later(1.0, [](MySingletonReSignIn& self) {
            self.reSignInStep2();
            self.finish(true);
        });
    });
}

void MySingletonReSignIn::reSignInForOtherTerminal() {
    reSignInForSwitchAccount();
    // After sequence A's last step (1.5 s), on the sign-in screen it left.
    later(1.6, [](MySingletonReSignIn& self) {
        auto prompts = self.app_.userPrompts();
        if (!prompts)
            return;
        AlertRequest alert;
        alert.title = localizedString("温馨提示");
        alert.message = localizedString(kSignedInElsewhereMessage);
        alert.cancelButton = localizedString("确定");
        alert.tag = kSignedInElsewhereAlertTag;
        prompts->showAlert(alert, {});
    });
}

void MySingletonReSignIn::changeMobileSwitchAccountByNewMobile(const std::string& mobile,
                                                               const std::string& countryCode) {
    (void)mobile;
    (void)countryCode;
    if (auto host = this->host())
        host->appWaitingStart(localizedString("切换中..."));
    later(3.0, [](MySingletonReSignIn& self) {
        self.reSignInStep1();
        self.later(4.0, [](MySingletonReSignIn& self) {
            self.reSignInStep2();
            self.finish(false);
        });
    });
}

void MySingletonReSignIn::reSignInForXmppPasswordError() {
    if (std::exchange(passwordErrorPending_, true))
        return;
    if (auto host = this->host())
        host->stopAppTimer();
    later(4.0, [](MySingletonReSignIn& self) { self.delayToRSIFXPE(); });
}

void MySingletonReSignIn::delayToRSIFXPE() {
    auto prompts = app_.userPrompts();
    if (!prompts) {
        passwordErrorPending_ = false;
        return;
    }
    AlertRequest alert;
    alert.title = localizedString("Hint");
    alert.message = localizedString("本地Kerul密码验证发生错误，为了您帐号安全，需要您重新登录。");
    alert.cancelButton = localizedString("确定");
    alert.tag = kXmppPasswordErrorAlertTag;
    prompts->showAlert(alert, lifetime_.bind(this, [](MySingletonReSignIn& self, int index) {
        if (index != 0)
            return;
        if (auto host = self.host())
            host->appWaitingStart(localizedString("Logging off"));
        self.later(3.0, [](MySingletonReSignIn& later) { later.reSignInStep1(); });
        self.later(7.0, [](MySingletonReSignIn& later) {
            later.reSignInStep2();
            later.passwordErrorPending_ = false;
            later.finish(false);
        });
    }));
}

void MySingletonReSignIn::finish(bool postChange) {
    if (postChange)
        center().post(kNotifyChangePhoneNum);
    if (auto host = this->host()) {
        host->appWaitingEnd();
        host->firstEnterApp();
    }
}

void MySingletonReSignIn::cancelOauthPlatforms() {
    if (auto share = app_.sharePackage()) {
        for (const char* platform : {kSharePlatformSina, kSharePlatformTencent})
            share->cancelAuthorisation(platform, [](int) {});
    }
}

void MySingletonReSignIn::reSignInStep1(const std::optional<std::string>& flag) {
    auto& defaults = app_.userDefaults();
    auto host = this->host();

    cancelOauthPlatforms();
    startSwitchAccount();
    if (host)
        host->stopAppTimer();
    if (auto engine = app_.messagingEngine())
        engine->disconnectXMPP();
    // The servers act for the account signed in on the connection: the next
    // account's calls must not carry this one's session.
    stores_.forgetServerSession();
    center().post(kDoSipLogoutNotification);
    if (host)
        host->removeTabBarArrow();
    app_.setCleanMsgActionType(std::nullopt);
    app_.removeDocumentPluginFileName(kConfCallFolder);
    defaults.set(kUserEnterSynTimeKey, "0");
    app_.setUserSigninStatus(std::string(kSigninStatusQuit));

    if (flag == kDiscardGesturePattern) {
        if (auto key = gestureLock_.getMobilePrivateKey())
            defaults.set(*key, "");
    }
    gestureLock_.setGestureLockStatus("NO");
    gestureLock_.setGestureLockDisplaymode("Auto");
    if (host)
        host->displayGestureLockWithOperationType(kGestureLockReset);

    GlobalCache::clearCachedObjects(GlobalCache::kEnterAddressSynInfo);
    GlobalCache::writeToLocalForCategory(GlobalCache::kEnterAddressSynInfo);

    // The password must not outlive the sign-in, even when it cannot be
    // written in its encrypted form.
    if (app_.setUserPassword("") != 0)
        defaults.set(kUserPasswordKey, "");
    app_.setIMAccount(std::nullopt);
    app_.setIMPassword(std::nullopt);
    app_.setSipAccount(std::nullopt);
    app_.setSipPassword(std::nullopt);
    countryCode_.setUserCountryCode("");
    app_.setUserMobile("");
    // The role, region and business mode were this account's: the next one
    // starts without them until its own arrive.
    const std::string none;
    app_.setExpertUserRoleIsAdmin(none);
    app_.setUserCityId(none);
    app_.setUserWelfareId(none);
    app_.setUserLoginDate(none);
    app_.setUserProvince(none);
    app_.setIsLeader(none);
    app_.setIsCustomerCity(none);
    app_.setIsAddBusiness(none);
    defaults.remove(kExpertUserPositionKey);

    defaults.set(kUserTimeStampKey, "");
    defaults.set(kCloudSyncSwitchKey, "CloudSync_Yes");
    defaults.set(kLastRunDateKey, "");
    defaults.set(kOauthPlatformInfoKey, Json::array());
    defaults.set(kECInfoKey, Json::object());
    app_.deleteFileFromSandBox(kDeleteLicenseImageAction, std::nullopt);
    defaults.set(kBusinessPhoneOpenKey, "NO");
    defaults.set(kAccountFirstUsedKey, "YES");
    defaults.set(kNotDisturbStatusKey, "NO");
    defaults.set(kNotDisturbTimeKey, kNotDisturbDefault);
    defaults.set(kPersonalInfoKey, Json::object());
    defaults.synchronize();

    stores_.resetContacts();
    GlobalCache::clearCachedObjects(GlobalCache::kAvatar);
    GlobalCache::writeToLocalForCategory(GlobalCache::kAvatarSynInfo);
    delCurrentAccountInfoWhereEnterSynError();
    defaults.remove(kBindingIdKey);
    defaults.synchronize();
}

void MySingletonReSignIn::reSignInStep2() {
    stores_.resetMessages();
    app_.userDefaults().set(kUserNameKey, "");
    app_.userDefaults().synchronize();
    stopSwitchAccount();
}

void MySingletonReSignIn::delCurrentAccountInfoWhereEnterSynError() {
    const std::string last = app_.getLastTime();
    if (last.empty() || last == "0")
        stores_.removeCurrentContacts();
}

}  // namespace account
