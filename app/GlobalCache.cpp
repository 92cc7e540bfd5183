#include "app/GlobalCache.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory_resource>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"

using foundation::Json;

namespace {

// A key as a category stores it: its text lives in the category's own pool,
// like the rest of the entry.
using StoredKey = std::variant<std::pmr::string, std::int64_t>;

// Lets a key be looked up as a string_view or a number, without making one.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>()(text);
    }
    std::size_t operator()(std::int64_t number) const {
        return std::hash<std::int64_t>()(number) ^ 0x9e3779b97f4a7c15ull;
    }
    std::size_t operator()(const StoredKey& key) const {
        if (const auto* text = std::get_if<std::pmr::string>(&key))
            return (*this)(std::string_view(*text));
        return (*this)(std::get<std::int64_t>(key));
    }
};

struct KeyEqual {
    using is_transparent = void;
    bool operator()(const StoredKey& a, const StoredKey& b) const { return a == b; }
    bool operator()(const StoredKey& a, std::string_view b) const {
        const auto* text = std::get_if<std::pmr::string>(&a);
        return text != nullptr && *text == b;
    }
    bool operator()(std::string_view a, const StoredKey& b) const { return (*this)(b, a); }
    bool operator()(const StoredKey& a, std::int64_t b) const {
        const auto* number = std::get_if<std::int64_t>(&a);
        return number != nullptr && *number == b;
    }
    bool operator()(std::int64_t a, const StoredKey& b) const { return (*this)(b, a); }
};

CacheKey publicKey(const StoredKey& key) {
    if (const auto* text = std::get_if<std::pmr::string>(&key))
        return std::string(*text);
    return std::get<std::int64_t>(key);
}

// A CacheKey as the lightest form the maps can look it up by.
template <class Fn>
decltype(auto) withLookupKey(const CacheKey& key, Fn&& fn) {
    if (const auto* text = std::get_if<std::string>(&key))
        return fn(std::string_view(*text));
    return fn(std::get<std::int64_t>(key));
}

}  // namespace

// A category holds one node per key: the key, its value and its neighbours in
// the order. Nodes and key texts come from a pool of the category's own, so a
// category of tens of thousands of row heights is a few dense blocks rather
// than small pieces scattered between everyone else's short-lived ones (which
// slowed every later large allocation of the process).
struct GlobalCache::Category {
    struct Entry;
    using Node = std::pair<const StoredKey, Entry>;
    struct Entry {
        std::any value;  // empty: the key was only read
        Node* older = nullptr;
        Node* newer = nullptr;
    };
    using Map = std::pmr::unordered_map<StoredKey, Entry, KeyHash, KeyEqual>;

    struct Storage {
        std::pmr::unsynchronized_pool_resource pool;
        Map entries{&pool};
        Node* oldest = nullptr;
        Node* newest = nullptr;
    };

    std::mutex mutex;
    std::optional<std::size_t> capacity;
    std::unique_ptr<Storage> storage = std::make_unique<Storage>();  // guarded by mutex

    Map& entries() { return storage->entries; }

    // The key's entry, made the newest; created empty when missing.
    template <class K>
    Entry& touch(const K& key) {
        auto it = entries().find(key);
        if (it == entries().end())
            return append(key, {});
        unlink(*it);
        link(*it);
        return it->second;
    }

    template <class K>
    void store(const K& key, std::any&& value) {
        if (capacity && entries().size() >= *capacity) {
            for (std::size_t n = 0; n < kEvictionBatch && storage->oldest != nullptr; ++n) {
                Node* node = storage->oldest;
                unlink(*node);
                entries().erase(entries().find(node->first));
            }
        }
        auto it = entries().find(key);
        if (it != entries().end()) {
            it->second.value = std::move(value);  // keeps its place in the order
            return;
        }
        append(key, std::move(value));
    }

    template <class K>
    void erase(const K& key) {
        auto it = entries().find(key);
        if (it == entries().end())
            return;
        unlink(*it);
        entries().erase(it);
    }

    // Drops every entry and gives the pool's memory back.
    void clear() { storage = std::make_unique<Storage>(); }

  private:
    StoredKey ownedKey(std::string_view text) {
        return StoredKey(std::in_place_index<0>, std::pmr::string(text, &storage->pool));
    }
    StoredKey ownedKey(std::int64_t number) { return number; }

    // A new entry, the newest of the order.
    template <class K>
    Entry& append(const K& key, std::any&& value) {
        Node& node = *entries().emplace(ownedKey(key), Entry{std::move(value)}).first;
        link(node);
        return node.second;
    }

    void link(Node& node) {
        node.second.older = storage->newest;
        node.second.newer = nullptr;
        if (storage->newest != nullptr)
            storage->newest->second.newer = &node;
        else
            storage->oldest = &node;
        storage->newest = &node;
    }

