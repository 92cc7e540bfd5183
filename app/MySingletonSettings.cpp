#include "app/MySingletonSettings.h"

#include <algorithm>
#include <filesystem>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Json;

std::optional<std::string> MySingletonSettings::storedText(std::string_view key) {
    auto value = self().userDefaults().object(key);
    return value ? foundation::jsonText(*value) : std::nullopt;
}

void MySingletonSettings::synchronize() {
    self().userDefaults().synchronize();
}

std::string MySingletonSettings::getUserMobile() {
    std::lock_guard lock(mutex_);
    if (KRUserMobile_.empty()) {
        auto stored = storedText(kUserMobileKey);
        KRUserMobile_ = stored ? *stored : std::string(kNoMobileText);
    }
    return KRUserMobile_;
}

void MySingletonSettings::setUserMobile(const std::string& mobile) {
    {
        std::lock_guard lock(mutex_);
        KRUserMobile_ = mobile;
    }
    self().userDefaults().set(kUserMobileKey, mobile);
    synchronize();
}

std::optional<std::string> MySingletonSettings::getUserPassword() {
    auto stored = storedText(kUserPasswordKey);
    if (!stored)
        return std::nullopt;
    return self().passwdDecryptUseDES(*stored, kLoginPasswordKeyText);
}

int MySingletonSettings::setUserPassword(std::string_view password) {
    auto encrypted = self().passwdDESEncryptStr(password, kLoginPasswordKeyText);
    if (!encrypted)
        return 1;
    self().userDefaults().set(kUserPasswordKey, *encrypted);
    synchronize();
    return 0;
}

namespace {

int storeOrRemove(foundation::UserDefaults& defaults, std::string_view key,
                  const std::optional<std::string>& value) {
    if (value) {
        defaults.set(key, *value);
    } else {
        defaults.remove(key);
    }
    return 0;
}

}  // namespace

std::string MySingletonSettings::getIMAccount() {
    auto stored = storedText(kUserIMAccountKey);
    return stored && !stored->empty() ? *stored : getUserMobile();
}

int MySingletonSettings::setIMAccount(const std::optional<std::string>& account) {
    return storeOrRemove(self().userDefaults(), kUserIMAccountKey, account);
}

std::optional<std::string> MySingletonSettings::getIMPassword() {
    auto stored = storedText(kUserIMPasswordKey);
    if (stored && !stored->empty())
        return self().AESBase64DecryptStr(*stored, kIMPasswordKeyText);
    return getUserPassword();
}

int MySingletonSettings::setIMPassword(const std::optional<std::string>& password) {
    return storeOrRemove(self().userDefaults(), kUserIMPasswordKey, password);
}

std::string MySingletonSettings::getSipAccount() {
    auto stored = storedText(kUserSipAccountKey);
    return stored && !stored->empty() ? *stored : getUserMobile();
}

int MySingletonSettings::setSipAccount(const std::optional<std::string>& account) {
    return storeOrRemove(self().userDefaults(), kUserSipAccountKey, account);
}

std::optional<std::string> MySingletonSettings::getSipPassword() {
    auto stored = storedText(kUserSipPasswordKey);
    if (stored && !stored->empty())
        return self().AESBase64DecryptStr(*stored, kIMPasswordKeyText);
    return getUserPassword();
}

int MySingletonSettings::setSipPassword(const std::optional<std::string>& password) {
    return storeOrRemove(self().userDefaults(), kUserSipPasswordKey, password);
}

std::string MySingletonSettings::getUserSessionId() {
    std::lock_guard lock(mutex_);
    if (KRUserSessionId_.empty()) {
        auto stored = storedText(kUserSessionIdKey);
        KRUserSessionId_ = stored ? *stored : std::string(kNoSessionIdText);
    }
    return KRUserSessionId_;
}

void MySingletonSettings::setUserSessionId(const std::string& sessionId) {
    {
        std::lock_guard lock(mutex_);
        KRUserSessionId_ = sessionId;
    }
    self().userDefaults().set(kUserSessionIdKey, sessionId);
    synchronize();
}

std::string MySingletonSettings::getUserBinding() {
    auto stored = storedText(kUserBindingKey);
    return stored ? *stored : "0";
}

void MySingletonSettings::setUserBinding() {
    self().userDefaults().set(kUserBindingKey, "1");
    synchronize();
}

std::string MySingletonSettings::getCustomInfoVersion() {
    auto stored = storedText(kUserCustomInfoVersionKey);
    return stored && !stored->empty() ? *stored : "0";
}

