#include "store/messages/DatabaseQueue.h"

#include <string>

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

}  // namespace store
