#pragma once
// The process-wide categorised cache. Values live in named categories; each
// category is a small key-value store with an optional capacity (a count of
// keys) and a key order, oldest first. A write to a full category first drops
// its 10 oldest keys. Reads move their key to the end of the order whether or
// not a value is stored under it, so a read of a missing key also counts
// toward the capacity. A category can be saved to a property-list file named
// after it and merged back from one.
//
// Every operation may be called from any thread. Each category has its own
// lock, so readers and writers of different categories never wait for each
// other; file writes are snapshots taken under that lock and written in call
// order on one serial queue, so the newest snapshot is the one that stays.

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"

// Keys are texts (numbers, JIDs, message ids) or whole numbers (minutes or
// hours since 1970); a text "5" and the number 5 are different keys.
using CacheKey = std::variant<std::string, std::int64_t>;

class GlobalCache {
  public:
    // Category names the app shares.
    static constexpr const char* kAvatar = "Avatar";
    static constexpr const char* kAvatarSynInfo = "AvatarSynInfo.plist";
    static constexpr const char* kCellHeight = "CellHeight";
    static constexpr const char* kCellLabelWidth = "CellLabelWidth";
    static constexpr const char* kCellLabelHeight = "CellLabelHeight";
    static constexpr const char* kVeskoUser = "VeskoUser";
    static constexpr const char* kUserName = "UserName";
    static constexpr const char* kEnterAddressSynInfo = "EnterAddressSynInfo.plist";
    static constexpr const char* kPublicAccountInfo = "PublicAccountInfo.plist";
    static constexpr const char* kMenuPublicAccount = "MenuPublicAccount.plist";
    static constexpr const char* kGeoPublicAccount = "GeoPublicAccount.plist";
    static constexpr const char* kModelPublicAccount = "ModelPublicAccount.plist";
    static constexpr const char* kAttentionInfo = "AttentionInfo.plist";
    static constexpr const char* kUserInformation = "UserInformation.plist";
    static constexpr const char* kRoomJidAttribute = "RoomJidAttribute.plist";
    static constexpr const char* kRoomJidForDept = "RoomJidForDept.plist";
    static constexpr const char* kAccountLastReadMsg = "AccountLastReadMsg.plist";
    static constexpr const char* kVeskoSynEnterLog = "VeskoSynEnterLog.plist";
    static constexpr const char* kCustomInfo = "CustomInfo";
    static constexpr const char* kTimesForImageSyn = "TimesForImageSyn";
    static constexpr const char* kListCellDate = "ListCellDate";

    // How many keys a full category drops before a write.
    static constexpr std::size_t kEvictionBatch = 10;

    static GlobalCache& sharedCache();
    // The serial queue on which category files are written and read.
    static foundation::QueuePtr syncQueue();

    // Makes the category with this capacity; a category that exists keeps
    // the capacity it was made with (or none).
    static void setCacheCapacity(std::size_t capacity, const std::string& category);

    // Stores `object` under the key; an empty object removes the key.
    static void cacheObject(std::any object, const std::string& key, const std::string& category);
    static void cacheObjectForMobile(std::any object, const std::string& mobile,
                                     const std::string& category);
    // As cacheObject, except that an empty object changes nothing.
    static void cacheObjectForObject(std::any object, const CacheKey& key,
                                     const std::string& category);

    // The object, or an empty one. Makes the key the newest of its category.
    static std::any getCachedObject(const std::string& key, const std::string& category);
    static std::any getCachedObjectForObject(const CacheKey& key, const std::string& category);
    // A copy of the category's objects; nothing when the category does not exist.
    static std::optional<std::unordered_map<CacheKey, std::any>> getCachedObjectInCategory(
        const std::string& category);

    static void removeObjecByKey(const CacheKey& key, const std::string& category);
    // Empties the category; its capacity stays.
    static void clearCachedObjects(const std::string& category);

    // Read-modify-write of one key in one step: `update` gets the stored
    // object (empty when none) and may replace it; an empty result removes
    // the key. The key becomes the newest, as after a read.
    static void updateObject(const CacheKey& key, const std::string& category,
                             const std::function<void(std::any&)>& update);

    // Saves the category's objects to "<folder>/<category>" as an XML
    // property list. The folder follows from the category name; a category
    // holding a value no property list can carry is not written, and the
    // earlier file stays as it was.
    static void writeToLocalForCategory(const std::string& category);
    static void writeToLocalForCategory(const std::string& category, const std::string& folder);
    // Merges the category's file into it, entry by entry as writes (so the
    // capacity applies). Done when the call returns, so a read right after it
    // sees the file's entries. A missing or unreadable file loads nothing.
    static void cacheObjectFromLocalToCategory(const std::string& category);
    static void cacheObjectFromLocalToCategory(const std::string& category,
                                               const std::string& folder);

    // The file a category is saved to.
    static std::string localPathForCategory(const std::string& category);

    // The stored object as T: the object itself when it holds a T, or its
    // conversion when it holds a property-list value (what a file load gives)
    // that converts to T.
    template <class T>
    static std::optional<T> objectAs(const std::any& object);
    // getCachedObject() and objectAs() in one step, without copying the object.
    template <class T>
    static std::optional<T> getCached(const std::string& key, const std::string& category) {
        std::optional<T> result;
        readObject(key, category, [&](const std::any& object) { result = objectAs<T>(object); });
        return result;
    }

    GlobalCache(const GlobalCache&) = delete;
    GlobalCache& operator=(const GlobalCache&) = delete;

  private:
    struct Category;
    struct Impl;

    // Runs `read` on the stored object (empty when none) under the
    // category's lock, after making the key the newest.
    static void readObject(const std::string& key, const std::string& category,
                           const std::function<void(const std::any&)>& read);

    GlobalCache();
    ~GlobalCache();

    Impl& impl() { return *impl_; }
    std::unique_ptr<Impl> impl_;
};

template <class T>
std::optional<T> GlobalCache::objectAs(const std::any& object) {
    if (const T* value = std::any_cast<T>(&object))
        return *value;
    if constexpr (std::is_same_v<T, foundation::Json>) {
        if (const auto* text = std::any_cast<std::string>(&object))
            return foundation::Json(*text);
    } else {
        if (const auto* json = std::any_cast<foundation::Json>(&object)) {
            try {
                return json->get<T>();
            } catch (const foundation::Json::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}
