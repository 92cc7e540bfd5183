#pragma once
// Timers on the current clock. A Timer fires its block on a queue (the main
// queue by default); a repeating timer's next fire date is its previous fire
// date plus the interval. Moving the fire date reschedules it.
//
// As on the phone, the clock keeps a scheduled Timer alive until it is
// invalidated (a one-shot timer: until it fired), so a caller may drop the
// pointer; a DispatchTimer is the caller's to keep and ends with its last owner.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"

namespace foundation {

class Timer : public std::enable_shared_from_this<Timer> {
  public:
    using Block = std::function<void(Timer&)>;

    // Schedules at once; the first firing is `interval` from now.
    static std::shared_ptr<Timer> scheduled(Clock::Duration interval, bool repeats, Block block,
                                            QueuePtr queue = nullptr /* main */);
    ~Timer();

    void invalidate();
    bool isValid() const;
    // Fires now (out of schedule); a non-repeating timer is then invalid.
    void fire();
    Clock::TimePoint fireDate() const;
    void setFireDate(Clock::TimePoint date);
    Clock::Duration interval() const;

  private:
    Timer() = default;
    void arm();     // mutex_ held
    void disarm();  // mutex_ held
    void onDue(Clock::TimePoint due);
    void deliver();

    mutable std::mutex mutex_;
    Clock::Duration interval_{};
    bool repeats_ = false;
    bool valid_ = true;
    Block block_;
    QueuePtr queue_;
    Clock::TimePoint fireDate_{};
    Clock::Token token_ = 0;
    // Weak: the clock holds the timer while it is scheduled.
    std::weak_ptr<Clock> clock_;
};

// A dispatch timer source: created suspended; schedule() then resume(). Its
// handler runs on the given queue; suspend() holds firings back (those that
// fell due meanwhile come as one on resume()), cancel() ends it. Suspending
// does not nest: one resume() undoes any number of suspend() calls.
class DispatchTimer : public std::enable_shared_from_this<DispatchTimer> {
  public:
    static std::shared_ptr<DispatchTimer> create(QueuePtr queue);
    ~DispatchTimer();

    void setEventHandler(std::function<void()> handler);
    // First firing after `start`, then every `interval` (zero: fire once).
    void schedule(Clock::Duration start, Clock::Duration interval);
    void resume();
    void suspend();
    void cancel();
    bool isCancelled() const;

  private:
    DispatchTimer() = default;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace foundation
