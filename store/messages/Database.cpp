/*
 * Runs SQL on one SQLite connection and keeps track of whether its file can still be relied on.
 * Both execute and query go through prepare, which finds or compiles the statement, refuses writes
 * to a damaged or moved file, binds the arguments and lends the statement as a Lease; the caller
 * then steps it. Errors pass through noteFailure, which counts storage failures and marks damage.
 * That mark later makes writes fail and has the destructor park the connection instead of closing
 * it. SQLite's own connection mutex is off, so callers must not use one connection from two
 * threads at once.
 */
#include "store/messages/Database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/sqlite/SqliteSetup.h"

namespace store {

namespace {

// Makes "select 1 \n" and "select 1" share one cache entry. Only trailing spaces and newlines go;
// a difference elsewhere in the text makes a separate entry.
std::string_view stripSpace(std::string_view sql) {
    while (!sql.empty() && (sql.back() == ' ' || sql.back() == '\n'))
        sql.remove_suffix(1);
    return sql;
}

}  // namespace

// A prepared statement lent out for one call: a cached one goes back reset
// into the cache, a one-off (the cached one was busy further up the stack) is
// finalised.
class Database::Lease {
  public:
    Lease(sqlite3_stmt* statement, Cached* cached) : statement_(statement), cached_(cached) {}
    // Empties the source, so just one of the two destructors gives the statement back.
    Lease(Lease&& other) noexcept
        : statement_(std::exchange(other.statement_, nullptr)),
          cached_(std::exchange(other.cached_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
        if (!statement_)
            return;
        if (cached_) {
            // The reset ends the statement's read, which would otherwise keep its lock. The
            // bindings are cleared because bound texts point into the caller's memory, which may
            // go after the call.
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
            cached_->inUse = false;
        } else {
            sqlite3_finalize(statement_);
        }
    }
    sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_;
    Cached* cached_;
};

int Row::columnCount() const {
    return sqlite3_column_count(statement_);
}

bool Row::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Text Row::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    if (!bytes)
        return std::nullopt;
    // The length is asked after the text, so it counts the bytes of the converted UTF-8 form.
    // Using it rather than a terminator keeps texts with embedded NUL bytes whole.
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// NULL and "" come out the same; use text() or isNull() where they differ.
std::string Row::string(int column) const {
    return text(column).value_or(std::string());
}

// Points into SQLite's memory: valid only until the statement is stepped, reset or finalised, or
// the column is read as another type. Copy what must outlast the row callback.
std::string_view Row::view(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    if (!bytes)
        return {};
    return std::string_view(reinterpret_cast<const char*>(bytes),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::string_view Row::name(int column) const {
    const char* name = sqlite3_column_name(statement_, column);
    return name ? std::string_view(name) : std::string_view();
}

std::int64_t Row::int64(int column) const {
    // SQLite converts here: NULL reads as 0 and the text "12abc" as 12.
    return sqlite3_column_int64(statement_, column);
}

Value Row::value(int column) const {
    // The type is read before any conversion, as SQLite leaves it undefined afterwards. Floats and
    // blobs take the default branch, so 2.5 comes back as the text "2.5".
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_NULL:
            return nullptr;
        case SQLITE_INTEGER:
            return int64(column);
        default:
            return string(column);
    }
}

void SoundGate::settle(State state) {
    {
        // The state changes under the mutex so that a waiter between its check and its sleep
        // cannot miss the notification.
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    changed_.notify_all();
}

SoundGate::State SoundGate::wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Returns at once if the check has already settled. There is no timeout: a gate left at
    // kChecking blocks its waiters for good.
    changed_.wait(lock, [&] { return state_.load() != State::kChecking; });
    --waiting_;
    return state_.load();
}

foundation::Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file) {
    return open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

foundation::Result<std::unique_ptr<Database>> Database::openForReading(
    const std::filesystem::path& file) {
    // Without the create flag a missing file is an error instead of a new empty database.
    return open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

foundation::Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file,
                                                             int flags) {
    sqlite::prepareSqlite();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message and
        // must still be closed. The handle is null only when it could not be allocated, and
        // closing null does nothing.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return foundation::Status::error("cannot open " + file.string() + ": " + message, rc);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // From here on codes carry detail above the low byte, so comparisons with a primary code must
    // mask it as isDamagedFileCode does.
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Database>(new Database(db, file));
}

FileIdentity FileIdentity::of(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// Compares device and inode, not just existence: if the path held inode 12 at opening and holds 15
// now, another file has taken its place and the answer is true. A missing file also counts as
// moved. When the identity could not be read at opening, the answer stays false.
bool FileIdentity::movedFrom(const std::filesystem::path& file) const {
    if (!known)
        return false;
    const FileIdentity now = of(file);
    return !now.known || now.device != device || now.inode != inode;
}

// SQLite opens (and creates) the file when the connection opens, so the path
// names the connection's file here.
Database::Database(sqlite3* db, std::filesystem::path file)
    : db_(db), file_(std::move(file)), identity_(FileIdentity::of(file_)) {}

namespace {

// Connections of damaged files, never closed: closing the last connection of
// a file copies its log into it (this SQLite cannot be told not to), and a
// damaged file is set aside as it was found, its log beside it. The process
// holds them idle until it ends; a damaged file is rare.
struct ParkedConnections {
    std::mutex mutex;
    std::vector<sqlite3*> connections;  // guarded by mutex
};

void park(sqlite3* db) {
    static auto* parked = new ParkedConnections;  // outlives every store
    // Stores on different threads may be destroyed at the same time.
    std::lock_guard lock(parked->mutex);
    parked->connections.push_back(db);
}

}  // namespace

Database::~Database() {
    // Clearing the map only forgets the statement pointers; the loop below finalises them. It asks
    // for the first statement each time, since the one just finalised can no longer serve as a
    // starting point.
    cache_.clear();
    lastStatement_ = nullptr;
    // Every statement the connection still holds, kept or not: a connection
    // with one left open stays open, and the last one to close is what
    // copies the log into the file and removes it.
    while (sqlite3_stmt* statement = sqlite3_next_stmt(db_, nullptr))
        sqlite3_finalize(statement);
    // Checked after the statements are finalised, so a parked connection holds no read open.
    if (damaged_->load()) {
        park(db_);
        return;
    }
    sqlite3_close(db_);
}

void Database::setAutoCheckpoint(int pages) {
    // Zero or a negative count turns automatic checkpoints off.
    sqlite3_wal_autocheckpoint(db_, pages);
}

// The low byte is the primary code: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11,
// SQLITE_CORRUPT.
bool isDamagedFileCode(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

// Another user of the database holds a lock; the same call may succeed later.
// SQLITE_BUSY_SNAPSHOT, 517, masks to 5 and counts too.
bool isBusyCode(int code) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return true;
        default:
            return false;
    }
}

// True when the file or its storage stood in the way: locked, full, unreadable, read-only,
// unopenable or damaged. A constraint violation or an SQL mistake gives false, as it says nothing
// about the file.
bool isStorageFailureCode(int code) {
    if (isBusyCode(code))
        return true;
    switch (code & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
            return true;
        default:
            return isDamagedFileCode(code);
    }
}

// A damage code does both: it adds to the count and sets the flag. Nothing here clears the flag,
// so one such error is enough to stop writes from then on.
void Database::noteFailure(int code) {
    if (isStorageFailureCode(code))
        ++*storageFailures_;
    if (isDamagedFileCode(code))
        damaged_->store(true);
}

foundation::Status Database::failure(std::string_view what) {
    // Read before any further call on the connection, which could replace the error.
    const int code = sqlite3_extended_errcode(db_);
    noteFailure(code);
    lastError_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    // SQLite may report no error although the call is a failure, as when blank SQL compiles to no
    // statement; SQLITE_ERROR keeps that from looking like success.
    return foundation::Status::error(lastError_, code == SQLITE_OK ? SQLITE_ERROR : code);
}

foundation::Result<Database::Lease> Database::prepare(std::string_view sql,
                                                      std::span<const SqlArg> args) {
    sql = stripSpace(sql);
    StatementCache::value_type* entry = nullptr;
    // Repeating the statement used last, as in a bulk insert, skips the map lookup.
    if (lastStatement_ && lastStatement_->first == sql) {
        entry = lastStatement_;
    } else if (auto it = cache_.find(sql); it != cache_.end()) {
        entry = &*it;
    }
    sqlite3_stmt* statement = nullptr;
    Cached* cached = nullptr;
    // If a row callback runs the SQL that is being stepped, the entry is in use. A second
    // statement is then compiled and cached stays null, so the Lease finalises it and the busy one
    // keeps its place.
    if (entry && !entry->second.inUse) {
        statement = entry->second.statement;
        cached = &entry->second;
        lastStatement_ = entry;
    } else {
        const int rc =
            sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
        if (rc != SQLITE_OK || !statement) {
            sqlite3_finalize(statement);
            return failure("prepare \"" + std::string(sql) + "\"");
        }
        if (!entry) {
            // Elements keep their place when the map grows.
            lastStatement_ = &*cache_.emplace(std::string(sql), Cached{statement, false}).first;
            cached = &lastStatement_->second;
        }
    }
    if (cached)
        cached->inUse = true;
    // Taken before the checks below so that each early return gives the statement back.
    Lease lease(statement, cached);

    // A damaged file is set aside as it is: nothing more is written to it
    // (nor to its log, which closing would copy into it).
    if (damaged_->load() && !sqlite3_stmt_readonly(statement)) {
        lastError_ = "step: the database file is damaged";
        noteFailure(SQLITE_CORRUPT);
        return foundation::Status::error(lastError_, SQLITE_CORRUPT);
    }
    // A file no longer at its path takes nothing: what it would keep is gone
    // when the connection closes. A write inside a transaction is looked at
    // by the commit, which refuses the whole transaction (a bulk write
    // would otherwise ask the file system once a row).
    if (!sqlite3_stmt_readonly(statement) && sqlite3_get_autocommit(db_) && fileMoved()) {
        lastError_ = "step: the database file is no longer at " + file_.string();
        noteFailure(SQLITE_READONLY_DBMOVED);
        return foundation::Status::error(lastError_, SQLITE_READONLY_DBMOVED);
    }
    // The hook is asked about writes only, after the real checks. Its error goes through
    // noteFailure like one from SQLite, so kDamaged also marks the file as damaged.
    if (writeFault_ && !sqlite3_stmt_readonly(statement) && writeFault_()) {
        int code = SQLITE_FULL;
        if (writeFaultKind_ == WriteFault::kDamaged)
            code = SQLITE_CORRUPT;
        else if (writeFaultKind_ == WriteFault::kReadOnly)
            code = SQLITE_READONLY;
        lastError_ = std::string("step: ") + sqlite3_errstr(code);
        noteFailure(code);
        return foundation::Status::error(lastError_, code);
    }
    // SQLite would quietly read a missing argument as NULL, so a wrong count is refused before
    // anything runs. It is the caller's mistake and is not noted as a storage failure.
    if (static_cast<int>(args.size()) != sqlite3_bind_parameter_count(statement)) {
        lastError_ = "wrong number of arguments for \"" + std::string(sql) + "\"";
        return foundation::Status::error(lastError_, SQLITE_RANGE);
    }
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const SqlArg& arg : args) {
        int rc = SQLITE_OK;
        switch (arg.kind()) {
            case SqlArg::Kind::kNull:
                rc = sqlite3_bind_null(statement, index);
                break;
            case SqlArg::Kind::kText:
                // SQLITE_STATIC means the bytes are not copied: the argument's text must stay
                // unchanged until the Lease ends.
                rc = sqlite3_bind_text(statement, index, arg.text().data(),
                                       static_cast<int>(arg.text().size()), SQLITE_STATIC);
                break;
            case SqlArg::Kind::kInteger:
                rc = sqlite3_bind_int64(statement, index, arg.integer());
                break;
        }
        if (rc != SQLITE_OK)
            return failure("bind");
        ++index;
    }
    return lease;
}

// Runs one or more statements without arguments or the cache. It stops at the first that fails;
// outside a transaction, those before it stay done. The ending words are matched in lower case at
// the very start of the text.
foundation::Status Database::exec(std::string_view sql) {
    // Schema, pragmas and savepoints write too: a damaged file takes none of
    // them, nor does one no longer at its path. Ending a transaction stays.
    const bool ends = sql.starts_with("rollback") || sql.starts_with("release");
    if (!ends && damaged_->load()) {
        lastError_ = "exec: the database file is damaged";
        noteFailure(SQLITE_CORRUPT);
        return foundation::Status::error(lastError_, SQLITE_CORRUPT);
    }
    char* error = nullptr;
    // sqlite3_exec needs a terminated string, which a view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        lastError_ = error ? error : "exec failed";
        // The message is SQLite's allocation, so it is copied first and then freed with SQLite's
        // own function.
        sqlite3_free(error);
        noteFailure(sqlite3_extended_errcode(db_));
        return foundation::Status::error(lastError_, sqlite3_extended_errcode(db_));
    }
    return foundation::Status::ok();
}

foundation::Status Database::execute(std::string_view sql, SqlArgs args) {
    return execute(sql, std::span<const SqlArg>(args.begin(), args.size()));
}

foundation::Status Database::execute(std::string_view sql, std::span<const SqlArg> args) {
    auto lease = prepare(sql, args);
    if (!lease)
        return lease.status();
    int rc;
    // Rows are discarded, but stepping to the end is what completes the statement.
    while ((rc = sqlite3_step(lease->get())) == SQLITE_ROW) {
    }
    // The failure reads the connection's error while the lease is still held; the reset follows on
    // return.
    if (rc != SQLITE_DONE)
        return failure("step");
    return foundation::Status::ok();
}

foundation::Status Database::query(std::string_view sql, SqlArgs args, const RowCallback& onRow) {
    auto lease = prepare(sql, std::span<const SqlArg>(args.begin(), args.size()));
    if (!lease)
        return lease.status();
    // One Row serves the whole loop and shows whatever row the statement stands on, so a callback
    // must not keep it.
    const Row row(lease->get());
    int rc;
    while ((rc = sqlite3_step(lease->get())) == SQLITE_ROW) {
        // Stopping early is success, and the lease's reset ends the unfinished read.
        if (!onRow(row))
            return foundation::Status::ok();
    }
    if (rc != SQLITE_DONE)
        return failure("step");
    return foundation::Status::ok();
}

foundation::Status Database::forEachRow(std::string_view sql, SqlArgs args,
                                        const std::function<void(const Row&)>& onRow) {
    return query(sql, args, [&](const Row& row) {
        onRow(row);
        return true;
    });
}

// No row and a failed query both give nullopt, while a NULL column gives 0. Further rows are not
// read.
std::optional<std::int64_t> Database::queryInt(std::string_view sql, SqlArgs args) {
    std::optional<std::int64_t> value;
    query(sql, args, [&](const Row& row) {
        value = row.int64(0);
        return false;
    });
    return value;
}

// No row, a failed query and a NULL column all give nullopt.
Text Database::queryText(std::string_view sql, SqlArgs args) {
    Text value;
    query(sql, args, [&](const Row& row) {
        value = row.text(0);
        return false;
    });
    return value;
}

int Database::changes() const {
    // Counts the rows of the latest insert, update or delete. A select does not reset it, so read
    // it right after the write.
    return sqlite3_changes(db_);
}

std::int64_t Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

bool Database::inTransaction() const {
    // Asks SQLite rather than keeping a flag, because SQLite itself rolls back after some errors.
    // An open savepoint counts as well.
    return sqlite3_get_autocommit(db_) == 0;
}

std::int64_t Database::pageCacheBytes() const {
    int current = 0, highest = 0;
    if (sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) != SQLITE_OK)
        return 0;
    return current;
}

