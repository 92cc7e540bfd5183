#pragma once
// Queues in the manner of the phone's dispatch library.
//
// - The main queue runs on the main run loop's thread (RunLoop::main()).
// - A serial queue runs one block at a time, in submission order. sync() runs
//   the block on the calling thread once the queue is free; when the caller is
//   already running on that queue it runs inline, so a store calling itself
//   from its own queue never deadlocks.
// - The global queue runs blocks concurrently on a small thread pool.
// - asyncAfter() waits on Clock::current(), so tests move it with a VirtualClock.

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
namespace work_tracker {
void begin();
void end();
// Blocks until no background work is queued or running. Work of the calling
// thread's own queue is not waited for.
void waitIdle();
}  // namespace work_tracker

}  // namespace foundation
