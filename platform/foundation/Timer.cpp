#include "platform/foundation/Timer.h"

#include "platform/foundation/MainLoopTimers.h"

namespace foundation {

namespace {

// The first fire date after `now` on the grid `from + k * interval`: a timer
// that fell behind (a busy thread, a suspended process) fires once, not once
// for every firing it missed.
Clock::TimePoint nextOnGrid(Clock::TimePoint from, Clock::Duration interval, Clock::TimePoint now) {
    Clock::TimePoint next = from + interval;
    if (next <= now)
        next += ((now - next) / interval + 1) * interval;
    return next;
}

}  // namespace

// ---------------------------------------------------------------------------
// Timer

std::shared_ptr<Timer> Timer::scheduled(Clock::Duration interval, bool repeats, Block block,
                                        QueuePtr queue) {
    std::shared_ptr<Timer> timer(new Timer());
    std::shared_ptr<Clock> clock = Clock::currentShared();
    // A repeating timer of no interval would fire without end.
    if (interval <= Clock::Duration::zero() && repeats)
        interval = std::chrono::milliseconds(1);
    if (interval < Clock::Duration::zero())
        interval = Clock::Duration::zero();
    std::lock_guard lock(timer->mutex_);
    timer->interval_ = interval;
    timer->repeats_ = repeats;
    timer->block_ = std::move(block);
    timer->queue_ = queue ? std::move(queue) : DispatchQueue::main();
    timer->clock_ = clock;
    timer->fireDate_ = clock->now() + interval;
    timer->arm();
    return timer;
}

Timer::~Timer() {
    // Only reached once the clock let go, so nothing is scheduled; kept for
    // a timer whose clock was replaced while it waited.
    std::lock_guard lock(mutex_);
    disarm();
}

void Timer::arm() {
    std::shared_ptr<Clock> clock = clock_.lock();
    if (!clock)
        return;
    auto onDue = [self = shared_from_this(), due = fireDate_] { self->onDue(due); };
    // A main-queue timer is timed by the main loop itself where the clock
    // lets it: a firing wakes the main thread alone, not the clock's too.
    if (queue_ == DispatchQueue::main()) {
        token_ = main_loop::scheduleOnMainLoop(*clock, fireDate_, onDue);
        if (token_ != 0)
            return;
    }
    token_ = clock->schedule(fireDate_, std::move(onDue));
}

void Timer::disarm() {
    if (token_ == 0)
        return;
    if (std::shared_ptr<Clock> clock = clock_.lock())
        clock->cancel(token_);
    token_ = 0;
}

void Timer::onDue(Clock::TimePoint due) {
    QueuePtr queue;
    bool onItsQueue = false;
    {
        std::lock_guard lock(mutex_);
        if (!valid_ || due != fireDate_)
            return;
        // Timed by the main loop: this runs on the timer's queue already.
        onItsQueue = main_loop::isMainLoopToken(token_);
        token_ = 0;
        if (repeats_) {
            std::shared_ptr<Clock> clock = clock_.lock();
            if (clock) {
                fireDate_ = nextOnGrid(due, interval_, clock->now());
                arm();
            }
        }
        queue = queue_;
    }
    if (onItsQueue)
        deliver();
    else
        queue->async([self = shared_from_this()] { self->deliver(); });
}

void Timer::deliver() {
    Block block;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        block = block_;
        if (!repeats_) {
            valid_ = false;
            block_ = nullptr;
        }
    }
    block(*this);
}

void Timer::invalidate() {
    // Cancelling drops the clock's hold on this timer, perhaps the last one.
    std::shared_ptr<Timer> keep = shared_from_this();
    Block dropped;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        disarm();
        // What the block captured (often the timer's owner) goes now, not
        // when the last pointer to the timer does.
        dropped = std::move(block_);
        block_ = nullptr;
    }
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void Timer::fire() {
    std::shared_ptr<Timer> keep = shared_from_this();
    Block block;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        block = block_;
        if (!repeats_) {
            valid_ = false;
            disarm();
            block_ = nullptr;
        }
    }
    block(*this);
}

Clock::TimePoint Timer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

