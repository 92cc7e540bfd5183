// Queues, operation queues and notifications against what a hand-written
// version with the bare primitives costs. Each app benchmark times its raw
// baseline for the same number of iterations after its own loop and reports
// `ratio` = baseline time / app time (1.0: as fast as the baseline).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

namespace {

using foundation::DispatchQueue;
using foundation::NotificationCenter;
using foundation::OperationQueue;

// Operations in one benchmark iteration. Each app loop and its baseline run this many, and
// report() gets it as perIteration, so 10 iterations count as 10,000 operations; changing it on
// one side only would skew the ratio.
constexpr int kBatch = 1000;

// One consumer thread fed through a mutex, a condition variable and a deque:
// the least a serial queue with its own thread could cost.
class HandoffThread {
  public:
    HandoffThread() : thread_([this] { loop(); }) {}
    // Stops the consumer and waits for it to end. Jobs still queued are dropped, because loop()
    // tests stop_ before it takes the next job; call drain() first when they must run.
    ~HandoffThread() {
        {
            // stop_ changes under the mutex so that the consumer cannot test its predicate, miss
            // the change and then sleep through the notification.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void post(std::function<void()> f) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(f));
        }
        cv_.notify_one();
    }

    // Returns once everything posted so far has run.
    void drain() {
        std::unique_lock lock(mutex_);
        // An empty deque is not enough: loop() pops a job before running it, so busy_ covers the
        // one still in progress.
        idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
    }

