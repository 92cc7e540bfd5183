#pragma once
// A dictionary that several threads share safely. Every guarded operation
// runs synchronously on a serial queue that belongs to this one dictionary,
// and inline when the caller already runs on that queue, so a block its
// owner placed there may use the dictionary without waiting for itself.
// Operations on different dictionaries never wait for each other.
//
// AlbumCGDObj holds the queue; AlbumDictionary is the dictionary itself.
// Only the guarded operations exist: there is no unserialised access that
// could race with them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"

namespace foundation {

// The queue of one guarded dictionary. Every holder makes a queue of its own;
// all of them carry the same label.
class AlbumCGDObj {
  public:
    static constexpr std::string_view kQueueLabel =
        "com.kovara.MySingleton.NSMutableDictionary.Album.AFGCDQueue";

    AlbumCGDObj();
    const QueuePtr& AFGCDQueue() const { return queue_; }

    // Runs `body` on the queue and waits for it; inline when already there.
    template <class Body>
    void run(Body&& body) const {
        if (queue_->isCurrent()) {
            body();
        } else {
            queue_->sync(std::forward<Body>(body));
        }
    }

  private:
    QueuePtr queue_;
};

template <class Value, class Key = std::string>
class AlbumDictionary {
  public:
    AlbumDictionary() = default;
    AlbumDictionary(const AlbumDictionary&) = delete;
    AlbumDictionary& operator=(const AlbumDictionary&) = delete;

    // Stores the value, replacing an earlier one under the key.
    void setAlbumValue(Value value, const Key& key) {
        gcd_.run([&] { entries_.insert_or_assign(key, std::move(value)); });
    }
    std::optional<Value> valueAlbumForKey(const Key& key) const {
        std::optional<Value> found;
        gcd_.run([&] {
            if (auto it = entries_.find(key); it != entries_.end())
                found = it->second;
        });
        return found;
    }
    bool containsAlbumKey(const Key& key) const {
        bool found = false;
        gcd_.run([&] { found = entries_.count(key) > 0; });
        return found;
    }
    // An absent key changes nothing.
    void removeAlbumObjectForKey(const Key& key) {
        gcd_.run([&] { entries_.erase(key); });
    }
    void removeAlbumObjectsForKeys(const std::vector<Key>& keys) {
        gcd_.run([&] {
            for (const auto& key : keys)
                entries_.erase(key);
        });
    }
    // A snapshot in key order; later changes do not reach it.
    std::vector<Key> allAlbumKeys() const {
        std::vector<Key> keys;
        gcd_.run([&] {
            keys.reserve(entries_.size());
            for (const auto& entry : entries_)
                keys.push_back(entry.first);
        });
        return keys;
    }
    bool isEmpty() const {
        bool empty = true;
        gcd_.run([&] { empty = entries_.empty(); });
        return empty;
    }
    void removeAlbumAllObjects() {
        gcd_.run([&] { entries_.clear(); });
    }

    const AlbumCGDObj& gcdObj() const { return gcd_; }

  private:
    AlbumCGDObj gcd_;
    std::map<Key, Value, std::less<>> entries_;  // touched only on gcd_'s queue
};

}  // namespace foundation