void Timer::setFireDate(Clock::TimePoint date) {
    std::shared_ptr<Timer> keep = shared_from_this();
    std::lock_guard lock(mutex_);
    if (!valid_)
        return;
    disarm();
    fireDate_ = date;
    arm();
}

Clock::Duration Timer::interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

// ---------------------------------------------------------------------------
// DispatchTimer
//
// The clock holds the source weakly: it ends with its last owner. Firings
// that fall due while suspended are delivered as one on resume().

struct DispatchTimer::Impl : std::enable_shared_from_this<Impl> {
    std::mutex mutex;
    QueuePtr queue;
    std::function<void()> handler;
    std::weak_ptr<Clock> clock;
    Clock::Token token = 0;
    Clock::TimePoint next{};
    Clock::Duration interval{};
    bool scheduled = false;  // a firing is ahead
    bool suspended = true;
    bool cancelled = false;
    bool missed = false;  // fell due while suspended

    void arm() {
        std::shared_ptr<Clock> c = clock.lock();
        if (!c || !scheduled || suspended || cancelled)
            return;
        token = c->schedule(next, [weak = weak_from_this(), due = next] {
            if (auto self = weak.lock())
                self->onDue(due);
        });
    }

    void disarm() {
        if (token == 0)
            return;
        if (std::shared_ptr<Clock> c = clock.lock())
            c->cancel(token);
        token = 0;
    }

    // Moves past the firing due at `due`; mutex held.
    void advancePast(Clock::TimePoint due, Clock::TimePoint now) {
        if (interval > Clock::Duration::zero()) {
            next = nextOnGrid(due, interval, now);
        } else {
            scheduled = false;
        }
    }

    void onDue(Clock::TimePoint due) {
        {
            std::lock_guard lock(mutex);
            if (cancelled || suspended || !scheduled || due != next)
                return;
            token = 0;
            std::shared_ptr<Clock> c = clock.lock();
            if (!c)
                return;
            advancePast(due, c->now());
            arm();
        }
        post();
    }

    void post() {
        queue->async([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->deliver();
        });
    }

    void deliver() {
        std::function<void()> h;
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
            if (suspended) {
                missed = true;
                return;
            }
            h = handler;
        }
        if (h)
            h();
    }
};

std::shared_ptr<DispatchTimer> DispatchTimer::create(QueuePtr queue) {
    std::shared_ptr<DispatchTimer> timer(new DispatchTimer());
    timer->impl_ = std::make_shared<Impl>();
    timer->impl_->queue = queue ? std::move(queue) : DispatchQueue::main();
    return timer;
}

DispatchTimer::~DispatchTimer() {
    cancel();
}

void DispatchTimer::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->cancelled)
        impl_->handler = std::move(handler);
}

void DispatchTimer::schedule(Clock::Duration start, Clock::Duration interval) {
    std::shared_ptr<Clock> clock = Clock::currentShared();
    std::lock_guard lock(impl_->mutex);
    if (impl_->cancelled)
        return;
    impl_->disarm();
    impl_->clock = clock;
    impl_->next = clock->now() + std::max(start, Clock::Duration::zero());
    impl_->interval = std::max(interval, Clock::Duration::zero());
    impl_->scheduled = true;
    impl_->missed = false;
    impl_->arm();
}

void DispatchTimer::resume() {
    bool deliverNow = false;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->suspended || impl_->cancelled)
            return;
        impl_->suspended = false;
        std::shared_ptr<Clock> clock = impl_->clock.lock();
        if (impl_->scheduled && clock && impl_->next <= clock->now()) {
            impl_->advancePast(impl_->next, clock->now());
            deliverNow = true;
        }
        deliverNow = deliverNow || impl_->missed;
        impl_->missed = false;
        impl_->arm();
    }
    if (deliverNow)
        impl_->post();
}

void DispatchTimer::suspend() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->suspended || impl_->cancelled)
        return;
    impl_->suspended = true;
    impl_->disarm();
}

void DispatchTimer::cancel() {
    std::function<void()> dropped;
    std::lock_guard lock(impl_->mutex);
    if (impl_->cancelled)
        return;
    impl_->cancelled = true;
    impl_->disarm();
    dropped = std::move(impl_->handler);
    impl_->handler = nullptr;
}

bool DispatchTimer::isCancelled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cancelled;
}

}  // namespace foundation
