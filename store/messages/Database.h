#pragma once
// A thin layer over one SQLite connection (SQLCipher without a key): bound
// arguments only, prepared statements kept for reuse by their text, rows read
// through a callback so no statement is ever left running.
//
// A Database is not thread-safe; the message store only touches it from its
// DatabaseQueue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/foundation/Result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// A text that may be absent: absent binds as SQL NULL.
using Text = std::optional<std::string>;

// One value bound to a "?" of a statement. Views point into the caller's
// strings, which outlive the call that binds them.
class SqlArg {
  public:
    enum class Kind { kNull, kText, kInteger };

    SqlArg(std::nullptr_t) {}
    SqlArg(std::nullopt_t) {}
    SqlArg(const char* text) : kind_(text ? Kind::kText : Kind::kNull), text_(text ? text : "") {}
    SqlArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
    SqlArg(const std::string& text) : kind_(Kind::kText), text_(text) {}
    SqlArg(const Text& text)
        : kind_(text ? Kind::kText : Kind::kNull), text_(text ? std::string_view(*text) : "") {}
    SqlArg(int value) : kind_(Kind::kInteger), integer_(value) {}
    SqlArg(std::int64_t value) : kind_(Kind::kInteger), integer_(value) {}

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    std::int64_t integer() const { return integer_; }

  private:
    Kind kind_ = Kind::kNull;
    std::string_view text_;
    std::int64_t integer_ = 0;
};

using SqlArgs = std::initializer_list<SqlArg>;

// A column's value as read, to copy a row from one file to another.
using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;

// Result codes (extended ones too) that say the file itself is damaged: not
// a database, or pages that do not read as they should. No retry mends it.
bool isDamagedFileCode(int code);
// Result codes that say another connection holds the lock the statement
// needed (a tool with the file open, a backup) past the busy wait.
bool isBusyCode(int code);
// Result codes that say the file could not be written or read now: a full
// disk, an I/O error, a read-only or vanished file, a damaged one, or one
// another connection keeps locked.
bool isStorageFailureCode(int code);

// What a test's write fault plays: a full disk, a damaged file, or one that
// cannot be written.
enum class WriteFault { kFull, kDamaged, kReadOnly };

// Whether a file is known sound. A store over a file it did not make hands
// its connection out at once and checks the whole file meanwhile on a
// connection and a thread of its own (DatabaseQueue::checkInBackground);
// until that check ends, every block handed to the store from another
// thread than the main one waits here.
class SoundGate {
  public:
    enum class State { kSound, kChecking, kDamaged, kStopped };

    State state() const { return state_.load(); }
    bool checking() const { return state() == State::kChecking; }
    // Any thread.
    void settle(State state);
    // Until the check ended; what it ended in.
    State wait();
    // Callers waiting now (tests).
    int waiting() const { return waiting_.load(); }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<State> state_{State::kSound};
    std::atomic<int> waiting_{0};
};

// The current row of a running query; valid only inside the row callback.
class Row {
  public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

    int columnCount() const;
    bool isNull(int column) const;
    // The column as text; absent for NULL.
    Text text(int column) const;
    // The column as text; NULL reads as "".
    std::string string(int column) const;
    // The column's text without a copy, valid until the next row; NULL reads as "".
    std::string_view view(int column) const;
    std::int64_t int64(int column) const;
    // The column as it is stored: NULL, an integer, or text (anything else).
    Value value(int column) const;
    // The column's name as the statement gives it (its alias, if any).
    std::string_view name(int column) const;

  private:
    sqlite3_stmt* statement_;
};

// Which file a path named when a connection opened it, to tell later
// whether the path still names it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;

    static FileIdentity of(const std::filesystem::path& file);
    // Nothing, or another file, is at `file` now.
    bool movedFrom(const std::filesystem::path& file) const;
};