  private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (stop_)
                return;
            std::function<void()> f = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // The job runs unlocked, so post() can go on appending meanwhile. busy_ was set before
            // the unlock, which keeps drain() from seeing an idle moment between the pop and the
            // call.
            lock.unlock();
            f();
            lock.lock();
            busy_ = false;
            // Waiters are woken only when the last queued job is done. With more jobs waiting,
            // drain()'s condition would be false anyway.
            if (jobs_.empty())
                idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    // Declared last so that the mutex, both condition variables, the deque and the flags exist
    // before the thread starts loop(), which uses them at once.
    std::thread thread_;
};

// Returns the total wall time of n calls, not the time per call; report() does the division.
template <typename F>
double secondsFor(benchmark::IterationCount n, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes totals over all iterations and turns them into time per operation. 3 iterations of 1000 in
// 0.003 s give 3,000,000 ns / 3000 = 1000 ns. Call it after the state loop, when
// state.iterations() is final. An app time of zero yields a ratio of 0 instead of a division by
// zero.
void report(benchmark::State& state, double appSeconds, double baselineSeconds, int perIteration) {
    const double ops = static_cast<double>(state.iterations()) * perIteration;
    state.SetItemsProcessed(static_cast<std::int64_t>(ops));
    state.counters["app_ns"] = appSeconds * 1e9 / ops;
    state.counters["baseline_ns"] = baselineSeconds * 1e9 / ops;
    state.counters["ratio"] = appSeconds > 0 ? baselineSeconds / appSeconds : 0;
}

// ---------------------------------------------------------------------------
// Serial queue: async blocks drained by the pool, against a dedicated thread.

void BM_SerialQueueAsync(benchmark::State& state) {
    auto queue = DispatchQueue::serial("bench");
    std::atomic<std::int64_t> sink{0};
    auto app = [&] {
        for (int i = 0; i < kBatch; ++i)
            queue->async([&sink] { sink.fetch_add(1, std::memory_order_relaxed); });
        // The empty sync() ends each batch as raw.drain() does below, so the time covers running
        // the blocks and not just queueing them.
        queue->sync([] {});
    };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        app();
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Created after the app loop and outside secondsFor(), so neither the thread's start nor its
    // presence affects the app's figure.
    HandoffThread raw;
    const double baseline = secondsFor(state.iterations(), [&] {
        for (int i = 0; i < kBatch; ++i)
            raw.post([&sink] { sink.fetch_add(1, std::memory_order_relaxed); });
        raw.drain();
    });
    report(state, appSeconds, baseline, kBatch);
}
// Real time, because the blocks may run on other threads, whose work the calling thread's CPU time
// would miss.
BENCHMARK(BM_SerialQueueAsync)->UseRealTime();

// ---------------------------------------------------------------------------
// sync() on the queue the caller already runs on: the store calling itself.

void BM_SyncInline(benchmark::State& state) {
    auto queue = DispatchQueue::serial("bench");
    std::int64_t sink = 0;
    std::function<void()> body = [&sink] { ++sink; };
    double appSeconds = 0;
    // The whole timing loop runs inside a block of the queue, which makes each inner sync() a call
    // from the queue onto itself.
    queue->sync([&] {
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            for (int i = 0; i < kBatch; ++i)
                queue->sync(body);
        }
        appSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    const double baseline = secondsFor(state.iterations(), [&] {
        for (int i = 0; i < kBatch; ++i) {
            body();
            // Makes the compiler treat memory as changed each round, so it cannot fold the 1000
            // increments into one addition.
            benchmark::ClobberMemory();
        }
    });
    benchmark::DoNotOptimize(sink);
    report(state, appSeconds, baseline, kBatch);
}
BENCHMARK(BM_SyncInline)->UseRealTime();

// sync() from outside onto an idle queue: what most store calls pay.

void BM_SyncUncontended(benchmark::State& state) {
    auto queue = DispatchQueue::serial("bench");
    std::int64_t sink = 0;
    auto body = [&sink] { ++sink; };
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue->sync(body);
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::mutex mutex;
    const double baseline = secondsFor(state.iterations(), [&] {
        for (int i = 0; i < kBatch; ++i) {
            std::lock_guard lock(mutex);
            body();
        }
    });
    benchmark::DoNotOptimize(sink);
    report(state, appSeconds, baseline, kBatch);
}
BENCHMARK(BM_SyncUncontended)->UseRealTime();

// sync() while another thread syncs into the same queue: the queue passes
// from thread to thread, against two threads sharing one std::mutex.

template <typename Enter>
double contended(benchmark::IterationCount iterations, Enter enter) {
    // Both threads call the same enter object, so it must do its own locking. Only the calling
    // thread's calls are counted and timed; the rival just keeps up the pressure until the timer
    // has stopped.
    std::atomic<bool> stop{false};
    std::thread rival([&] {
        while (!stop.load(std::memory_order_relaxed))
            enter();
    });
    const double seconds = secondsFor(iterations, [&] {
        for (int i = 0; i < kBatch; ++i)
            enter();
    });
    stop = true;
    rival.join();
    return seconds;
}

void BM_SyncCrossThread(benchmark::State& state) {
    auto queue = DispatchQueue::serial("bench");
    // A plain integer although two threads add to it: the queue serialises the increments here,
    // and the mutex does so in the baseline.
    std::int64_t shared = 0;
    auto body = [&shared] { ++shared; };
    std::atomic<bool> stop{false};
    std::thread rival([&] {
        while (!stop.load(std::memory_order_relaxed))
            queue->sync(body);
    });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue->sync(body);
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The rival is joined before the baseline starts. Otherwise it would go on taking processor
    // time and would change shared without holding the baseline's mutex.
    stop = true;
    rival.join();

    std::mutex mutex;
    const double baseline = contended(state.iterations(), [&] {
        std::lock_guard lock(mutex);
        body();
    });
    benchmark::DoNotOptimize(shared);
    report(state, appSeconds, baseline, kBatch);
}
BENCHMARK(BM_SyncCrossThread)->UseRealTime();

// ---------------------------------------------------------------------------
// Operation queue: block operations through a queue of the given width.

void BM_OperationQueue(benchmark::State& state) {
    // The width is the benchmark's argument, 1 or 4. The baseline is the same single consumer
    // thread for both, so the two ratios share one yardstick.
    OperationQueue queue("bench", static_cast<int>(state.range(0)));
    std::atomic<std::int64_t> sink{0};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            queue.addOperation([&sink] { sink.fetch_add(1, std::memory_order_relaxed); });
        }
        queue.waitUntilAllOperationsAreFinished();
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    HandoffThread raw;
    const double baseline = secondsFor(state.iterations(), [&] {
        for (int i = 0; i < kBatch; ++i)
            raw.post([&sink] { sink.fetch_add(1, std::memory_order_relaxed); });
        raw.drain();
    });
    report(state, appSeconds, baseline, kBatch);
}
BENCHMARK(BM_OperationQueue)->Arg(1)->Arg(4)->UseRealTime();

// ---------------------------------------------------------------------------
// Posting a notification to N observers, against calling N std::functions.

void BM_NotificationPost(benchmark::State& state) {
    const int observers = static_cast<int>(state.range(0));
    NotificationCenter center;
    std::int64_t sink = 0;
    std::vector<std::function<void(const foundation::Notification&)>> direct;
    for (int i = 0; i < observers; ++i) {
        auto f = [&sink](const foundation::Notification&) { ++sink; };
        center.addObserver(nullptr, "IMDBActionNotification", f);
        direct.push_back(f);
    }
    // An observer of a name that is not posted, so the center has to tell names apart; the direct
    // calls have no counterpart to it.
    center.addObserver(nullptr, "another name", [](const foundation::Notification&) {});
    foundation::Notification n;
    n.name = "IMDBActionNotification";

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            center.post(n);
    }
    const double appSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One operation is one post, not one observer call: with 10 observers a batch makes 10,000
    // calls but is still reported as 1000 operations.
    const double baseline = secondsFor(state.iterations(), [&] {
        for (int i = 0; i < kBatch; ++i) {
            for (auto& f : direct)
                f(n);
            benchmark::ClobberMemory();
        }
    });
    benchmark::DoNotOptimize(sink);
    report(state, appSeconds, baseline, kBatch);
}
BENCHMARK(BM_NotificationPost)->Arg(1)->Arg(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