void Database::releaseMemory() {
    sqlite3_db_release_memory(db_);
}

foundation::Status Database::beginExclusive() {
    // SQLite does not class this as read-only, unlike a plain begin, so prepare already refuses it
    // for a damaged or moved file.
    return execute("begin exclusive transaction");
}

// SQLite classes a commit as read-only, so prepare's write checks let it through and they are made
// here. A refused or busy commit leaves the transaction open for the caller to roll back.
foundation::Status Database::commit() {
    // The file may have gone while the transaction wrote (its writes are
    // not looked at one by one), or a read in between found it damaged.
    if (damaged_->load()) {
        lastError_ = "commit: the database file is damaged";
        noteFailure(SQLITE_CORRUPT);
        return foundation::Status::error(lastError_, SQLITE_CORRUPT);
    }
    if (fileMoved()) {
        lastError_ = "commit: the database file is no longer at " + file_.string();
        noteFailure(SQLITE_READONLY_DBMOVED);
        return foundation::Status::error(lastError_, SQLITE_READONLY_DBMOVED);
    }
    return execute("commit transaction");
}

foundation::Status Database::checkSound() {
    std::optional<std::string> verdict;
    // The argument stops the check at the first problem; a sound file yields the single row "ok".
    auto status = query("pragma quick_check(1)", {}, [&](const Row& row) {
        verdict = row.string(0);
        return false;
    });
    // A check that could not run, for example because the file was locked, returns its own error
    // and is not taken as proof of damage.
    if (!status)
        return status;
    if (verdict == "ok")
        return foundation::Status::ok();
    lastError_ = "quick_check: " + verdict.value_or("no answer");
    noteFailure(SQLITE_CORRUPT);
    return foundation::Status::error(lastError_, SQLITE_CORRUPT);
}