void MySingletonSettings::setCustomInfoVersion(const std::string& version) {
    self().userDefaults().set(kUserCustomInfoVersionKey, version);
    synchronize();
}

std::string MySingletonSettings::getSMSInviteTemplate() {
    return storedText(kUserSMSInviteTemplateKey).value_or("");
}

void MySingletonSettings::setSMSInviteTemplate(const std::string& text) {
    self().userDefaults().set(kUserSMSInviteTemplateKey, text);
    synchronize();
}

std::string MySingletonSettings::getMessageStatusTime() {
    return storedText(kUserQueryMessageStatusTimeKey).value_or("");
}

void MySingletonSettings::setMessageStatusTime(const std::string& time) {
    self().userDefaults().set(kUserQueryMessageStatusTimeKey, time);
    synchronize();
}

void MySingletonSettings::setCurrentDbVersion(const std::string& version) {
    self().userDefaults().set(kDBCurrentAppVersionKey, version);
    synchronize();
}

bool MySingletonSettings::getCloudSyncSwitchStatus() {
    auto stored = storedText(kCloudSyncSwitchKey);
    if (!stored) {
        self().userDefaults().set(kCloudSyncSwitchKey, "CloudSync_Yes");
        synchronize();
        return true;
    }
    return *stored != "CloudSync_No";
}

void MySingletonSettings::setCloudSyncSwitch(bool on) {
    self().userDefaults().set(kCloudSyncSwitchKey, on ? "CloudSync_Yes" : "CloudSync_No");
    synchronize();
}

void MySingletonSettings::loadVeskoUsersLocked() {
    if (!KRVeskoUserArray_.empty())
        return;
    for (const Json& item : self().userDefaults().array(kVeskoUserArrayKey)) {
        if (item.is_string())
            KRVeskoUserArray_.push_back(item.get<std::string>());
    }
}

std::vector<std::string> MySingletonSettings::getVeskoUserArray() {
    std::lock_guard lock(mutex_);
    loadVeskoUsersLocked();
    return KRVeskoUserArray_;
}

void MySingletonSettings::setVeskoUserArrayForArray(const std::vector<std::string>& mobiles) {
    if (mobiles.empty())
        return;
    std::lock_guard lock(mutex_);
    loadVeskoUsersLocked();
    std::vector<std::string>& known = KRVeskoUserArray_;
    for (const std::string& mobile : mobiles) {
        if (std::find(known.begin(), known.end(), mobile) != known.end())
            continue;
        known.push_back(mobile);
        GlobalCache::cacheObject(std::string("YES"), mobile, GlobalCache::kVeskoUser);
    }
    self().userDefaults().set(kVeskoUserArrayKey, Json(known));
    synchronize();
}

std::optional<Json> MySingletonSettings::currentUserRecord() {
    auto userName = storedText(kUserNameKey);
    if (!userName)
        return std::nullopt;
    for (const Json& record : self().userDefaults().array(kUserDBArrayKey)) {
        if (!record.is_object())
            continue;
        auto name = record.find(kUserRecordNameField);
        if (name != record.end() && name->is_string() && name->get<std::string>() == *userName) {
            return record;
        }
    }
    return std::nullopt;
}

void MySingletonSettings::updateCurrentUserRecord(std::string_view field,
                                                  const std::optional<std::string>& value) {
    // One writer at a time, so two updates of the list cannot lose each other.
    std::lock_guard lock(mutex_);
    auto userName = storedText(kUserNameKey);
    Json records = self().userDefaults().array(kUserDBArrayKey);
    for (Json& record : records) {
        if (!record.is_object() || !userName)
            continue;
        auto name = record.find(kUserRecordNameField);
        if (name == record.end() || !name->is_string() || name->get<std::string>() != *userName) {
            continue;
        }
        if (value) {
            record[std::string(field)] = *value;
        } else {
            record.erase(std::string(field));
        }
        break;
    }
    self().userDefaults().set(kUserDBArrayKey, std::move(records));
    synchronize();
}

void MySingletonSettings::setUserSigninStatus(const std::string& status) {
    updateCurrentUserRecord(kUserRecordSigninStatusField, status);
}

std::optional<std::string> MySingletonSettings::getUserSigninStatus() {
    auto record = currentUserRecord();
    if (!record)
        return "NO";
    auto status = record->find(kUserRecordSigninStatusField);
    if (status == record->end() || !status->is_string())
        return std::nullopt;
    return status->get<std::string>();
}

void MySingletonSettings::setLastTime(const std::optional<std::string>& time) {
    updateCurrentUserRecord(kUserRecordLastTimeField, time);
}

