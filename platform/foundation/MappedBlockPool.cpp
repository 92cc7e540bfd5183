/*
 * Hands out page-mapped blocks and keeps returned ones for reuse within limits of count, bytes and
 * time. take() looks for a kept block of the same rounded size before mapping a new one; give()
 * stores the block, drops the oldest ones over the limits and arms a timer if none is pending. The
 * timer unmaps what has idled long enough and arms itself again while blocks remain. The list,
 * byte count and timer fields share one mutex, and blocks are taken off the list under it but
 * unmapped after it is released.
 */
#include "platform/foundation/MappedBlockPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

namespace foundation {

namespace {

// mmap reports failure as MAP_FAILED, not null, so it is translated for callers that test for
// null.
void* mapFresh(std::size_t bytes) noexcept {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmapBlock(void* block, std::size_t bytes) noexcept {
    if (block)
        munmap(block, bytes);
}

}  // namespace

// Owned through a shared_ptr so that timers can refer to it weakly and a timer may outlast the
// pool.
struct MappedBlockPool::State {
    struct Kept {
        void* block;
        std::size_t bytes;
        Clock::TimePoint since;  // given back, on timerClock
    };

    explicit State(Limits l) : limits(l) {}

    const Limits limits;
    mutable std::mutex mutex;
    std::vector<Kept> kept;  // oldest first
    // The sum of bytes over kept, in rounded sizes; whoever changes the list must change this
    // under the same lock.
    std::size_t keptBytes = 0;
    // The clock the pending timer runs on; kept times are its times. A
    // clock replaced (a test's virtual clock gone) takes its timer with it.
    std::weak_ptr<Clock> timerClock;
    bool timerPending = false;

    // Under `mutex`: takes the blocks `drop` says out of `kept` into `out`.
    template <typename Drop>
    void takeOut(std::vector<Kept>& out, Drop drop) {
        // The partition must be stable: kept stays oldest first, and the timer deadline is read
        // from its front.
        auto keep = std::stable_partition(kept.begin(), kept.end(),
                                          [&](const Kept& k) { return !drop(k); });
        for (auto it = keep; it != kept.end(); ++it) {
            keptBytes -= it->bytes;
            out.push_back(*it);
        }
        kept.erase(keep, kept.end());
    }

    static void unmap(const std::vector<Kept>& blocks) {
        for (const Kept& k : blocks)
            unmapBlock(k.block, k.bytes);
    }

    // Schedules the idle check at `deadline` on `clock`; false when the
    // clock could not take it.
    static bool schedule(const std::shared_ptr<State>& state, Clock& clock,
                         Clock::TimePoint deadline) noexcept {
        // The callback holds the state weakly, so a pending timer doesn't keep a destroyed pool's
        // state alive. Scheduling may throw; callers then unmap everything, since no timer would
        // come to do it.
        try {
            std::weak_ptr<State> weak = state;
            clock.schedule(deadline, [weak, &clock] {
                if (auto alive = weak.lock())
                    alive->timerFired(alive, clock);
            });
            return true;
        } catch (...) {
            return false;
        }
    }

    void timerFired(const std::shared_ptr<State>& self, Clock& clock) noexcept {
        std::vector<Kept> idle;
        Clock::TimePoint next{};
        bool again = false;
        {
            std::lock_guard lock(mutex);
            // A timer of a clock no longer the pool's: that clock's
            // successor has a timer of its own.
            if (timerClock.lock().get() != &clock)
                return;
            const Clock::TimePoint now = clock.now();
            takeOut(idle, [&](const Kept& k) { return now - k.since >= limits.idle; });
            // Stays true while a new timer is about to be set, so a give() on the same clock in
            // between doesn't schedule a second one. With a 2 s limit and blocks returned at 0 s
            // and 1.5 s, the timer at 2 s unmaps the first and the next is due at 3.5 s.
            timerPending = !kept.empty();
            again = timerPending;
            if (again)
                next = kept.front().since + limits.idle;
        }
        unmap(idle);
        if (again && !schedule(self, clock, next))
            releaseAllNow();
    }

