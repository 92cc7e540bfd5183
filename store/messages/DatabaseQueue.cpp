#include "store/messages/DatabaseQueue.h"

#include <chrono>
#include <mutex>
#include <string>

#include "platform/foundation/BackgroundThread.h"
#include "platform/foundation/HeapSetup.h"
#include "platform/foundation/RunLoop.h"

namespace store {

foundation::Result<std::shared_ptr<DatabaseQueue>> DatabaseQueue::open(
    const std::filesystem::path& file) {
    auto db = Database::open(file);
    if (!db)
        return db.status();
    return std::shared_ptr<DatabaseQueue>(new DatabaseQueue(std::move(*db), file));
}

DatabaseQueue::DatabaseQueue(std::unique_ptr<Database> db, std::filesystem::path file)
    : db_(std::move(db)),
      storageFailures_(db_ ? db_->storageFailureCount() : nullptr),
      damaged_(db_ ? db_->damageFlag() : nullptr),
      file_(std::move(file)),
      identity_(FileIdentity::of(file_)),
      queue_(foundation::DispatchQueue::serial("IMDBAction.dbQueue")) {
    if (db_) {
        damageToSet_ = db_->damageFlagToSet();
        db_->setSoundGate(gate_);
    }
}

DatabaseQueue::~DatabaseQueue() {
    stopCheck();
    // A block still queued must not outlive the connection.
    queue_->sync([] {});
}

void DatabaseQueue::close() {
    stopCheck();
    queue_->sync([&] { db_.reset(); });
}

namespace {

struct CheckDelay {
    std::mutex mutex;
    std::function<void()> delay;  // guarded by mutex
};

CheckDelay& checkDelay() {
    static auto* instance = new CheckDelay;  // outlives every store
    return *instance;
}

// How often a check that failed for another reason than damage (an I/O
// error, a lock) is tried again before the file counts as damaged.
constexpr int kCheckAttempts = 3;

}  // namespace

void DatabaseQueue::setCheckDelayForTesting(std::function<void()> delay) {
    auto& d = checkDelay();
    std::lock_guard lock(d.mutex);
    d.delay = std::move(delay);
}

void DatabaseQueue::checkInBackground(std::function<void(Database&)> whenSound,
                                      std::function<void(Database&)> thenOnQueue) {
    if (checker_.joinable())
        return;
    auto checking = Database::openForReading(file_);
    if (!checking) {
        // No second connection: the check is made here, before the caller goes on.
        queue_->sync([&] {
            if (db_ && db_->checkSound() && whenSound) {
                whenSound(*db_);
                if (thenOnQueue)
                    thenOnQueue(*db_);
            }
        });
        return;
    }
    gate_->settle(SoundGate::State::kChecking);
    stopCheck_->store(false);
    checkEnded_ = false;
    {
        std::lock_guard lock(checkingMutex_);
        checking_ = checking->get();
    }
    checker_ = std::thread([this, db = std::shared_ptr<Database>(std::move(*checking)),
                            whenSound = std::move(whenSound),
                            thenOnQueue = std::move(thenOnQueue)]() mutable {
        // The connection goes with the thread; stopCheck() no longer reaches it.
        struct Ended {
            DatabaseQueue& queue;
            ~Ended() {
                std::lock_guard lock(queue.checkingMutex_);
                queue.checking_ = nullptr;
                queue.checkEnded_ = true;
            }
        } ended{*this};
        // The launch draws meanwhile: the drawing thread keeps its core and
        // its reads of the file before the check's.
        foundation::becomeBackgroundThread("vesko-check");
        std::function<void()> delay;
        {
            auto& d = checkDelay();
            std::lock_guard lock(d.mutex);
            delay = d.delay;
        }
        if (delay)
            delay();
        db->setStop([stop = stopCheck_] { return stop->load(); });
        foundation::Status status;
        for (int attempt = 0; attempt < kCheckAttempts && !stopCheck_->load(); ++attempt) {
            status = db->checkSound();
            if (status || db->damaged() || stopCheck_->load())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
        }
        if (stopCheck_->load()) {
            gate_->settle(SoundGate::State::kStopped);
            return;
        }
        if (!status) {
            // Damaged, or not readable time after time: taken for damaged,
            // so nothing is written to it and it goes aside as it is.
            damageToSet_->store(true);
            gate_->settle(SoundGate::State::kDamaged);
            return;
        }
        if (whenSound)
            whenSound(*db);
        gate_->settle(SoundGate::State::kSound);
        if (thenOnQueue) {
            queue_->async([this, thenOnQueue = std::move(thenOnQueue)] {
                if (db_)
                    thenOnQueue(*db_);
            });
        }
    });
}

void DatabaseQueue::stopCheck() {
    if (!checker_.joinable())
        return;
    stopCheck_->store(true);
    // The check reads the whole file in one step, which the progress handler
    // does not see: it is interrupted, again until it ended (an interrupt
    // before its statement began would be lost).
    while (!checkEnded_.load()) {
        {
            std::lock_guard lock(checkingMutex_);
            if (checking_)
                checking_->interrupt();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    checker_.join();
}

bool DatabaseQueue::waitUntilChecked() {
    return gate_->wait() == SoundGate::State::kSound;
}

void DatabaseQueue::awaitCheck() const {
    if (!gate_->checking() || queue_->isCurrent() || foundation::RunLoop::main().isMainThread())
        return;
    gate_->wait();
}

void DatabaseQueue::setWriteFault(std::function<bool()> fault, WriteFault kind) {
    queue_->sync([&] {
        if (db_)
            db_->setWriteFault(std::move(fault), kind);
    });
}

void DatabaseQueue::setBusyTimeout(int milliseconds) {
    queue_->sync([&] {
        if (db_)
            db_->setBusyTimeout(milliseconds);
    });
}

bool DatabaseQueue::canTakeWriteLock() {
    bool can = false;
    queue_->sync([&] { can = db_ && db_->canTakeWriteLock(); });
    return can;
}

bool DatabaseQueue::isClosed() {
    bool closed = false;
    queue_->sync([&] { closed = !db_; });
    return closed;
}

void DatabaseQueue::inDatabase(const std::function<void(Database&)>& block) {
    awaitCheck();
    queue_->sync([&] {
        if (db_)
            block(*db_);
        else
            ++refusedWhileClosed_;
    });
}

bool DatabaseQueue::inTransaction(const std::function<TransactionEnd(Database&)>& block) {
    awaitCheck();
    bool done = false;
    queue_->sync([&] {
        if (!db_) {
            ++refusedWhileClosed_;
            return;
        }
        Database& db = *db_;
        if (db.inTransaction()) {
            const std::string name = "nested_" + std::to_string(++savepointDepth_);
            if (!db.exec("savepoint " + name)) {
                --savepointDepth_;
                return;
            }
            const TransactionEnd end = block(db);
            if (end == TransactionEnd::kRollback)
                db.exec("rollback to " + name);
            done = db.exec("release " + name).isOk() && end == TransactionEnd::kCommit;
            --savepointDepth_;
            return;
        }
        if (!db.beginExclusive())
            return;
        if (block(db) == TransactionEnd::kRollback) {
            db.rollback();
            return;
        }
        if (!db.commit()) {
            db.rollback();
            return;
        }
        done = true;
    });
    return done;
}

namespace {

// The bound `pragma cache_size` answers, in KiB (a positive value counts
// pages).
std::int64_t cacheKiBOf(Database& db, std::int64_t setting) {
    if (setting <= 0)
        return -setting;
    return setting * db.queryInt("pragma page_size").value_or(4096) / 1024;
}

}  // namespace

bool DatabaseQueue::inBulkTransaction(int cacheKiB,
                                      const std::function<TransactionEnd(Database&)>& block) {
    awaitCheck();
    bool done = false;
    bool raised = false;
    queue_->sync([&] {
        if (!db_ || db_->inTransaction()) {
            done = inTransaction(block);
            return;
        }
        Database& db = *db_;
        const std::optional<std::int64_t> resting = db.queryInt("pragma cache_size");
        raised = resting && cacheKiBOf(db, *resting) < cacheKiB &&
                 db.exec("pragma cache_size = " + std::to_string(-cacheKiB)).isOk();
        done = inTransaction(block);
        if (!raised || !db_)
            return;
        // Back to the bound the store keeps at rest; a failure here leaves
        // the larger cache, which costs memory, not data.
        (void)db.exec("pragma cache_size = " + std::to_string(*resting));
        db.releaseMemory();
    });
    // The freed pages were the store's thread's blocks among others: the
    // heap would keep them.
    if (raised)
        foundation::returnFreePagesToSystem();
    return done;
}

}  // namespace store
