#include "store/messages/DatabaseQueue.h"

#include <string>

#include "platform/foundation/HeapSetup.h"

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
      queue_(foundation::DispatchQueue::serial("IMDBAction.dbQueue")) {}

DatabaseQueue::~DatabaseQueue() {
    // A block still queued must not outlive the connection.
    queue_->sync([] {});
}

void DatabaseQueue::close() {
    queue_->sync([&] { db_.reset(); });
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
    queue_->sync([&] {
        if (db_)
            block(*db_);
        else
            ++refusedWhileClosed_;
    });
}

bool DatabaseQueue::inTransaction(const std::function<TransactionEnd(Database&)>& block) {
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