std::string MySingletonSettings::getLastTime() {
    auto record = currentUserRecord();
    if (!record)
        return "0";
    auto time = record->find(kUserRecordLastTimeField);
    if (time == record->end() || !time->is_string())
        return "0";
    std::string text = time->get<std::string>();
    if (text.size() == 14 && text.substr(12) > "59") {
        text.replace(12, 2, "59");
        setLastTime(text);
    }
    return text;
}

void MySingletonSettings::setUserDBIsInit() {
    self().userDefaults().set(kUserDBIsInitKey, "YES");
    synchronize();
}

std::string MySingletonSettings::getUserDBIsInit() {
    const bool hasRecord = currentUserRecord().has_value();
    // The user name comes from the server: only a plain file name names a
    // database here, anything else names none (and is never deleted).
    std::optional<std::filesystem::path> dbFile;
    if (auto userName = storedText(kUserNameKey)) {
        auto joined =
            foundation::safeJoin(self().getIphoneLocationDocumentPath(), *userName + ".db");
        if (joined.isOk())
            dbFile = *joined;
    }
    const bool hasFile = dbFile && foundation::files::exists(*dbFile);
    if (!hasRecord && hasFile)
        foundation::files::remove(*dbFile);
    const bool initialised = hasRecord && hasFile;
    self().userDefaults().set(kUserDBIsInitKey, initialised ? "YES" : "NO");
    synchronize();
    return initialised ? "YES" : "NO";
}

void MySingletonSettings::loadLastReadDatesOnce() {
    std::call_once(lastReadLoaded_, [] {
        GlobalCache::cacheObjectFromLocalToCategory(GlobalCache::kAccountLastReadMsg);
    });
}

void MySingletonSettings::setLastReadMsgDate(std::string_view date,
                                             std::string_view conversationKey) {
    if (date.empty() || conversationKey.empty())
        return;
    loadLastReadDatesOnce();
    // Every open and close of a conversation says its date again: the file
    // (rewritten whole and synced) is written only when a date moved.
    bool moved = false;
    GlobalCache::updateObject(getUserMobile(), GlobalCache::kAccountLastReadMsg,
                              [&](std::any& object) {
                                  Json dates = GlobalCache::objectAs<Json>(object).value_or(Json());
                                  if (!dates.is_object())
                                      dates = Json::object();
                                  Json& slot = dates[std::string(conversationKey)];
                                  if (slot.is_string() && slot.get<std::string>() == date)
                                      return;
                                  slot = std::string(date);
                                  object = std::move(dates);
                                  moved = true;
                              });
    if (moved)
        GlobalCache::writeToLocalForCategory(GlobalCache::kAccountLastReadMsg);
}

std::optional<std::string> MySingletonSettings::getLastReadMsgDateByAccount(
    std::string_view conversationKey) {
    if (conversationKey.empty())
        return std::nullopt;
    loadLastReadDatesOnce();
    auto dates = GlobalCache::getCached<Json>(getUserMobile(), GlobalCache::kAccountLastReadMsg);
    if (!dates || !dates->is_object())
        return std::nullopt;
    auto date = dates->find(std::string(conversationKey));
    if (date == dates->end() || !date->is_string())
        return std::nullopt;
    return date->get<std::string>();
}

void MySingletonSettings::setChatNewsName(const std::string& name, const std::string& jid) {
    std::lock_guard lock(mutex_);
    if (KRIMChatNewsNameInfo_.is_null() || KRIMChatNewsNameInfo_.empty()) {
        KRIMChatNewsNameInfo_ = self().userDefaults().dictionary(kIMChatNewsNameKey);
    }
    Json names = KRIMChatNewsNameInfo_.is_object() ? KRIMChatNewsNameInfo_ : Json::object();
    names[jid] = name;
    self().userDefaults().set(kIMChatNewsNameKey, names);
    KRIMChatNewsNameInfo_ = std::move(names);
}

std::optional<std::string> MySingletonSettings::getChatNewsNameByJid(const std::string& jid) {
    std::lock_guard lock(mutex_);
    if (KRIMChatNewsNameInfo_.is_null() || KRIMChatNewsNameInfo_.empty()) {
        KRIMChatNewsNameInfo_ = self().userDefaults().dictionary(kIMChatNewsNameKey);
    }
    auto name = KRIMChatNewsNameInfo_.find(jid);
    if (name == KRIMChatNewsNameInfo_.end() || !name->is_string())
        return std::nullopt;
    return name->get<std::string>();
}