    void unlink(Node& node) {
        Entry& e = node.second;
        (e.older != nullptr ? e.older->second.newer : storage->oldest) = e.newer;
        (e.newer != nullptr ? e.newer->second.older : storage->newest) = e.older;
        e.older = e.newer = nullptr;
    }
};

struct GlobalCache::Impl {
    mutable std::shared_mutex mutex;
    // Categories are never removed, so a pointer handed out stays valid.
    std::unordered_map<std::string, std::unique_ptr<Category>> categories;
    foundation::QueuePtr fileQueue =
        foundation::DispatchQueue::serial("com.kovara.GlobalCache.Queue");

    Category* find(const std::string& name) const {
        // Categories are few and live for ever: each thread remembers the
        // ones it found, so the hot path takes no shared lock.
        thread_local std::unordered_map<std::string, Category*> known;
        if (auto it = known.find(name); it != known.end())
            return it->second;
        std::shared_lock lock(mutex);
        auto it = categories.find(name);
        if (it == categories.end())
            return nullptr;
        known.emplace(name, it->second.get());
        return it->second.get();
    }

    // The category, made with `capacity` when it does not exist yet.
    Category& findOrCreate(const std::string& name, std::optional<std::size_t> capacity) {
        if (Category* found = find(name))
            return *found;
        std::unique_lock lock(mutex);
        auto& slot = categories[name];
        if (!slot) {
            slot = std::make_unique<Category>();
            slot->capacity = capacity;
        }
        return *slot;
    }
};

namespace {

std::optional<Json> plistValue(const std::any& object) {
    if (const auto* v = std::any_cast<Json>(&object))
        return *v;
    if (const auto* v = std::any_cast<std::string>(&object))
        return Json(*v);
    if (const auto* v = std::any_cast<const char*>(&object))
        return Json(*v);
    if (const auto* v = std::any_cast<bool>(&object))
        return Json(*v);
    if (const auto* v = std::any_cast<int>(&object))
        return Json(*v);
    if (const auto* v = std::any_cast<std::int64_t>(&object))
        return Json(*v);
    if (const auto* v = std::any_cast<double>(&object))
        return Json(*v);
    if (const auto* v = std::any_cast<std::vector<std::string>>(&object))
        return Json(*v);
    if (const auto* v = std::any_cast<std::map<std::string, std::string>>(&object))
        return Json(*v);
    return std::nullopt;
}

bool isUsableName(const std::string& text) {
    return !text.empty();
}

}  // namespace

GlobalCache::GlobalCache() : impl_(std::make_unique<Impl>()) {}
GlobalCache::~GlobalCache() = default;

GlobalCache& GlobalCache::sharedCache() {
    // Never destroyed: other objects may still use the cache while the
    // process exits.
    static GlobalCache* cache = new GlobalCache();
    return *cache;
}

foundation::QueuePtr GlobalCache::syncQueue() {
    return sharedCache().impl().fileQueue;
}

void GlobalCache::setCacheCapacity(std::size_t capacity, const std::string& category) {
    if (!isUsableName(category))
        return;
    sharedCache().impl().findOrCreate(category, capacity);
}

void GlobalCache::cacheObject(std::any object, const std::string& key,
                              const std::string& category) {
    if (!isUsableName(key) || !isUsableName(category))
        return;
    Category& c = sharedCache().impl().findOrCreate(category, std::nullopt);
    std::lock_guard lock(c.mutex);
    if (object.has_value()) {
        c.store(std::string_view(key), std::move(object));
    } else {
        c.erase(std::string_view(key));
    }
}

void GlobalCache::cacheObjectForMobile(std::any object, const std::string& mobile,
                                       const std::string& category) {
    cacheObject(std::move(object), mobile, category);
}

void GlobalCache::cacheObjectForObject(std::any object, const CacheKey& key,
                                       const std::string& category) {
    if (!object.has_value() || !isUsableName(category))
        return;
    Category& c = sharedCache().impl().findOrCreate(category, std::nullopt);
    std::lock_guard lock(c.mutex);
    withLookupKey(key, [&](auto k) { c.store(k, std::move(object)); });
}

std::any GlobalCache::getCachedObject(const std::string& key, const std::string& category) {
    if (!isUsableName(key))
        return {};
    return getCachedObjectForObject(key, category);
}

std::any GlobalCache::getCachedObjectForObject(const CacheKey& key, const std::string& category) {
    Category* c = sharedCache().impl().find(category);
    if (c == nullptr)
        return {};
    std::lock_guard lock(c->mutex);
    return withLookupKey(key, [&](auto k) { return c->touch(k).value; });
}

void GlobalCache::readObject(const std::string& key, const std::string& category,
                             const std::function<void(const std::any&)>& read) {
    Category* c = isUsableName(key) ? sharedCache().impl().find(category) : nullptr;
    if (c == nullptr) {
        read(std::any());
        return;
    }
    std::lock_guard lock(c->mutex);
    read(c->touch(std::string_view(key)).value);
}