class Database {
  public:
    // How long a statement waits for a lock another connection holds (a
    // tool reading the file, a checkpoint) before it reports the file busy.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens (and creates when missing) the file for reading and writing.
    static foundation::Result<std::unique_ptr<Database>> open(const std::filesystem::path& file);
    // Opens an existing file for reading only (the store's check).
    static foundation::Result<std::unique_ptr<Database>> openForReading(
        const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements without arguments (schema, pragmas).
    foundation::Status exec(std::string_view sql);
    // Runs one statement with bound arguments, reading no rows.
    foundation::Status execute(std::string_view sql, SqlArgs args = {});
    // The same with arguments counted at run time (rows copied column by column).
    foundation::Status execute(std::string_view sql, std::span<const SqlArg> args);
    // Runs a query and hands each row to `onRow`; returning false from it
    // stops early.
    using RowCallback = std::function<bool(const Row&)>;
    foundation::Status query(std::string_view sql, SqlArgs args, const RowCallback& onRow);
    // Convenience for every-row callbacks.
    foundation::Status forEachRow(std::string_view sql, SqlArgs args,
                                  const std::function<void(const Row&)>& onRow);

    // The first column of the first row, if the query yields one.
    std::optional<std::int64_t> queryInt(std::string_view sql, SqlArgs args = {});
    Text queryText(std::string_view sql, SqlArgs args = {});

    int changes() const;
    std::int64_t lastInsertRowId() const;
    bool inTransaction() const;

    // Bytes of the file's pages the connection holds in memory now.
    std::int64_t pageCacheBytes() const;
    // Lets go of the cached pages no statement is using.
    void releaseMemory();

    // "begin exclusive transaction" / "commit transaction" / "rollback transaction".
    foundation::Status beginExclusive();
    foundation::Status commit();
    foundation::Status rollback();

    // Fault injection for tests: while `fault` answers true, every statement
    // that would change the file fails as on a full disk (SQLITE_FULL), a
    // damaged file (SQLITE_CORRUPT) or a read-only one (SQLITE_READONLY);
    // reads go on. An empty function ends it.
    void setWriteFault(std::function<bool()> fault, WriteFault kind = WriteFault::kFull) {
        writeFault_ = std::move(fault);
        writeFaultKind_ = kind;
    }

    // Reads every page of the file and checks the tables' structure
    // ("pragma quick_check"): ok, or a damaged-file error (and the
    // connection marked damaged) when any page is not what it should be.
    foundation::Status checkSound();
    // While `stop` answers true, a running statement ends as interrupted
    // (asked every thousand steps). An empty function ends it.
    void setStop(std::function<bool()> stop);
    // Ends the statement running now as interrupted, also one that reads
    // the whole file in one step (the check). Any thread, while the
    // connection is open.
    void interrupt();
    // How many pages the log may grow to before a commit copies it into the
    // file; 0: never (while the file's check runs, so the file itself stays
    // as it was found).
    void setAutoCheckpoint(int pages);
    // Whether a write could start now: takes the write lock without waiting
    // and gives it back at once. False while another connection holds it.
    bool canTakeWriteLock();
    // Tests: a shorter wait for another connection's lock than kBusyTimeoutMs.
    void setBusyTimeout(int milliseconds);

    const std::string& lastError() const { return lastError_; }
    // How many statements failed because the file could not be written
    // (a full disk, an I/O error, a read-only file, a damaged file): what a
    // caller tells from a statement refused for what it said. Readable from
    // any thread.
    std::uint64_t storageFailures() const { return storageFailures_->load(); }
    // The count itself, for readers that may outlive the connection.
    std::shared_ptr<const std::atomic<std::uint64_t>> storageFailureCount() const {
        return storageFailures_;
    }
    // A statement found the file damaged (see isDamagedFileCode): it stays
    // so for this connection, which writes nothing more to the file (a
    // write fails as SQLITE_CORRUPT). Readable from any thread.
    bool damaged() const { return damaged_->load(); }
    std::shared_ptr<const std::atomic<bool>> damageFlag() const { return damaged_; }
    // The same flag, for the check that finds damage on a connection of its
    // own: this one then writes nothing more either.
    std::shared_ptr<std::atomic<bool>> damageFlagToSet() const { return damaged_; }
    const std::filesystem::path& file() const { return file_; }
    // The file this connection opened is no longer at its path (removed, or
    // its folder removed or renamed): whatever it writes is written to a
    // file nobody will open again. Any thread.
    bool fileMoved() const { return identity_.movedFrom(file_); }
    // Statements currently kept for reuse.
    std::size_t cachedStatementCount() const { return cache_.size(); }

  private:
    struct Cached {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };
    class Lease;

    Database(sqlite3* db, std::filesystem::path file);
    static foundation::Result<std::unique_ptr<Database>> open(const std::filesystem::path& file,
                                                              int flags);
    foundation::Result<Lease> prepare(std::string_view sql, std::span<const SqlArg> args);
    foundation::Status failure(std::string_view what);
    // Counts a failed statement's code as the file's, when it is.
    void noteFailure(int code);

    sqlite3* db_;
    std::filesystem::path file_;
    FileIdentity identity_;
    // Looked up by the statement text without copying it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using StatementCache = std::unordered_map<std::string, Cached, TextHash, std::equal_to<>>;
    StatementCache cache_;
    // The statement asked for last: a bulk write asks for one statement a
    // row, and comparing its text costs less than hashing it.
    StatementCache::value_type* lastStatement_ = nullptr;
    std::string lastError_;
    std::function<bool()> writeFault_;
    WriteFault writeFaultKind_ = WriteFault::kFull;
    int busyTimeoutMs_ = kBusyTimeoutMs;
    std::function<bool()> stop_;
    std::shared_ptr<std::atomic<std::uint64_t>> storageFailures_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<bool>> damaged_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace store
