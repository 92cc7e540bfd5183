#include "app/MySingletonCleanPrompts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/MySingleton.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Json;

namespace {

constexpr auto kPromptDelay = std::chrono::seconds(60);
constexpr std::int64_t kSizePromptBytes = 314572800;  // 300 MiB
constexpr std::int64_t kDatePromptBytes = 52428799;   // above: at least 50 MiB
constexpr std::int64_t kHoursBetweenHistoryChecks = 168;
constexpr int kHistoryPromptCount = 9999;

std::int64_t numberOf(const std::string& text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

foundation::QueuePtr callingQueue() {
    auto queue = foundation::DispatchQueue::current();
    return queue ? queue : foundation::DispatchQueue::main();
}

std::string localized(const char* text) {
    return foundation::localizedString(text);
}

bool isSignedIn(MySingleton& app) {
    return app.getUserSigninStatus() == std::string(kSigninStatusSignedIn);
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

std::string MySingletonCleanPrompts::entry(const char* key, const char* name) {
    const Json record = self().userDefaults().dictionary(key);
    auto it = record.find(name);
    if (it == record.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

void MySingletonCleanPrompts::setEntry(const char* key, const char* name,
                                       const std::optional<std::string>& value) {
    auto& defaults = self().userDefaults();
    Json record = defaults.dictionary(key);
    if (value)
        record[name] = *value;
    else
        record.erase(name);
    defaults.set(key, std::move(record));
    defaults.synchronize();
}

std::string MySingletonCleanPrompts::getCurrentCleanCacheDate() const {
    return self().getCurrentTimeFormatYYYYMMdd();
}

std::string MySingletonCleanPrompts::getLastCleanDate() {
    std::string day = entry(kCleanCacheAlertInfoKey, kLastCleanDateEntry);
    if (day.empty()) {
        // Five days back, so that a first check can only prompt by size.
        day = std::to_string(numberOf(getCurrentCleanCacheDate()) - 5);
        setLastCleanDate(day);
    }
    return day;
}

void MySingletonCleanPrompts::setLastCleanDate(const std::string& day) {
    setEntry(kCleanCacheAlertInfoKey, kLastCleanDateEntry, day);
}

std::string MySingletonCleanPrompts::getLastCleanStatus() {
    std::string status = entry(kCleanCacheAlertInfoKey, kLastCleanStatusEntry);
    if (status.empty()) {
        status = kCleanStatusClean;
        setLastCleanStatus(status);
    }
    return status;
}

void MySingletonCleanPrompts::setLastCleanStatus(const std::string& status) {
    setEntry(kCleanCacheAlertInfoKey, kLastCleanStatusEntry, status);
}

Json MySingletonCleanPrompts::getKRCLeanMsgSettingInfo() {
    return self().userDefaults().dictionary(kCleanMsgSettingInfoKey);
}

std::string MySingletonCleanPrompts::getCleanMsgActionType() {
    return entry(kCleanMsgSettingInfoKey, kCleanMsgActionTypeEntry);
}

void MySingletonCleanPrompts::setCleanMsgActionType(const std::optional<std::string>& type) {
    setEntry(kCleanMsgSettingInfoKey, kCleanMsgActionTypeEntry, type);
}

std::string MySingletonCleanPrompts::getLastCheckTimes() {
    return entry(kCleanMsgSettingInfoKey, kLastCheckTimesEntry);
}

void MySingletonCleanPrompts::setLastCheckTimesByHour(const std::string& hour) {
    setEntry(kCleanMsgSettingInfoKey, kLastCheckTimesEntry, hour);
}

std::string MySingletonCleanPrompts::getLastCleanMsgTimes() {
    return entry(kCleanMsgSettingInfoKey, kLastCleanMsgTimesEntry);
}

void MySingletonCleanPrompts::setLastCleanMsgTimesByDay(const std::string& day) {
    setEntry(kCleanMsgSettingInfoKey, kLastCleanMsgTimesEntry, day);
}

std::int64_t MySingletonCleanPrompts::getHourStrSince1970() const {
    return static_cast<std::int64_t>(
        std::floor(foundation::Date::now().secondsSince1970() / 60 / 60));
}

void MySingletonCleanPrompts::autoAlertCleanCache() {
    const bool signedIn = isSignedIn(self());
    callingQueue()->asyncAfter(kPromptDelay, [this, signedIn] {
        if (signedIn)
            checkCleanCache();
        else
            autoAlertCleanCache();
    });
}

void MySingletonCleanPrompts::checkCleanCache() {
    const std::int64_t x =
        std::llabs(numberOf(getCurrentCleanCacheDate()) - numberOf(getLastCleanDate()));
    if (x < 5)
        return;
    const std::int64_t size = self().getLocalCacheSize();
    const std::string status = getLastCleanStatus();
    if (size >= kSizePromptBytes) {
        showCleanCachePrompt(true);
    } else if (status == kCleanStatusCancel && size > kDatePromptBytes) {
        showCleanCachePrompt(false);
    } else if (status == kCleanStatusClean && x >= 10 && size > kDatePromptBytes) {
        showCleanCachePrompt(false);
    }
}

void MySingletonCleanPrompts::showCleanCachePrompt(bool bySize) {
    AlertRequest alert;
    alert.title = localized("提示");
    alert.message =
        localized(bySize ? "您的缓存数据过多,是否清除?" : "您有一段时间没清理您的缓存了,是否清除?");
    alert.cancelButton = localized("取消");
    alert.otherButtons = {localized("清除缓存")};
    foundation::DispatchQueue::main()->async([this, alert] {
        auto prompts = self().userPrompts();
        if (!prompts)
            return;
        prompts->showAlert(alert, [this](int index) {
            if (index == 1) {
                if (auto waiting = self().userPrompts())
                    waiting->appWaitingStart(localized("清除缓存中..."));
                foundation::DispatchQueue::global()->async([this] {
                    self().cleanLocalCacheResource();
                    foundation::DispatchQueue::main()->async([this] {
                        setLastCleanStatus(kCleanStatusClean);
                        if (auto waiting = self().userPrompts())
                            waiting->appWaitingEnd();
                    });
                });
            } else {
                setLastCleanStatus(kCleanStatusCancel);
            }
            setLastCleanDate(getCurrentCleanCacheDate());
        });
    });
}

void MySingletonCleanPrompts::autoShowCleanMsgAlert() {
    const bool signedIn = isSignedIn(self());
    callingQueue()->asyncAfter(kPromptDelay, [this, signedIn] {
        if (signedIn)
            checkCleanMsg();
        else
            autoShowCleanMsgAlert();
    });
}

void MySingletonCleanPrompts::checkCleanMsg() {
    const std::string last = getLastCheckTimes();
    const std::int64_t hour = getHourStrSince1970();
    if (!last.empty() && hour - kHoursBetweenHistoryChecks < numberOf(last))
        return;
    foundation::DispatchQueue::global()->async([this, hour] {
        setLastCheckTimesByHour(std::to_string(hour));
        auto store = self().messageStore();
        if (!store || store->countMessageInfoTable() <= kHistoryPromptCount)
            return;
        std::string text = localized(
            "\t您的%@存储空间过大，这可能会影响您的使用性能。\n\t%@：清除7天以前聊天记录\n\t%@"
            "：选择信"
            "息存储方式");
        std::size_t at = 0;
        for (const std::string& part :
             {self().getCurrAppName(), localized("清理"), localized("设置")}) {
            at = text.find("%@", at);
            if (at == std::string::npos)
                break;
            text.replace(at, 2, part);
            at += part.size();
        }
        AlertRequest alert;
        alert.title = localized("提示");
        alert.message = text;
        alert.cancelButton = localized("取消");
        alert.otherButtons = {localized("清理"), localized("设置")};
        foundation::DispatchQueue::main()->async([this, alert] {
            auto prompts = self().userPrompts();
            if (!prompts)
                return;
            prompts->showAlert(alert, [this](int index) {
                if (index == 1)
                    cleanMsgByType(kCleanMsgActionSevenDay);
                else if (index == 2)
                    foundation::NotificationCenter::defaultCenter().post(kShowCleanMsgVCNotice);
            });
        });
    });
}

void MySingletonCleanPrompts::appWillResignActive() {
    std::string type = getCleanMsgActionType();
    if (type.empty())
        type = kCleanMsgActionThreeMonth;
    if (type != kCleanMsgActionThreeMonth && type != kCleanMsgActionSevenDay)
        return;
    const std::string today = getCurrentCleanCacheDate();
    if (!today.empty() && today != getLastCleanMsgTimes())
        cleanMsgByType(type);
}

std::string MySingletonCleanPrompts::cleanMsgCutOffDate(const std::string& type) const {
    const foundation::Date now = foundation::Date::now();
    int year = static_cast<int>(numberOf(foundation::formatDate(now, "yyyy")));
    int month = static_cast<int>(numberOf(foundation::formatDate(now, "M")));
    int day = static_cast<int>(numberOf(foundation::formatDate(now, "d")));
    if (type == kCleanMsgActionThreeMonth) {
        // The day stays as it is, so "02-31" sorts after every day of February.
        if (month >= 4) {
            month -= 3;
        } else {
            year -= 1;
            month += 9;
        }
    } else if (type == kCleanMsgActionSevenDay) {
        if (day >= 8) {
            day -= 7;
        } else {
            month -= 1;
            if (month == 0) {
                month = 12;
                year -= 1;
            }
            const int length = month == 2                                                ? 28
                               : (month == 4 || month == 6 || month == 9 || month == 11) ? 30
                                                                                         : 31;
            day = day + length - 7;
        }
    } else {
        return "error";
    }
    return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

void MySingletonCleanPrompts::cleanMsgByType(const std::string& type) {
    if (type.empty())
        return;
    const std::string cutOff = cleanMsgCutOffDate(type);
    if (cutOff == "error")
        return;
    MySingleton& app = self();
    auto store = app.messageStore();
    if (!store)
        return;
    const bool deleted = store->delMsgByDate(cutOff) == 0;

    auto engine = app.messagingEngine();
    Json updates = Json::object();
    for (const ConversationListRow& row : store->getMessageList()) {
        if (!(row.date < cutOff) || !engine)
            continue;
        auto jid = engine->JIDByMode(row.mode, row.roomJID, row.phoneJID);
        if (!jid || jid->empty())
            continue;
        // A room and a chat may share a JID: each side's row is its own.
        updates[row.mode + "/" + *jid] = {{"k_mode", row.mode}, {"k_jid", *jid},
                                          {"k_subtitle", ""},   {"k_date", ""},
                                          {"k_style", "1"},     {"k_cleared", true}};
        store->setAttSpare2ByJid(*jid, "0");
    }
    bool listed = true;
    if (!updates.empty()) {
        listed = store->updateAllMessageToTable1(updates) == 0;
        foundation::NotificationCenter::defaultCenter().post(kCleanMsgCacheDataNotice);
    }
    // A cleaning the store could not write (a full disk) is not the day's
    // cleaning: it runs again at the next chance.
    if (deleted && listed)
        setLastCleanMsgTimesByDay(getCurrentCleanCacheDate());
    foundation::DispatchQueue::global()->async([this] { self().cleanLocalPartCacheResource(); });
}
