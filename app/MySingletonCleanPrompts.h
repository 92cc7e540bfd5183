#pragma once
// Two prompts that watch local storage and the deletion of old chat history:
// the cache prompt offers the full cleaning when the cached files are large
// or were not cleaned for a while; the history prompt, at most once a week,
// offers to delete history older than 7 days when the store holds more than
// 9999 messages; the resign-active handler deletes old history once a day.

#include <cstdint>
#include <string>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Json.h"

inline constexpr const char* kCleanCacheAlertInfoKey = "KRCleanCacheAlertInfo";
inline constexpr const char* kCleanMsgSettingInfoKey = "KRCleanMsgSettingInfo";
inline constexpr const char* kLastCleanDateEntry = "LastCleanDate";
inline constexpr const char* kLastCleanStatusEntry = "LastCleanStatus";
inline constexpr const char* kCleanMsgActionTypeEntry = "CleanMsgActionType";
inline constexpr const char* kLastCheckTimesEntry = "LastCheckTimes";
inline constexpr const char* kLastCleanMsgTimesEntry = "LastCleanMsgTimes";

inline constexpr const char* kCleanMsgActionThreeMonth = "CleanMsgActionThreeMonth";
inline constexpr const char* kCleanMsgActionSevenDay = "CleanMsgActionSevenDay";
inline constexpr const char* kCleanStatusClean = "clean";
inline constexpr const char* kCleanStatusCancel = "cancel";

// Posted after history cleaning cleared list rows; chat screens reload.
inline constexpr const char* kCleanMsgCacheDataNotice = "CleanMsgCacheData";
// Asks for the storage-settings screen.
inline constexpr const char* kShowCleanMsgVCNotice = "ShowCleanMsgVC";

class MySingletonCleanPrompts : public MySingletonCategory<MySingletonCleanPrompts> {
  public:
    // Each waits 60 s on the calling queue, then checks; while nobody is
    // signed in it waits again.
    void autoAlertCleanCache();
    void autoShowCleanMsgAlert();
    // The daily history cleaning, when the app leaves the foreground.
    void appWillResignActive();
    // Deletes the messages older than the type's cut-off, clears the list
    // rows older than it and runs the partial cleaning.
    void cleanMsgByType(const std::string& type);
    // "yyyy-MM-dd" cut-off of a type for today; "error" for an unknown type.
    std::string cleanMsgCutOffDate(const std::string& type) const;

    // The checks themselves, as run after the wait.
    void checkCleanCache();
    void checkCleanMsg();

    // "YYYYMMdd" of today.
    std::string getCurrentCleanCacheDate() const;
    std::string getLastCleanDate();
    void setLastCleanDate(const std::string& day);
    std::string getLastCleanStatus();
    void setLastCleanStatus(const std::string& status);
    foundation::Json getKRCLeanMsgSettingInfo();
    std::string getCleanMsgActionType();
    // Nothing removes the entry (log-off).
    void setCleanMsgActionType(const std::optional<std::string>& type);
    std::string getLastCheckTimes();
    void setLastCheckTimesByHour(const std::string& hour);
    std::string getLastCleanMsgTimes();
    void setLastCleanMsgTimesByDay(const std::string& day);
    std::int64_t getHourStrSince1970() const;

  private:
    void setEntry(const char* key, const char* entry, const std::optional<std::string>& value);
    std::string entry(const char* key, const char* entry);
    void showCleanCachePrompt(bool bySize);
};