std::optional<std::unordered_map<CacheKey, std::any>> GlobalCache::getCachedObjectInCategory(
    const std::string& category) {
    Category* c = sharedCache().impl().find(category);
    if (c == nullptr)
        return std::nullopt;
    std::lock_guard lock(c->mutex);
    std::unordered_map<CacheKey, std::any> data;
    for (const auto& [key, entry] : c->entries()) {
        if (entry.value.has_value())
            data.emplace(publicKey(key), entry.value);
    }
    return data;
}

void GlobalCache::removeObjecByKey(const CacheKey& key, const std::string& category) {
    Category* c = sharedCache().impl().find(category);
    if (c == nullptr)
        return;
    std::lock_guard lock(c->mutex);
    withLookupKey(key, [&](auto k) { c->erase(k); });
}

void GlobalCache::clearCachedObjects(const std::string& category) {
    Category* c = sharedCache().impl().find(category);
    if (c == nullptr)
        return;
    std::lock_guard lock(c->mutex);
    c->clear();
}

void GlobalCache::updateObject(const CacheKey& key, const std::string& category,
                               const std::function<void(std::any&)>& update) {
    if (!isUsableName(category))
        return;
    Category& c = sharedCache().impl().findOrCreate(category, std::nullopt);
    std::lock_guard lock(c.mutex);
    withLookupKey(key, [&](auto k) {
        std::any value = c.touch(k).value;
        update(value);
        if (value.has_value()) {
            c.store(k, std::move(value));
        } else {
            c.erase(k);
        }
    });
}

namespace {

// Which folder of the layout keeps a category's file.
std::string folderForCategory(const std::string& category) {
    using C = GlobalCache;
    MySingleton& app = MySingleton::instance();
    if (category == C::kPublicAccountInfo || category == C::kMenuPublicAccount ||
        category == C::kGeoPublicAccount || category == C::kModelPublicAccount) {
        return app.getSynPubAccountInfoPath();
    }
    if (category == C::kUserInformation || category == C::kRoomJidForDept ||
        category == C::kRoomJidAttribute) {
        return app.getUserInfoPath();
    }
    if (category == C::kAttentionInfo)
        return app.getAttentionInfoPath();
    if (category == C::kVeskoSynEnterLog)
        return app.getLogRootPath();
    return app.getSynInfoPath();
}

}  // namespace

std::string GlobalCache::localPathForCategory(const std::string& category) {
    return (std::filesystem::path(folderForCategory(category)) / category).string();
}

void GlobalCache::writeToLocalForCategory(const std::string& category) {
    if (!foundation::safeFileName(category).isOk())
        return;
    writeToLocalForCategory(category, folderForCategory(category));
}

void GlobalCache::writeToLocalForCategory(const std::string& category, const std::string& folder) {
    if (folder.empty())
        return;
    auto path = foundation::safeJoin(folder, category);
    if (!path.isOk())
        return;
    Impl& impl = sharedCache().impl();
    Category* c = impl.find(category);
    if (c == nullptr)
        return;

    std::lock_guard lock(c->mutex);
    Json snapshot = Json::object();
    for (const auto& [key, entry] : c->entries()) {
        if (!entry.value.has_value())
            continue;
        const auto* textKey = std::get_if<std::pmr::string>(&key);
        std::optional<Json> value = plistValue(entry.value);
        if (textKey == nullptr || !value) {
            debugTrace("write to file category: %s error error ", category.c_str());
            return;
        }
        snapshot[std::string(*textKey)] = std::move(*value);
    }
    // Queued while the category is still locked, so snapshots reach the
    // file queue in the order they were taken.
    impl.fileQueue->async([file = *path, snapshot = std::move(snapshot), category] {
        if (!foundation::PropertyList::writeFile(file, snapshot).isOk()) {
            debugTrace("write to file category: %s error error ", category.c_str());
        }
    });
}

void GlobalCache::cacheObjectFromLocalToCategory(const std::string& category) {
    if (!foundation::safeFileName(category).isOk())
        return;
    cacheObjectFromLocalToCategory(category, folderForCategory(category));
}

void GlobalCache::cacheObjectFromLocalToCategory(const std::string& category,
                                                 const std::string& folder) {
    if (folder.empty())
        return;
    auto path = foundation::safeJoin(folder, category);
    if (!path.isOk())
        return;
    // Read on the file queue so that writes queued before this call land first.
    std::optional<Json> content;
    sharedCache().impl().fileQueue->sync([&] {
        auto read = foundation::PropertyList::readFile(*path);
        if (read.isOk() && read->is_object())
            content = std::move(*read);
    });
    if (!content)
        return;
    Category& c = sharedCache().impl().findOrCreate(category, std::nullopt);
    std::lock_guard lock(c.mutex);
    for (const auto& item : content->items()) {
        c.store(std::string_view(item.key()), std::any(Json(item.value())));
    }
}
