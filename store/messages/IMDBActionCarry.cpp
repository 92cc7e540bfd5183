// IMDBAction: what a damaged file hands on to the store that takes its place.
// Only reads reach the damaged file; it is set aside as it is.

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "app/DebugTrace.h"
#include "store/messages/IMDBAction.h"

namespace {

// Kept whole: small tables that make the conversation list, the rooms and the
// user's settings what they were.
constexpr std::array<const char*, 5> kWholeTables = {
    "Message_List_Table", "Room_Att_Info_Table", "JID_Att_Table", "Message_Business_Table",
    "Message_Collect_Info_Table"};

// Tables whose rows written since the store opened are carried over.
constexpr std::array<const char*, 3> kSessionTables = {
    "Message_Info_Table", "Message_ID_Table", "Message_MentionSelf_Info_Table"};

// Reads the rows of `table` with a row id above `after`, in row-id order. A
// damaged page stops a walk: the walk from the other end takes what lies
// beyond it.
IMDBAction::CarriedRows::Table readTable(store::Database& db, const std::string& table,
                                         std::int64_t after) {
    IMDBAction::CarriedRows::Table result;
    result.name = table;
    std::map<std::int64_t, std::vector<store::Value>> rows;
    int idColumn = -1;
    const auto take = [&](const store::Row& row) {
        if (idColumn < 0) {
            for (int c = 0; c < row.columnCount(); ++c) {
                if (row.name(c) == "id")
                    idColumn = c;
                else
                    result.columns.emplace_back(row.name(c));
            }
            if (idColumn < 0)
                return false;
        }
        std::vector<store::Value> values;
        values.reserve(result.columns.size());
        for (int c = 0; c < row.columnCount(); ++c) {
            if (c != idColumn)
                values.push_back(row.value(c));
        }
        return rows.emplace(row.int64(idColumn), std::move(values)).second;
    };
    const std::string select = "select * from " + table + " where id > ? order by id";
    if (!db.query(select, {after}, take))
        db.query(select + " desc", {after}, take);  // until it meets a row it has
    for (auto& [id, values] : rows)
        result.rows.push_back(std::move(values));
    return result;
}

}  // namespace

std::map<std::string, std::int64_t> IMDBAction::readMarks(Database& db) {
    std::map<std::string, std::int64_t> marks;
    for (const char* table : kSessionTables)
        marks[table] = db.queryInt(std::string("select max(id) from ") + table).value_or(0);
    return marks;
}

std::size_t IMDBAction::CarriedRows::rowCount() const {
    std::size_t count = 0;
    for (const auto& table : tables)
        count += table.rows.size();
    return count;
}

IMDBAction::CarriedRows IMDBAction::readCarried(Database& db,
                                                const std::map<std::string, std::int64_t>* marks) {
    CarriedRows carried;
    for (const char* table : kWholeTables)
        carried.tables.push_back(readTable(db, table, std::numeric_limits<std::int64_t>::min()));
    if (marks) {
        for (const char* table : kSessionTables) {
            const auto mark = marks->find(table);
            if (mark != marks->end())
                carried.tables.push_back(readTable(db, table, mark->second));
        }
    }
    std::erase_if(carried.tables, [](const CarriedRows::Table& t) { return t.rows.empty(); });
    return carried;
}

void IMDBAction::takeCarried(const CarriedRows& carried) {
    if (carried.tables.empty())
        return;
    const bool kept = dbQueue_->inTransaction([&](Database& db) {
        for (const auto& table : carried.tables) {
            std::string sql = "insert into " + table.name + "(";
            std::string marks;
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                sql += (c ? "," : "") + table.columns[c];
                marks += c ? ",?" : "?";
            }
            sql += ") values(" + marks + ")";
            std::vector<store::SqlArg> args;
            for (const auto& row : table.rows) {
                args.clear();
                for (const auto& value : row) {
                    if (const auto* text = std::get_if<std::string>(&value))
                        args.emplace_back(*text);
                    else if (const auto* number = std::get_if<std::int64_t>(&value))
                        args.emplace_back(*number);
                    else
                        args.emplace_back(nullptr);
                }
                if (!db.execute(sql, std::span<const store::SqlArg>(args)))
                    return store::TransactionEnd::kRollback;
            }
        }
        return store::TransactionEnd::kCommit;
    });
    debugTrace("imdb: %zu rows of the damaged store %s", carried.rowCount(),
               kept ? "carried over" : "could not be carried over");
}
