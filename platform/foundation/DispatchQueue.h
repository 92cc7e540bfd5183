#pragma once
// Queues in the manner of the phone's dispatch library.
//
// - The main queue runs on the main run loop's thread (RunLoop::main()); it
//   is current anywhere on that thread, so its sync() runs inline there.
// - A serial queue runs one block at a time, in submission order. sync() runs
//   the block on the calling thread once the queue is free; when the caller is
//   already running on that queue it runs inline, so a store calling itself
//   from its own queue never deadlocks.
// - The global queue runs blocks concurrently on a small thread pool.
//   Serial queues own no thread: there is one per store, cache and guarded
//   dictionary, so each drains on that same pool, one block at a time.
// - asyncAfter() waits on Clock::current(), so tests move it with a VirtualClock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"

namespace foundation {

class DispatchQueue;
using QueuePtr = std::shared_ptr<DispatchQueue>;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
  public:
    using Block = std::function<void()>;

    static QueuePtr serial(std::string label);
    static QueuePtr main();
    static QueuePtr global();
    // The queue the calling code runs on, or null on a thread that is not a queue's.
    static QueuePtr current();

    virtual ~DispatchQueue() = default;

    virtual void async(Block block) = 0;
    virtual void sync(const Block& block) = 0;
    // Runs `block` asynchronously once `delay` has passed on the current clock.
    void asyncAfter(Clock::Duration delay, Block block);

    // True when the calling code runs on this queue (a sync() into it counts).
    virtual bool isCurrent() const = 0;
    const std::string& label() const { return label_; }

  protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

  private:
    std::string label_;
};

// Counts the blocks queued or running on background queues and operation
// queues, so a VirtualClock (and tests) can wait until everything has settled.
// An asynchronous operation waiting for its finish() is not counted: it waits
// for I/O or a timer, and counting it would stall a virtual clock that has to
// fire that very timer.
namespace work_tracker {
void begin();
void end();
// Blocks until no background work is queued or running. Work of the calling
// thread's own queue is not waited for.
void waitIdle();
// As waitIdle(), but gives up as soon as `interrupt` holds (checked whenever
// the work changes or wake() is called). True when the work is idle.
bool waitIdleUnless(const std::function<bool()>& interrupt);
// Makes waiters look again at their interrupt condition.
void wake();

// The work of one queue. waitIdle() leaves out the groups the calling thread
// is running work of (see GroupScope), since that work cannot move while the
// thread waits.
class Group {
  public:
    void begin();
    void end();
    std::uint32_t count() const { return static_cast<std::uint32_t>(state_.load()); }

  private:
    friend bool waitIdleUnless(const std::function<bool()>&);
    // Low half: blocks queued or running; high half: a change counter, so a
    // waiter can tell that it read a consistent pair of group and total.
    std::atomic<std::uint64_t> state_{0};
};

// Marks the calling thread as running work of `queue` (may be null for an
// operation queue) and `group` for its lifetime. A barrier scope hides the
// scopes below it from DispatchQueue::current() and isCurrent(): a queue's
// blocks run by a thread that waits in sync() must not see the waiting
// thread's queues as their own.
class GroupScope {
  public:
    GroupScope(const DispatchQueue* queue, Group* group, bool barrier = false);
    ~GroupScope();
    GroupScope(const GroupScope&) = delete;
    GroupScope& operator=(const GroupScope&) = delete;
};
}  // namespace work_tracker

namespace detail {
// The threads that serial queues, the global queue and operation queues run
// on: started on demand, up to a fixed number, never ended.
void runOnPool(std::function<void()> job);
// True when the calling code runs on `queue` (scopes above the last barrier).
bool threadRunsQueue(const DispatchQueue* queue);
// How many scopes of `group` the calling thread is inside.
std::size_t scopesOnThisThread(const work_tracker::Group* group);
}  // namespace detail

}  // namespace foundation
