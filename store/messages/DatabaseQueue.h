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
#include <mutex>
#include <thread>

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
    // inTransaction for a write of many pages (a history import): the
    // connection may keep up to `cacheKiB` of the file's pages while the
    // transaction runs, so its pages are not written out and read back
    // before the commit, and after it the cache is back at its bound with
    // its pages let go and handed back to the system. Inside another
    // transaction it is a savepoint of that one, under that one's bound.
    bool inBulkTransaction(int cacheKiB, const std::function<TransactionEnd(Database&)>& block);

    // Closes the connection once the blocks before it have run; the file can
    // then be removed. A block handed in afterwards does not run, and a
    // transaction is not done: each such refusal counts as a storage
    // failure, since what it would have written is not kept.
    void close();
    bool isClosed();

    // Checks the whole file (Database::checkSound) on a connection and a
    // thread of its own, so the caller need not wait for every page to be
    // read. Until the check ends, a statement that would write waits for it,
    // and so does every block handed in from a thread other than the main
    // one (the engine, the pool): nothing is written to the file, and
    // nothing the engine takes is answered, before the file is known sound.
    // The main thread's reads go on meanwhile. `whenSound` runs on the
    // checking connection once the file was found sound, before anything
    // waiting goes on; `thenOnQueue` after it, on this queue's connection.
    // Damage found marks this connection damaged (Database::damaged).
    void checkInBackground(std::function<void(Database&)> whenSound,
                           std::function<void(Database&)> thenOnQueue);
    // Waits until that check ended (at once when none runs); true unless it
    // found the file damaged or was stopped by close().
    bool waitUntilChecked();
    bool checking() const { return gate_->checking(); }
    // What the check ended in (kSound when none ran).
    SoundGate::State checkState() const { return gate_->state(); }
    // Tests: callers waiting for the check now.
    int waitingForCheck() const { return gate_->waiting(); }
    // Tests: runs on the checking thread before the check reads anything,
    // to make it slow; empty for none.
    static void setCheckDelayForTesting(std::function<void()> delay);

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
    // Blocks from other threads than the main one wait for the file's check.
    void awaitCheck() const;
    // Ends the check, if one runs, and waits for its thread.
    void stopCheck();

    std::unique_ptr<Database> db_;  // null once closed; touched only on the queue
    // The connection's failure count, kept readable after a close.
    std::shared_ptr<const std::atomic<std::uint64_t>> storageFailures_;
    std::shared_ptr<const std::atomic<bool>> damaged_;
    std::atomic<std::uint64_t> refusedWhileClosed_{0};
    std::filesystem::path file_;
    FileIdentity identity_;
    foundation::QueuePtr queue_;
    int savepointDepth_ = 0;  // touched only on the queue
    std::shared_ptr<SoundGate> gate_ = std::make_shared<SoundGate>();
    std::shared_ptr<std::atomic<bool>> stopCheck_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> damageToSet_;
    std::thread checker_;  // started and joined by the threads that open and close
    // The check's connection while it is open, to interrupt it.
    std::mutex checkingMutex_;
    Database* checking_ = nullptr;  // guarded by checkingMutex_
    std::atomic<bool> checkEnded_{false};
};

}  // namespace store
