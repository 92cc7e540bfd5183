#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace foundation {

// ---------------------------------------------------------------------------
// Operation

void Operation::cancel() {
    cancelled_.store(true);
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(block);
}

void Operation::start() {
    if (finished_.load())
        return;
    if (isCancelled()) {
        finish();
        return;
    }
    executing_.store(true);
    main();
    if (!isAsynchronous())
        finish();
}

void Operation::finish() {
    if (finished_.exchange(true))
        return;
    executing_.store(false);
    std::function<void()> completion;
    std::vector<std::function<void()>> onFinish;
    {
        std::lock_guard lock(mutex_);
        completion = std::move(completion_);
        completion_ = nullptr;
        onFinish.swap(onFinish_);
    }
    if (completion)
        completion();
    // Blocks often own the operation's owner: let them go now.
    completion = nullptr;
    {
        std::lock_guard lock(mutex_);
        settled_ = true;
    }
    settledCv_.notify_all();
    for (auto& f : onFinish)
        f();
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    settledCv_.wait(lock, [&] { return settled_; });
}

// ---------------------------------------------------------------------------
// OperationQueue
//
// Operations run on the shared pool. A slot is taken when an operation
// starts and given back when it finishes, which for an asynchronous one may
// be long after its main() returned and from any thread. The work tracker
// counts the pool jobs in flight, not the slots: a slot held by an operation
// waiting for a reply is not work that can move by itself.

struct OperationQueue::Impl : std::enable_shared_from_this<Impl> {
    using Key = std::pair<int, std::uint64_t>;  // (-priority, order added)

    // What a pool thread running operations of a queue is doing.
    struct Runner {
        const Impl* impl;
        const Operation* current;
        std::shared_ptr<Operation> next;  // handed over by current's finish()
        int ran;
    };
    static constexpr int kRunnerBatch = 64;
    static thread_local Runner* tlRunner;

    std::string name;
    mutable std::mutex mutex;
    std::condition_variable changed;
    int width = 1;
    std::map<Key, std::shared_ptr<Operation>> queued;
    std::set<std::shared_ptr<Operation>> running;  // holding a slot
    std::uint64_t nextOrder = 0;
    std::size_t count = 0;  // queued or running, until finished
    work_tracker::Group group;

    int effectiveWidth() const {
        if (width >= 0)
            return width;
        return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    }

    // Takes what may start now; the caller hands it to startAll() unlocked.
    std::vector<std::shared_ptr<Operation>> takeStartable() {
        std::vector<std::shared_ptr<Operation>> ready;
        while (!queued.empty() && static_cast<int>(running.size()) < effectiveWidth()) {
            auto first = queued.begin();
            running.insert(first->second);
            ready.push_back(std::move(first->second));
            queued.erase(first);
            group.begin();
        }
        return ready;
    }

    void startAll(std::vector<std::shared_ptr<Operation>> ready) {
        for (auto& op : ready) {
            detail::runOnPool([self = shared_from_this(), op = std::move(op)]() mutable {
                self->run(std::move(op));
            });
        }
    }

    // Runs `op` and, while each finishes within its own main(), the
    // operation its slot goes to next: a hop through the pool per operation
    // would cost more than most operations. After a batch the thread goes
    // back to the pool so other queues get their turn.
    void run(std::shared_ptr<Operation> op) {
        Runner runner{this, nullptr, nullptr, 0};
        Runner* outer = std::exchange(tlRunner, &runner);
        while (op) {
            runner.current = op.get();
            {
                work_tracker::GroupScope scope(nullptr, &group);
                op->start();
            }
            runner.current = nullptr;
            op = std::move(runner.next);
            runner.next = nullptr;
            ++runner.ran;
            group.end();  // the next one, if any, was counted when it was taken
        }
        tlRunner = outer;
    }

    void finished(const std::shared_ptr<Operation>& op) {
        std::vector<std::shared_ptr<Operation>> ready;
        {
            std::lock_guard lock(mutex);
            running.erase(op);
            --count;
            ready = takeStartable();
        }
        changed.notify_all();
        Runner* r = tlRunner;
        if (!ready.empty() && r && r->impl == this && r->current == op.get() && !r->next &&
            r->ran < kRunnerBatch) {
            r->next = std::move(ready.front());
            ready.erase(ready.begin());
        }
        startAll(std::move(ready));
    }

    void waitUntilEmpty() {
        // An operation waiting for its own queue would wait for ever.
        const std::size_t own = detail::scopesOnThisThread(&group);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return count <= own; });
    }
};

thread_local OperationQueue::Impl::Runner* OperationQueue::Impl::tlRunner = nullptr;

OperationQueue::OperationQueue(std::string name, int maxConcurrentOperationCount)
    : impl_(std::make_shared<Impl>()) {
    impl_->name = std::move(name);
    impl_->width = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue() {
    cancelAllOperations();
    impl_->waitUntilEmpty();
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    std::vector<std::shared_ptr<Operation>> ready;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->width = count;
        ready = impl_->takeStartable();
    }
    impl_->startAll(std::move(ready));
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->width;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
    if (!op || op->isFinished() || op->enqueued_.exchange(true))
        return;
    {
        std::lock_guard lock(op->mutex_);
        op->onFinish_.push_back([impl = impl_, weak = std::weak_ptr<Operation>(op)] {
            if (auto op = weak.lock())
                impl->finished(op);
        });
    }
    std::vector<std::shared_ptr<Operation>> ready;
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->count;
        const Impl::Key key{-static_cast<int>(op->priority()), impl_->nextOrder++};
        impl_->queued.emplace(key, std::move(op));
        ready = impl_->takeStartable();
    }
    impl_->startAll(std::move(ready));
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block) {
    auto op = std::make_shared<BlockOperation>(std::move(block));
    addOperation(op);
    return op;
}

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> dropped;
    std::vector<std::shared_ptr<Operation>> running;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [key, op] : impl_->queued) {
            dropped.push_back(std::move(op));
            // Each finishes on the pool like any operation; count them as work.
            impl_->group.begin();
        }
        impl_->queued.clear();
        running.assign(impl_->running.begin(), impl_->running.end());
    }
    // cancel() is virtual and may do work of its own: no lock held.
    for (auto& op : running)
        op->cancel();
    for (auto& op : dropped)
        op->cancel();
    for (auto& op : dropped) {
        detail::runOnPool([impl = impl_, op] {
            {
                work_tracker::GroupScope scope(nullptr, &impl->group);
                op->finish();
            }
            impl->group.end();
        });
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    impl_->waitUntilEmpty();
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->count;
}

const std::string& OperationQueue::name() const {
    return impl_->name;
}

}  // namespace foundation