bool Database::canTakeWriteLock() {
    if (inTransaction())
        return true;  // this connection's own transaction
    // With no timeout the answer comes at once instead of after the busy wait. The direct
    // sqlite3_exec calls bypass noteFailure, so a lock held elsewhere is not counted as a storage
    // failure.
    sqlite3_busy_timeout(db_, 0);
    const bool taken = sqlite3_exec(db_, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (taken)
        sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
    // Restores the timeout last given to setBusyTimeout.
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    return taken;
}

// SQLite polls the function about every 1000 steps of its virtual machine; a true answer ends the
// running statement with SQLITE_INTERRUPT. The function runs inside that statement, so it must not
// use this connection. An empty one removes the handler, which would otherwise call it.
void Database::setStop(std::function<bool()> stop) {
    stop_ = std::move(stop);
    if (!stop_) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        db_, 1000, [](void* self) { return static_cast<Database*>(self)->stop_() ? 1 : 0; }, this);
}

void Database::interrupt() {
    // SQLite allows this from another thread, provided the connection stays open during the call.
    // The stopped statement's SQLITE_INTERRUPT is not counted as a storage failure.
    sqlite3_interrupt(db_);
}

void Database::setBusyTimeout(int milliseconds) {
    // Remembered because canTakeWriteLock sets the timeout to zero for a moment and must put it
    // back.
    busyTimeoutMs_ = milliseconds;
    sqlite3_busy_timeout(db_, milliseconds);
}

// A rollback counts as read-only to SQLite, so prepare lets it through even when the file is
// damaged or moved.
foundation::Status Database::rollback() {
    return execute("rollback transaction");
}

}  // namespace store
