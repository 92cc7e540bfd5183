#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/ThreadStack.h"

namespace foundation {

namespace {

struct Observer {
    NotificationCenter::Token token;
    const void* owner;
    std::string name;
    NotificationCenter::Callback callback;
    const void* sender;
    QueuePtr queue;

    // Calls under way, so that removal can wait for those on other threads.
    // A call raises `calls` before it looks at `removed`, removal sets
    // `removed` before it looks at `calls`: one of the two sees the other.
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
};

// The observers whose callbacks the calling thread is inside; usable while
// the process exits.
thread_local detail::ThreadStack<const Observer*> tlCalling;

void leave(Observer& o) {
    o.calls.fetch_sub(1);
    if (o.removed.load())
        o.calls.notify_all();
}

void deliver(Observer& o, const Notification& n) {
    o.calls.fetch_add(1);
    if (o.removed.load()) {
        leave(o);
        return;
    }
    struct Leave {
        Observer& o;
        ~Leave() {
            tlCalling.pop();
            leave(o);
        }
    };
    tlCalling.push(&o);
    Leave guard{o};
    o.callback(n);
}

// After this returns the observer is never called again, except by a call
// the calling thread is itself inside (an observer removing itself).
void retire(Observer& o) {
    const int own = static_cast<int>(std::count(tlCalling.begin(), tlCalling.end(), &o));
    o.removed.store(true);
    for (int calls = o.calls.load(); calls > own; calls = o.calls.load())
        o.calls.wait(calls);
}

}  // namespace

// Posting reads an immutable list per name, taken under the lock as one
// pointer copy; adding and removing build a new list. Posts far outnumber
// changes of observers.
struct NotificationCenter::Impl {
    using List = std::vector<std::shared_ptr<Observer>>;

    mutable std::mutex mutex;
    Token nextToken = 1;
    std::unordered_map<std::string, std::shared_ptr<const List>> byName;
    std::map<Token, std::shared_ptr<Observer>> all;
    // Tokens by owner: a screen that goes removes its own observers without
    // a walk over everybody's.
    std::unordered_map<const void*, std::vector<Token>> byOwner;

    void post(const Notification& n) {
        std::shared_ptr<const List> list;
        {
            std::lock_guard lock(mutex);
            auto it = byName.find(n.name);
            if (it == byName.end())
                return;
            list = it->second;
        }
        std::shared_ptr<const Notification> queued;
        for (const auto& o : *list) {
            if (o->sender && o->sender != n.sender)
                continue;
            if (o->queue) {
                if (!queued)
                    queued = std::make_shared<const Notification>(n);
                o->queue->async([o, queued] { deliver(*o, *queued); });
            } else {
                deliver(*o, n);
            }
        }
    }

    // Takes the matching observers among `owner`'s out of the lists; mutex
    // held.
    std::vector<std::shared_ptr<Observer>> take(
        const void* owner, const std::function<bool(const Observer&)>& matches) {
        std::vector<std::shared_ptr<Observer>> taken;
        auto owned = byOwner.find(owner);
        if (owned == byOwner.end())
            return taken;
        std::vector<Token>& tokens = owned->second;
        for (auto t = tokens.begin(); t != tokens.end();) {
            auto it = all.find(*t);
            if (it != all.end() && matches(*it->second)) {
                taken.push_back(std::move(it->second));
                all.erase(it);
                t = tokens.erase(t);
            } else {
                ++t;
            }
        }
        if (tokens.empty())
            byOwner.erase(owned);
        for (const auto& o : taken) {
            auto entry = byName.find(o->name);
            if (entry == byName.end())
                continue;
            auto list = std::make_shared<List>();
            for (const auto& other : *entry->second) {
                if (other != o)
                    list->push_back(other);
            }
            if (list->empty()) {
                byName.erase(entry);
            } else {
                entry->second = std::move(list);
            }
        }
        return taken;
    }

    void remove(const void* owner, const std::function<bool(const Observer&)>& matches) {
        std::vector<std::shared_ptr<Observer>> taken;
        {
            std::lock_guard lock(mutex);
            taken = take(owner, matches);
        }
        // Waiting happens unlocked: the calls waited for may use the center.
        for (const auto& o : taken)
            retire(*o);
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers on other threads may still post at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Token NotificationCenter::addObserver(const void* owner, std::string name,
                                                          Callback callback, const void* sender,
                                                          QueuePtr queue) {
    auto o = std::make_shared<Observer>();
    o->owner = owner;
    o->name = std::move(name);
    o->callback = std::move(callback);
    o->sender = sender;
    o->queue = std::move(queue);

    std::lock_guard lock(impl_->mutex);
    o->token = impl_->nextToken++;
    auto& slot = impl_->byName[o->name];
    auto list = slot ? std::make_shared<Impl::List>(*slot) : std::make_shared<Impl::List>();
    list->push_back(o);
    slot = std::move(list);
    impl_->all.emplace(o->token, o);
    impl_->byOwner[owner].push_back(o->token);
    return o->token;
}

void NotificationCenter::removeObserver(Token token) {
    const void* owner = nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->all.find(token);
        if (it == impl_->all.end())
            return;
        owner = it->second->owner;
    }
    impl_->remove(owner, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
    impl_->remove(owner, [](const Observer&) { return true; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    impl_->remove(owner, [&](const Observer& o) { return o.name == name; });
}

void NotificationCenter::post(const Notification& n) {
    impl_->post(n);
}

void NotificationCenter::post(std::string name, Json object, Json userInfo, const void* sender) {
    Notification n;
    n.name = std::move(name);
    n.sender = sender;
    n.object = std::move(object);
    n.userInfo = std::move(userInfo);
    impl_->post(n);
}

void NotificationCenter::postOnMain(Notification n) {
    DispatchQueue::main()->async([impl = impl_, n = std::move(n)] { impl->post(n); });
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->byName.find(name);
    return it == impl_->byName.end() ? 0 : it->second->size();
}

}  // namespace foundation
