#pragma once
// One open connection plus the serial queue on which every statement of the
// message store runs. A block handed in runs synchronously; a call made from
// inside a running block runs inline (the queue allows re-entry), and a
// transaction opened inside another becomes a savepoint of it, so a failed
// inner part rolls back only itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
    // read. Until the check ends, every block handed in from a thread other
    // than the main one (the engine, the pool) waits for it: nothing the
    // engine takes is answered before the file is known sound. The main
    // thread's reads and writes go on meanwhile; its writes stay in the log
    // (nothing is copied into the file until it is known sound). Only
    // damage ends the check as damaged: a check that failed otherwise (an
    // I/O error, no memory) is tried again later, with those blocks still
    // waiting, and the failing handler is told once if it goes on failing.
    // `whenSound` runs on the check's thread once the file was found sound,
    // before anything waiting goes on (held work, as runHeld's: its own
    // blocks do not wait; `stopped` answers true once close() asked it to
    // end); `thenOnQueue` after it, on this queue's connection. Damage found
    // marks this connection damaged (Database::damaged).
    using HeldWork = std::function<void(const std::function<bool()>& stopped)>;
    void checkInBackground(HeldWork whenSound, std::function<void(Database&)> thenOnQueue);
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
    // Tests: asked before each attempt of a check; a result code other than
    // 0 fails that attempt with it instead of reading the file.
    static void setCheckFaultForTesting(std::function<int()> fault);
    // Told (on the check's thread) when the check failed, other than for
    // damage, several times in a row; set before checkInBackground.
    void setCheckFailingHandler(std::function<void(const std::string& error)> handler);

    // Runs `work` on a thread of its own, as the check does: until it ends,
    // blocks handed in from threads other than the main one wait, except
    // the work's own. `stopped` answers true once close() asked it to end.
    void runHeld(HeldWork work);
    // Takes the connection out (the check stopped, the blocks before it
    // run); the queue is closed from then on. Null when already closed.
    std::unique_ptr<Database> detach();

    // SQLite's own default: the log is copied into the file once it holds
    // this many pages.
    static constexpr int kAutoCheckpointPages = 1000;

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
    // Sleeps `wait`; false, at once, when close() asked the check to end.
    bool sleepUnlessStopped(std::chrono::milliseconds wait) const;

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
    std::function<void(const std::string&)> checkFailing_;
};

}  // namespace store