    std::size_t releaseAllNow() noexcept {
        std::vector<Kept> all;
        {
            std::lock_guard lock(mutex);
            all.swap(kept);
            keptBytes = 0;
            timerPending = false;
            // Without a clock, a leftover timer that fires finds no match and returns, and the
            // next give() adopts the current clock and arms a new timer.
            timerClock.reset();
        }
        std::size_t bytes = 0;
        for (const Kept& k : all)
            bytes += k.bytes;
        unmap(all);
        return bytes;
    }
};

MappedBlockPool::MappedBlockPool() : MappedBlockPool(Limits{}) {}

MappedBlockPool::MappedBlockPool(Limits limits) : state_(std::make_shared<State>(limits)) {}

MappedBlockPool::~MappedBlockPool() {
    state_->releaseAllNow();
}

std::size_t MappedBlockPool::blockSize(std::size_t bytes) {
    // Rounding up would overflow for sizes this close to the maximum.
    if (bytes > std::numeric_limits<std::size_t>::max() - (kGranule - 1))
        return bytes;  // never mapped
    // One byte gives 65536, 65536 stays as it is, and 65537 gives 131072.
    return (bytes + kGranule - 1) / kGranule * kGranule;
}

void* MappedBlockPool::take(std::size_t bytes) noexcept {
    const std::size_t size = blockSize(bytes);
    {
        std::lock_guard lock(state_->mutex);
        auto& kept = state_->kept;
        // The newest of that size: its pages are the likeliest still cached.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            // Only an equal rounded size matches: a block returned for 100000 bytes serves a
            // request for 70000, as both round to 131072.
            if (it->bytes == size) {
                void* block = it->block;
                state_->keptBytes -= size;
                // A reverse iterator's base() is one element further on, so next(it).base() is the
                // element that it refers to. The timer is left pending; if it finds the list
                // empty, it just clears its flag.
                kept.erase(std::next(it).base());
                return block;
            }
        }
    }
    return mapFresh(size);
}

void MappedBlockPool::give(void* block, std::size_t bytes) noexcept {
    if (!block)
        return;
    const std::size_t size = blockSize(bytes);
    const Limits& limits = state_->limits;
    // A block over the whole byte limit would push out all the others and then itself, so it is
    // unmapped at once.
    if (size > limits.maxBytes || limits.maxBlocks == 0) {
        unmapBlock(block, size);
        return;
    }
    std::shared_ptr<Clock> clock = Clock::currentShared();
    std::vector<State::Kept> dropped;
    bool scheduleNow = false;
    Clock::TimePoint deadline{};
    {
        std::lock_guard lock(state_->mutex);
        const Clock::TimePoint now = clock->now();
        if (state_->timerClock.lock() != clock) {
            // Times of another clock mean nothing on this one.
            for (auto& k : state_->kept)
                k.since = now;
            state_->timerClock = clock;
            state_->timerPending = false;
        }
        state_->kept.push_back({block, size, now});
        state_->keptBytes += size;
        // The oldest go first.
        auto& kept = state_->kept;
        // The block just added fits the limits alone, so the loop ends with at least that one
        // kept. With the default limit of 8 blocks, a ninth drops the first.
        while (kept.size() > limits.maxBlocks || state_->keptBytes > limits.maxBytes) {
            dropped.push_back(kept.front());
            state_->keptBytes -= kept.front().bytes;
            kept.erase(kept.begin());
        }
        // One timer, set for the oldest block, is enough, as timerFired() sets the next one for
        // those that remain.
        if (!state_->timerPending && !state_->kept.empty()) {
            state_->timerPending = true;
            scheduleNow = true;
            deadline = state_->kept.front().since + limits.idle;
        }
    }
    State::unmap(dropped);
    // Called without the mutex, which the callback takes itself.
    if (scheduleNow && !State::schedule(state_, *clock, deadline))
        state_->releaseAllNow();
}

std::size_t MappedBlockPool::releaseIdle() noexcept {
    std::vector<State::Kept> idle;
    {
        std::lock_guard lock(state_->mutex);
        const auto clock = state_->timerClock.lock();
        // No clock is known before the first block is kept or after a full release, and kept times
        // can't be judged once their clock is gone.
        if (!clock)
            return 0;
        const Clock::TimePoint now = clock->now();
        state_->takeOut(idle,
                        [&](const State::Kept& k) { return now - k.since >= state_->limits.idle; });
    }
    std::size_t bytes = 0;
    for (const auto& k : idle)
        bytes += k.bytes;
    State::unmap(idle);
    return bytes;
}

std::size_t MappedBlockPool::releaseAll() noexcept {
    return state_->releaseAllNow();
}

std::size_t MappedBlockPool::keptBytes() const {
    std::lock_guard lock(state_->mutex);
    return state_->keptBytes;
}

std::size_t MappedBlockPool::keptBlocks() const {
    std::lock_guard lock(state_->mutex);
    return state_->kept.size();
}

MappedBlockPool& picturePool() {
    // Never destroyed: pictures may be dropped by other statics at exit.
    static auto* pool = new MappedBlockPool;
    return *pool;
}

}  // namespace foundation
