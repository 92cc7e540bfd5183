#pragma once
// A per-day rate limit for repeated server checks of one key (a person's
// avatar, the directory): the first check of a day is free, the next ones
// wait more than 10, 30, 90, 270 and 810 minutes after the check before, and
// then none until the next day. The records live in a cache category the
// caller names.

#include <string>

#include "app/MySingletonCategory.h"

// Fields of an update record.
inline constexpr const char* kSynCountField = "synCount";
// "ddHHmm" of the last check.
inline constexpr const char* kLastSynTimeField = "lastSynTime";
// "yyyyMMdd" of the last check: without it a record from the same day of
// another month would count as today's.
inline constexpr const char* kLastSynDateField = "lastSynDate";
// The directory download's record key.
inline constexpr const char* kEnterAddressSynKey = "kEnterAddressSynKey";

class MySingletonUpdateKey : public MySingletonCategory<MySingletonUpdateKey> {
  public:
    // Records a check of `key` made now; nothing for an empty key or category.
    void synUpdateInfoKey(const std::string& key, const std::string& category);
    // Whether a check of `key` may run now; false for an empty key or category.
    bool isUpdateKey(const std::string& key, const std::string& category);
};
