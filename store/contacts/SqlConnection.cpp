#include "store/contacts/SqlConnection.h"

// The keying calls are declared only for builds with the codec.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include "platform/sqlite/SqliteSetup.h"

namespace contacts {

Statement::~Statement() {
    finalize();
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        statement_ = other.statement_;
        other.statement_ = nullptr;
    }
    return *this;
}

void Statement::finalize() {
    if (statement_ != nullptr) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

void Statement::bindText(int index, std::string_view text) {
    // A null pointer would bind NULL; an empty text must stay a text.
    const char* data = text.data() != nullptr ? text.data() : "";
    sqlite3_bind_text(statement_, index, data, static_cast<int>(text.size()), SQLITE_STATIC);
}

void Statement::bindText(int index, const std::optional<std::string>& text) {
    if (text)
        bindText(index, std::string_view(*text));
    else
        bindNull(index);
}

void Statement::bindInt64(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

void Statement::bindNull(int index) {
    sqlite3_bind_null(statement_, index);
}

int Statement::step() {
    return sqlite3_step(statement_);
}

void Statement::reset() {
    sqlite3_reset(statement_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(statement_);
}

std::string Statement::columnName(int column) const {
    const char* name = sqlite3_column_name(statement_, column);
    return name ? name : "";
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view Statement::view(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    if (text == nullptr)
        return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::optional<std::string> Statement::text(int column) const {
    if (isNull(column))
        return std::nullopt;
    return std::string(view(column));
}

std::string Statement::string(int column) const {
    return std::string(view(column));
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::unique_ptr<SqlConnection> SqlConnection::open(const std::filesystem::path& file, bool create) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    sqlite::prepareSqlite();
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    return std::unique_ptr<SqlConnection>(new SqlConnection(db, rc));
}

SqlConnection::~SqlConnection() {
    close();
}

int SqlConnection::key(std::string_view passPhrase) {
    return sqlite3_key(db_, passPhrase.data(), static_cast<int>(passPhrase.size()));
}

int SqlConnection::exec(std::string_view sql) {
    if (db_ == nullptr)
        return SQLITE_MISUSE;
    std::string text(sql);
    return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
}

int SqlConnection::prepare(std::string_view sql, Statement& out) {
    out.finalize();
    if (db_ == nullptr)
        return SQLITE_MISUSE;
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return rc;
    }
    if (statement == nullptr)  // only white space or a comment
        return SQLITE_MISUSE;
    out = Statement(statement);
    return SQLITE_OK;
}

int SqlConnection::close() {
    if (db_ == nullptr)
        return SQLITE_OK;
    int rc = sqlite3_close(db_);
    if (rc == SQLITE_BUSY)
        rc = sqlite3_close_v2(db_);
    db_ = nullptr;
    return rc;
}

bool SqlConnection::autocommit() const {
    return db_ == nullptr || sqlite3_get_autocommit(db_) != 0;
}

int SqlConnection::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

std::int64_t SqlConnection::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

std::string SqlConnection::lastError() const {
    return db_ ? sqlite3_errmsg(db_) : "no connection";
}

bool isPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace contacts
