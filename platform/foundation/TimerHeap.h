#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

namespace foundation {

// Timers ordered by deadline, each cancellable by the id it was given. A
// cancelled timer leaves its call at once; its heap entry goes when it comes
// to the top, or in a compaction once the dead entries outnumber the live
// ones (timers parked far ahead and cancelled by the thousand would pile up).
// Not locked: the owner holds its own lock around every call.
template <typename Deadline, typename Id>
class TimerHeap {
  public:
    using Call = std::function<void()>;

    Id add(Deadline deadline, Call call) {
        const Id id = next_++;
        calls_.emplace(id, std::move(call));
        heap_.push({deadline, id});
        return id;
    }

    // The call of a timer that was still waiting, taken out; nothing when it
    // has fired or was cancelled before. The caller lets it go outside its
    // lock: it may own the last reference to something.
    std::optional<Call> cancel(Id id) {
        auto it = calls_.find(id);
        if (it == calls_.end())
            return std::nullopt;
        std::optional<Call> call(std::move(it->second));
        calls_.erase(it);
        compactIfSparse();
        return call;
    }

    // The earliest deadline of a timer still waiting.
    std::optional<Deadline> earliest() {
        while (!heap_.empty()) {
            if (calls_.count(heap_.top().id))
                return heap_.top().deadline;
            heap_.pop();
        }
        return std::nullopt;
    }

    // The earliest timer's call, taken out, when it is due at `now`.
    template <typename TimePoint>
    std::optional<Call> takeDue(TimePoint now) {
        const auto deadline = earliest();
        if (!deadline || *deadline > now)
            return std::nullopt;
        auto it = calls_.find(heap_.top().id);
        heap_.pop();
        std::optional<Call> call(std::move(it->second));
        calls_.erase(it);
        return call;
    }

    std::size_t size() const { return calls_.size(); }
    // Entries in the heap, cancelled ones included.
    std::size_t heapSize() const { return heap_.size(); }

  private:
    struct Entry {
        Deadline deadline;
        Id id;
        bool operator>(const Entry& o) const {
            return deadline != o.deadline ? deadline > o.deadline : id > o.id;
        }
    };

    void compactIfSparse() {
        if (heap_.size() < 64 || heap_.size() < 2 * calls_.size())
            return;
        std::vector<Entry> live;
        live.reserve(calls_.size());
        while (!heap_.empty()) {
            if (calls_.count(heap_.top().id))
                live.push_back(heap_.top());
            heap_.pop();
        }
        heap_ = decltype(heap_)(std::greater<Entry>(), std::move(live));
    }

    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
    std::unordered_map<Id, Call> calls_;
    Id next_ = 1;
};

}  // namespace foundation
