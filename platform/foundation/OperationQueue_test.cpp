#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"

namespace foundation {
namespace {

using namespace std::chrono_literals;

// A gate the test opens once everything it wants queued is queued.
class Gate {
  public:
    void open() { promise_.set_value(); }
    void wait() const { opened_.wait(); }

  private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
};

// An asynchronous operation that finishes when the test says so.
class PendingOperation : public Operation {
  public:
    bool isAsynchronous() const override { return true; }
    bool waitStarted() { return started_.wait_for(30s) == std::future_status::ready; }

  protected:
    void main() override { startedPromise_.set_value(); }

  private:
    std::promise<void> startedPromise_;
    std::future<void> started_ = startedPromise_.get_future();
};

TEST(OperationQueueTest, NeverRunsMoreThanItsWidthAtOnce) {
    for (int width : {1, 2, 4}) {
        SCOPED_TRACE(width);
        OperationQueue queue("width", width);
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        for (int i = 0; i < 200; ++i) {
            queue.addOperation([&] {
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(50us);
                --inside;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(queue.operationCount(), 0u);
        EXPECT_LE(most.load(), width);
        EXPECT_GE(most.load(), 1);
    }
}

TEST(OperationQueueTest, StartsHigherPriorityFirstThenInOrderAdded) {
    OperationQueue queue("priority", 1);
    Gate gate;
    queue.addOperation([&] { gate.wait(); });  // holds the only slot
    std::vector<std::string> order;
    auto add = [&](const char* name, OperationPriority p) {
        auto op = std::make_shared<BlockOperation>([&order, name] { order.push_back(name); });
        op->setPriority(p);
        queue.addOperation(op);
    };
    add("normal 1", OperationPriority::Normal);
    add("low", OperationPriority::Low);
    add("very high", OperationPriority::VeryHigh);
    add("normal 2", OperationPriority::Normal);
    add("very low", OperationPriority::VeryLow);
    add("high", OperationPriority::High);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<std::string>{"very high", "high", "normal 1", "normal 2", "low",
                                               "very low"}));
}

TEST(OperationQueueTest, CancelledQueuedOperationsSkipMainButRunTheirCompletion) {
    OperationQueue queue("cancel", 1);
    Gate gate;
    queue.addOperation([&] { gate.wait(); });
    std::atomic<int> mains{0};
    std::atomic<int> completions{0};
    std::vector<std::shared_ptr<Operation>> ops;
    for (int i = 0; i < 4; ++i) {
        auto op = std::make_shared<BlockOperation>([&] { ++mains; });
        op->setCompletionBlock([&] { ++completions; });
        queue.addOperation(op);
        ops.push_back(op);
    }
    ops[1]->cancel();  // one by itself
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(mains.load(), 3);
    EXPECT_EQ(completions.load(), 4);
    EXPECT_TRUE(ops[1]->isFinished());
    EXPECT_TRUE(ops[1]->isCancelled());
}

TEST(OperationQueueTest, CancelAllFinishesQueuedOnesAndFlagsRunningOnes) {
    OperationQueue queue("cancel all", 1);
    std::atomic<bool> sawCancel{false};
    auto longOp = std::make_shared<PendingOperation>();
    queue.addOperation(longOp);
    std::atomic<int> completions{0};
    std::atomic<int> mains{0};
    for (int i = 0; i < 3; ++i) {
        auto op = std::make_shared<BlockOperation>([&] { ++mains; });
        op->setCompletionBlock([&] { ++completions; });
        queue.addOperation(op);
    }
    ASSERT_TRUE(longOp->waitStarted());
    queue.cancelAllOperations();
    sawCancel = longOp->isCancelled();
    longOp->finish();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(mains.load(), 0);
    EXPECT_EQ(completions.load(), 3);
}

TEST(OperationQueueTest, AsynchronousOperationHoldsItsSlotUntilFinish) {
    OperationQueue queue("async", 1);
    auto pending = std::make_shared<PendingOperation>();
    std::atomic<bool> completed{false};
    pending->setCompletionBlock([&] { completed = true; });
    std::atomic<bool> nextRan{false};
    queue.addOperation(pending);
    queue.addOperation([&] { nextRan = true; });

    ASSERT_TRUE(pending->waitStarted());
    // main() returned; the operation still runs and keeps the only slot.
    work_tracker::waitIdle();  // nothing that can move by itself is left
    EXPECT_TRUE(pending->isExecuting());
    EXPECT_FALSE(nextRan.load());
    EXPECT_EQ(queue.operationCount(), 2u);

    std::thread([&] { pending->finish(); }).join();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(completed.load());
    EXPECT_TRUE(nextRan.load());
    EXPECT_TRUE(pending->isFinished());
    EXPECT_FALSE(pending->isExecuting());
}

TEST(OperationQueueTest, ZeroWidthHoldsOperationsBackUntilRaised) {
    OperationQueue queue("held", 0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        queue.addOperation([&] { ++ran; });
    work_tracker::waitIdle();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(queue.operationCount(), 3u);
    queue.setMaxConcurrentOperationCount(2);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 3);
}

TEST(OperationQueueTest, WaitUntilFinishedReturnsAfterTheCompletionBlock) {
    OperationQueue queue("wait", 2);
    auto op = std::make_shared<BlockOperation>([] {});
    std::atomic<bool> completed{false};
    op->setCompletionBlock([&] { completed = true; });
    queue.addOperation(op);
    op->waitUntilFinished();
    EXPECT_TRUE(completed.load());
    EXPECT_TRUE(op->isFinished());
}

TEST(OperationQueueTest, AnOperationIsAddedOnlyOnce) {
    OperationQueue queue("once", 2);
    std::atomic<int> ran{0};
    auto op = std::make_shared<BlockOperation>([&] { ++ran; });
    queue.addOperation(op);
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    queue.addOperation(op);  // finished already
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
}

TEST(OperationQueueTest, DestructorCancelsQueuedAndWaitsForRunning) {
    std::atomic<int> mains{0};
    std::atomic<int> completions{0};
    std::atomic<bool> runningDone{false};
    std::promise<void> started;
    {
        OperationQueue queue("dying", 1);
        queue.addOperation([&] {
            started.set_value();
            std::this_thread::sleep_for(20ms);
            runningDone = true;
        });
        for (int i = 0; i < 3; ++i) {
            auto op = std::make_shared<BlockOperation>([&] { ++mains; });
            op->setCompletionBlock([&] { ++completions; });
            queue.addOperation(op);
        }
        started.get_future().wait();
    }
    EXPECT_TRUE(runningDone.load());
    EXPECT_EQ(mains.load(), 0);
    EXPECT_EQ(completions.load(), 3);
}

TEST(OperationQueueTest, AnOperationMayWaitForItsOwnQueue) {
    OperationQueue queue("self wait", 2);
    std::promise<void> done;
    queue.addOperation([&] {
        queue.addOperation([] {});
        queue.waitUntilAllOperationsAreFinished();
        done.set_value();
    });
    auto f = done.get_future();
    EXPECT_EQ(f.wait_for(30s), std::future_status::ready);
    queue.waitUntilAllOperationsAreFinished();
}

}  // namespace
}  // namespace foundation
