#include "net/DirectorySyncServices.h"

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/UserDefaults.h"
#include "store/contacts/DBAction.h"

namespace net {

using foundation::Json;
namespace files = foundation::files;

namespace {

// Copies `from` over `to` as a whole or not at all.
bool replaceByCopy(const files::Path& from, const files::Path& to) {
    files::Path staging = to;
    staging += ".partial";
    files::remove(staging);
    if (!files::copy(from, staging).isOk())
        return false;
    std::error_code ec;
    std::filesystem::rename(staging, to, ec);
    if (ec) {
        files::remove(staging);
        return false;
    }
    return true;
}

}  // namespace

AppDirectorySyncServices::AppDirectorySyncServices(MySingleton& app, StoreProvider store)
    : app_(app), store_(std::move(store)) {}

std::string AppDirectorySyncServices::userMobile() {
    std::string mobile = app_.getUserMobile();
    return mobile == kNoMobileText ? std::string() : mobile;
}

std::optional<std::string> AppDirectorySyncServices::userName() {
    auto value = app_.userDefaults().object(kUserNameKey);
    if (value && value->is_string() && !value->get<std::string>().empty())
        return value->get<std::string>();
    return std::nullopt;
}

std::string AppDirectorySyncServices::getLastTime() {
    return app_.getLastTime();
}

void AppDirectorySyncServices::setLastTime(const std::string& time) {
    app_.setLastTime(time);
}

void AppDirectorySyncServices::setSysEnterDate() {
    app_.setSysEnterDate();
}

void AppDirectorySyncServices::setUserDBIsInit() {
    app_.setUserDBIsInit();
}

std::string AppDirectorySyncServices::getUserDBIsInit() {
    return app_.getUserDBIsInit();
}

void AppDirectorySyncServices::setUserSigninStatus(const std::string& status) {
    app_.setUserSigninStatus(status);
}

std::optional<std::string> AppDirectorySyncServices::getUserSigninStatus() {
    return app_.getUserSigninStatus();
}

std::string AppDirectorySyncServices::enterSynInfoPath() {
    return app_.getEnterSynInfoPath();
}

void AppDirectorySyncServices::synUpdateInfo() {
    const std::string now = app_.getTimesForImageSyn();
    GlobalCache::updateObject(
        kEnterAddressSynKey, GlobalCache::kEnterAddressSynInfo, [&now](std::any& object) {
            auto info = GlobalCache::objectAs<Json>(object).value_or(Json());
            std::string count = "0";
            if (info.is_object()) {
                const std::string last = foundation::jsonMemberTextOr(info, "lastSynTime");
                const std::string previous = foundation::jsonMemberTextOr(info, "synCount");
                if (!previous.empty() && last.substr(0, 2) == now.substr(0, 2))
                    count = std::to_string(std::atoll(previous.c_str()) + 1);
            }
            object = Json{{"synCount", count}, {"lastSynTime", now}};
        });
    GlobalCache::writeToLocalForCategory(GlobalCache::kEnterAddressSynInfo);
}

void AppDirectorySyncServices::cacheSynEnterLog() {
    const std::string mobile = userMobile();
    if (mobile.empty())
        return;
    // Loaded at the first change of the process (and again should the
    // category have been emptied since): the file holds every user's log.
    const auto cached = GlobalCache::getCachedObjectInCategory(kSynEnterLogCategory);
    if (cached && !cached->empty())
        return;
    const std::string file = GlobalCache::localPathForCategory(kSynEnterLogCategory);
    if (files::exists(file)) {
        // Every user's entries: the category is written back whole.
        GlobalCache::cacheObjectFromLocalToCategory(kSynEnterLogCategory);
        return;
    }
    const std::string now = app_.xmppCurrentTime(foundation::Date::now());
    GlobalCache::updateObject(mobile, kSynEnterLogCategory, [&](std::any& object) {
        if (!object.has_value())
            object = Json::array({Json{{"LastTime", "0"}, {"LocalTime", now}, {"IsComplete", "NO"}}});
    });
    GlobalCache::writeToLocalForCategory(kSynEnterLogCategory);
}

void AppDirectorySyncServices::addALogByLastTime(const std::string& logKey) {
    const std::string mobile = userMobile();
    if (mobile.empty())
        return;
    cacheSynEnterLog();
    const std::string now = app_.xmppCurrentTime(foundation::Date::now());
    GlobalCache::updateObject(mobile, kSynEnterLogCategory, [&](std::any& object) {
        Json log = GlobalCache::objectAs<Json>(object).value_or(Json::array());
        if (!log.is_array())
            log = Json::array();
        if (!log.empty() && foundation::jsonMemberText(log.front(), "LastTime") == logKey)
            log.erase(log.begin());
        log.insert(log.begin(),
                   Json{{"LastTime", logKey}, {"LocalTime", now}, {"IsComplete", "NO"}});
        while (log.size() > kMaxSynLogEntries)
            log.erase(log.end() - 1);
        object = std::move(log);
    });
    GlobalCache::writeToLocalForCategory(kSynEnterLogCategory);
}

void AppDirectorySyncServices::updateSynEnterInfoByLast(const std::string& logKey,
                                                        const std::string& field,
                                                        const std::string& value) {
    const std::string mobile = userMobile();
    if (mobile.empty() || field.empty())
        return;
    cacheSynEnterLog();
    const std::string now = app_.xmppCurrentTime(foundation::Date::now());
    GlobalCache::updateObject(mobile, kSynEnterLogCategory, [&](std::any& object) {
        Json log = GlobalCache::objectAs<Json>(object).value_or(Json::array());
        if (!log.is_array() || log.empty()) {
            log =
                Json::array({Json{{"LastTime", logKey}, {"LocalTime", now}, {"IsComplete", "NO"}}});
        }
        if (log.front().is_object() && foundation::jsonMemberText(log.front(), "LastTime") == logKey)
            log.front()[field] = value;
        object = std::move(log);
    });
    GlobalCache::writeToLocalForCategory(kSynEnterLogCategory);
}

std::optional<std::string> AppDirectorySyncServices::databaseName(const std::string& prefix) {
    auto name = userName();
    if (!name)
        return std::nullopt;
    auto safe = foundation::safeFileName(prefix + *name + ".db");
    if (!safe)
        return std::nullopt;
    return *safe;
}

bool AppDirectorySyncServices::backupEnterDbFile() {
    auto name = databaseName("");
    auto backup = databaseName("temp_");
    if (!name || !backup)
        return false;
    const files::Path folder = app_.getIphoneLocationDocumentPath();
    if (!files::exists(folder / *name))
        return false;
    return replaceByCopy(folder / *name, folder / *backup);
}

bool AppDirectorySyncServices::undoEnterDbFile() {
    auto name = databaseName("");
    auto backup = databaseName("temp_");
    if (!name || !backup)
        return false;
    const files::Path folder = app_.getIphoneLocationDocumentPath();
    if (!files::exists(folder / *backup))
        return false;
    // The connection is closed first, so nothing writes into the file that
    // the copy replaces; the next use of the store opens the copy.
    if (auto store = store_ ? store_() : nullptr)
        store->resetDb();
    const bool restored = replaceByCopy(folder / *backup, folder / *name);
    if (auto store = store_ ? store_() : nullptr)
        store->resetDb();
    return restored;
}

void AppDirectorySyncServices::removeBackupEnterDbFile() {
    if (auto backup = databaseName("temp_"))
        files::remove(files::Path(app_.getIphoneLocationDocumentPath()) / *backup);
}

void AppDirectorySyncServices::synEnterListDbLocal(
    std::optional<std::vector<std::string>> phoneBook,
    std::optional<std::vector<std::string>> directory) {
    app_.synEnterListDbLocal(phoneBook.value_or(std::vector<std::string>{}),
                             directory.value_or(std::vector<std::string>{}));
}

}  // namespace net
