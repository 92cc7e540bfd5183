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
    if (db_)
        damageToSet_ = db_->damageFlagToSet();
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
    std::function<int()> fault;   // guarded by mutex
};

CheckDelay& checkDelay() {
    static auto* instance = new CheckDelay;  // outlives every store
    return *instance;
}

// A check that failed for another reason than damage (an I/O error, no
// memory, a lock) is tried again, first after kFirstRetry, each wait twice
// the last up to kLongestRetry, for as long as the store is open; the user
// is told once when kTellAfterAttempts have failed.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLongestRetry{30000};
constexpr int kTellAfterAttempts = 5;

// The thread doing a queue's held work (runHeld): its blocks do not wait
// for the work they are part of.
thread_local const DatabaseQueue* holdingFor = nullptr;

}  // namespace

void DatabaseQueue::setCheckDelayForTesting(std::function<void()> delay) {
    auto& d = checkDelay();
    std::lock_guard lock(d.mutex);
    d.delay = std::move(delay);
}

void DatabaseQueue::setCheckFaultForTesting(std::function<int()> fault) {
    auto& d = checkDelay();
    std::lock_guard lock(d.mutex);
    d.fault = std::move(fault);
}

void DatabaseQueue::setCheckFailingHandler(std::function<void(const std::string&)> handler) {
    checkFailing_ = std::move(handler);
}

bool DatabaseQueue::sleepUnlessStopped(std::chrono::milliseconds wait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!stopCheck_->load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
    }
    return false;
}

std::unique_ptr<Database> DatabaseQueue::detach() {
    stopCheck();
    std::unique_ptr<Database> db;
    queue_->sync([&] { db = std::move(db_); });
    return db;
}

void DatabaseQueue::runHeld(HeldWork work) {
    if (checker_.joinable())
        checker_.join();  // a check that ended before
    gate_->settle(SoundGate::State::kChecking);
    stopCheck_->store(false);
    checkEnded_ = false;
    checker_ = std::thread([this, work = std::move(work)] {
        foundation::becomeBackgroundThread("vesko-carry");
        holdingFor = this;
        work([stop = stopCheck_] { return stop->load(); });
        holdingFor = nullptr;
        gate_->settle(stopCheck_->load() ? SoundGate::State::kStopped : SoundGate::State::kSound);
        checkEnded_ = true;
    });
}

void DatabaseQueue::checkInBackground(HeldWork whenSound,
                                      std::function<void(Database&)> thenOnQueue) {
    if (checker_.joinable())
        return;
    auto checking = Database::openForReading(file_);
    if (!checking) {
        // No second connection: the check is made here, before the caller goes on.
        bool sound = false;
        queue_->sync([&] {
            sound = db_ && db_->checkSound();
            // The open held the log back for the check; only a damaged
            // file keeps it held (it goes aside as it is).
            if (db_ && !db_->damaged())
                db_->setAutoCheckpoint(kAutoCheckpointPages);
        });
        if (!sound)
            return;
        if (whenSound)
            whenSound([] { return false; });
        if (thenOnQueue)
            inDatabase(thenOnQueue);
        return;
    }
    gate_->settle(SoundGate::State::kChecking);
    stopCheck_->store(false);
    checkEnded_ = false;
    // Until the file is known sound nothing is copied from the log into it:
    // a file found damaged goes aside as it was found. What the main thread
    // writes meanwhile goes to the log only.
    queue_->sync([&] {
        if (db_)
            db_->setAutoCheckpoint(0);
    });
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
        // What runs here once the file is sound is part of the held work.
        holdingFor = this;
        std::function<void()> delay;
        std::function<int()> fault;
        {
            auto& d = checkDelay();
            std::lock_guard lock(d.mutex);
            delay = d.delay;
            fault = d.fault;
        }
        if (delay)
            delay();
        db->setStop([stop = stopCheck_] { return stop->load(); });
        // Only damage is damage: a check that could not read the file now
        // (an I/O error, no memory, a lock) is tried again later, with
        // whatever waits for it still waiting, and the user told if it lasts.
        foundation::Status status;
        std::chrono::milliseconds wait = kFirstRetry;
        for (int attempt = 1; !stopCheck_->load(); ++attempt) {
            const int injected = fault ? fault() : 0;
            status = injected ? foundation::Status::error("check: injected fault", injected)
                              : db->checkSound();
            if (injected && isDamagedFileCode(injected))
                damageToSet_->store(true);
            if (status || db->damaged() || isDamagedFileCode(status.code()) || stopCheck_->load())
                break;
            if (attempt == kTellAfterAttempts && checkFailing_)
                checkFailing_(status.message());
            if (!sleepUnlessStopped(wait))
                break;
            wait = std::min(wait * 2, kLongestRetry);
        }
        if (stopCheck_->load()) {
            gate_->settle(SoundGate::State::kStopped);
            return;
        }
        if (!status) {
            // Damaged: nothing is written to it and it goes aside as it is.
            damageToSet_->store(true);
            gate_->settle(SoundGate::State::kDamaged);
            return;
        }
        // Sound: the log is copied into the file again as it grows, also
        // while the work that follows the check writes.
        if (whenSound) {
            queue_->sync([&] {
                if (db_)
                    db_->setAutoCheckpoint(kAutoCheckpointPages);
            });
            whenSound([stop = stopCheck_] { return stop->load(); });
        }
        // Queued before anything that waited goes on.
        queue_->async([this, thenOnQueue = std::move(thenOnQueue)] {
            if (!db_)
                return;
            db_->setAutoCheckpoint(kAutoCheckpointPages);
            if (thenOnQueue)
                thenOnQueue(*db_);
        });
        // Work cut short by close() did not end.
        gate_->settle(whenSound && stopCheck_->load() ? SoundGate::State::kStopped
                                                      : SoundGate::State::kSound);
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
    if (!gate_->checking() || queue_->isCurrent() || holdingFor == this ||
        foundation::RunLoop::main().isMainThread())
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
