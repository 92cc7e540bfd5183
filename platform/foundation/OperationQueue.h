#pragma once
// Operation queues: at most maxConcurrentOperationCount operations run at
// once, higher priority first, then in the order added. An operation may be
// asynchronous: it stays running after main() returns until it calls finish()
// (an HTTP request holding one of the queue's places until its reply came).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

enum class OperationPriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

class Operation : public std::enable_shared_from_this<Operation> {
  public:
    virtual ~Operation() = default;

    // Sets the cancelled flag; a queued operation is then finished without
    // running, a running one is expected to look at isCancelled().
    virtual void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }

    void setPriority(OperationPriority p) { priority_ = p; }
    OperationPriority priority() const { return priority_; }
    // Runs on the operation's thread once it is finished (cancelled or not).
    void setCompletionBlock(std::function<void()> block);

    // Asynchronous operations call finish() themselves, from any thread.
    virtual bool isAsynchronous() const { return false; }
    void finish();

    // Blocks the calling thread until the operation is finished.
    void waitUntilFinished();

  protected:
    virtual void main() = 0;

  private:
    friend class OperationQueue;
    void start();

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> enqueued_{false};  // an operation joins one queue, once
    OperationPriority priority_ = OperationPriority::Normal;
    std::mutex mutex_;
    std::condition_variable settledCv_;
    bool settled_ = false;  // finished and its completion block has run
    std::function<void()> completion_;
    std::vector<std::function<void()>> onFinish_;  // used by the queue
};

class BlockOperation : public Operation {
  public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}

  protected:
    void main() override {
        if (block_)
            block_();
    }

  private:
    std::function<void()> block_;
};

class OperationQueue {
  public:
    explicit OperationQueue(std::string name = {}, int maxConcurrentOperationCount = 1);
    ~OperationQueue();  // cancels what is queued and waits for what runs
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // A negative count picks a width from the number of processors; zero
    // holds every operation back until the count is raised.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    void addOperation(std::shared_ptr<Operation> op);
    std::shared_ptr<Operation> addOperation(std::function<void()> block);

    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    // Operations queued or running.
    std::size_t operationCount() const;
    const std::string& name() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace foundation
