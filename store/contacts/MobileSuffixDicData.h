#pragma once
// The mobile index of the default enterprise's people: ten maps, one per last
// digit of the mobile number, keyed by the mobile exactly as the directory
// stores it. A rebuild replaces whole maps, so a reader on another thread sees
// either the old or the new map of a digit, never a half-filled one.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Json.h"

namespace contacts {

// One person of the index. The entry ends at its first absent value, as the
// row it was read from does: a row without a name gives the mobile alone.
struct PersonEntry {
    std::string mobile;
    std::optional<std::string> name;
    std::optional<std::string> empid;
    std::optional<std::string> isExpert;  // "Y" for an expert

    // Keys "mobile", "name", "empid", "is_expert".
    foundation::Json toJson() const;
};

// Finds a mobile given as a view without making a string of it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

class MobileSuffixDicData {
  public:
    using Bucket = std::unordered_map<std::string, PersonEntry, TextHash, std::equal_to<>>;
    using Buckets = std::array<std::shared_ptr<const Bucket>, 10>;

    // The entry of the mobile; nothing when its last character is no digit.
    std::optional<PersonEntry> getUserInfoByMobile(std::string_view mobile) const;
    // The entry's name, or "" when there is none.
    std::string getUserNameByMobile(std::string_view mobile) const;
    // Calls `read` with the entry while the bucket is held, without copying.
    template <class F>
    bool readUserInfoByMobile(std::string_view mobile, F&& read) const {
        auto bucket = bucketFor(mobile);
        if (!bucket)
            return false;
        auto it = bucket->find(mobile);
        if (it == bucket->end())
            return false;
        read(it->second);
        return true;
    }

    void setBuckets(Buckets buckets);
    std::size_t size() const;

  private:
    std::shared_ptr<const Bucket> bucketFor(std::string_view mobile) const;

    mutable std::mutex mutex_;
    Buckets buckets_;  // guarded by mutex_; a null bucket is an empty one
};

}  // namespace contacts
