#pragma once
// One open connection plus the serial queue on which every statement of the
// message store runs. A block handed in runs synchronously; a call made from
// inside a running block runs inline (the queue allows re-entry), and a
// transaction opened inside another becomes a savepoint of it, so a failed
// inner part rolls back only itself.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"
#include "store/messages/Database.h"

namespace store {

enum class TransactionEnd { kCommit, kRollback };

class DatabaseQueue {
  public:
    static foundation::Result<std::shared_ptr<DatabaseQueue>> open(
        const std::filesystem::path& file);
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    void inDatabase(const std::function<void(Database&)>& block);
    // Runs `block` inside one exclusive transaction, committed or rolled back
    // as the block answers. True only when the block's work was committed:
    // false after a rollback, when the transaction could not be begun (the
    // block then did not run) or when the commit failed (rolled back).
    bool inTransaction(const std::function<TransactionEnd(Database&)>& block);

    // Closes the connection once the blocks before it have run; the file can
    // then be removed. A block handed in afterwards does not run, and a
    // transaction is not done: each such refusal counts as a storage
    // failure, since what it would have written is not kept.
    void close();
    bool isClosed();

    // Tests: see Database::setWriteFault.
    void setWriteFault(std::function<bool()> fault, WriteFault kind = WriteFault::kFull);
    // Tests: see Database::setBusyTimeout.
    void setBusyTimeout(int milliseconds);
    // See Database::canTakeWriteLock; false once closed.
    bool canTakeWriteLock();
    // See Database::fileMoved; from any thread, also once closed.
    bool fileMoved() const { return identity_.movedFrom(file_); }
    // See Database::storageFailures, plus the blocks refused once closed;
    // from any thread, also once closed.
    std::uint64_t storageFailures() const {
        return (storageFailures_ ? storageFailures_->load() : 0) + refusedWhileClosed_.load();
    }
    // See Database::damaged; from any thread, also once closed.
    bool damaged() const { return damaged_ && damaged_->load(); }

    const std::filesystem::path& file() const { return file_; }
    bool isCurrent() const { return queue_->isCurrent(); }

  private:
    DatabaseQueue(std::unique_ptr<Database> db, std::filesystem::path file);

    std::unique_ptr<Database> db_;  // null once closed; touched only on the queue
    // The connection's failure count, kept readable after a close.
    std::shared_ptr<const std::atomic<std::uint64_t>> storageFailures_;
    std::shared_ptr<const std::atomic<bool>> damaged_;
    std::atomic<std::uint64_t> refusedWhileClosed_{0};
    std::filesystem::path file_;
    FileIdentity identity_;
    foundation::QueuePtr queue_;
    int savepointDepth_ = 0;  // touched only on the queue
};

}  // namespace store
