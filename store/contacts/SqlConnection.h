#pragma once
// One SQLCipher connection and its statements, as the contacts store uses
// them: the engine's result codes are kept (the store's writers answer them),
// statements finalise themselves, and texts are bound without copying.
//
// Not thread-safe: DBAction serialises every use under its own lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace contacts {

// SQLite result codes the store looks at.
inline constexpr int kSqlOk = 0;
inline constexpr int kSqlError = 1;
inline constexpr int kSqlBusy = 5;
inline constexpr int kSqlRow = 100;
inline constexpr int kSqlDone = 101;

class Statement {
  public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement();
    Statement(Statement&& other) noexcept : statement_(other.statement_) {
        other.statement_ = nullptr;
    }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return statement_ != nullptr; }

    // Parameters count from 1. The text must stay alive until the statement
    // has been stepped (and reset or finalised).
    void bindText(int index, std::string_view text);
    void bindText(int index, const std::optional<std::string>& text);
    void bindInt64(int index, std::int64_t value);
    void bindNull(int index);

    // kSqlRow, kSqlDone or an error code.
    int step();
    void reset();

    int columnCount() const;
    std::string columnName(int column) const;
    bool isNull(int column) const;
    // Absent for NULL.
    std::optional<std::string> text(int column) const;
    // NULL reads as "".
    std::string string(int column) const;
    std::string_view view(int column) const;
    std::int64_t int64(int column) const;

    void finalize();

  private:
    sqlite3_stmt* statement_ = nullptr;
};

class SqlConnection {
  public:
    // Opens the file for reading and writing, creating it when `create`.
    // The connection exists even when the open failed (openCode() tells),
    // as the engine hands out a handle either way.
    static std::unique_ptr<SqlConnection> open(const std::filesystem::path& file, bool create);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    int openCode() const { return openCode_; }
    bool usable() const { return db_ != nullptr && openCode_ == kSqlOk; }

    // Keys the connection with the pass phrase's bytes; the engine's code.
    int key(std::string_view passPhrase);
    // Runs one or more statements without parameters; the engine's code.
    int exec(std::string_view sql);
    // kSqlOk and a statement, or the engine's code and none.
    int prepare(std::string_view sql, Statement& out);
    // Closes the connection. Statements are owned by their Statement
    // objects; should one still be open, the engine closes once it is
    // finalised, so a close never pulls a statement from under its user.
    int close();

    bool autocommit() const;
    int changes() const;
    std::int64_t lastInsertRowId() const;
    std::string lastError() const;

    sqlite3* handle() const { return db_; }

  private:
    SqlConnection(sqlite3* db, int openCode) : db_(db), openCode_(openCode) {}

    sqlite3* db_;
    int openCode_;
};

// True for a table or column name made of letters, digits and "_" only, the
// names the store's schema uses; anything else must never reach SQL text.
bool isPlainIdentifier(std::string_view name);

}  // namespace contacts
