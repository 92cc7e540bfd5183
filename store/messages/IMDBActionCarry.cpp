// IMDBAction: what a damaged file hands on to the store that takes its place.
// Only reads reach the damaged file; it is set aside as it is.

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "app/DebugTrace.h"
#include "store/messages/IMDBAction.h"

namespace {

// How a table's rows are told apart while they are walked.
enum class Key {
    // "id integer primary key": the new store numbers the rows anew.
    kIdColumn,
    // The hidden row id; every column is carried (a text key among them).
    kRowId,
};

struct CarriedTable {
    const char* name;
    Key key;
};

// Kept whole: small tables that make the conversation list, the rooms, the
// user's settings and what was deleted what they were. The rooms' loaded
// marks stay behind on purpose: the new store holds only what the damaged
// file still read and the last session took, so each room's history is
// fetched again when it opens, and the deleted ids (carried below) keep out
// what the user deleted or cleared.
constexpr std::array<CarriedTable, 6> kWholeTables = {{
    {"Message_List_Table", Key::kIdColumn},
    {"Room_Att_Info_Table", Key::kIdColumn},
    {"JID_Att_Table", Key::kIdColumn},
    {"Message_Business_Table", Key::kIdColumn},
    {"Message_Collect_Info_Table", Key::kIdColumn},
    {"Message_Type900Msg_Table", Key::kRowId},
}};

// Tables whose rows written since the session began are carried over.
constexpr std::array<const char*, 3> kSessionTables = {"Message_Info_Table", "Message_ID_Table",
                                                       "Message_MentionSelf_Info_Table"};

// The deleted ids have no row id (`without rowid`): walked by their key.
constexpr const char* kDeletedIdTable = "Message_Deleted_ID_Table";

// At most this many damaged stretches are stepped over in one table.
constexpr int kMaxGaps = 1000;

std::int64_t plus(std::int64_t from, std::int64_t step) {
    return from > std::numeric_limits<std::int64_t>::max() - step
               ? std::numeric_limits<std::int64_t>::max()
               : from + step;
}

// The first row id above `after` whose row reads, when damaged pages lie
// just above `after`: the smallest start from which a look-up reads again,
// found by doubling steps and halving back.
std::optional<std::int64_t> firstReadableAfter(store::Database& db, const std::string& table,
                                               std::int64_t after) {
    const std::string probe =
        "select _rowid_ from " + table + " where _rowid_ > ? order by _rowid_ limit 1";
    struct Answer {
        bool read = false;
        std::optional<std::int64_t> row;
    };
    const auto at = [&](std::int64_t from) {
        Answer answer;
        answer.read = db.query(probe, {from}, [&](const store::Row& row) {
                            answer.row = row.int64(0);
                            return false;
                        }).isOk();
        return answer;
    };
    std::int64_t failed = after;
    std::optional<std::int64_t> reads;
    for (std::int64_t step = 1; step > 0 && failed < std::numeric_limits<std::int64_t>::max();
         step *= 2) {
        const std::int64_t from = plus(after, step);
        if (at(from).read) {
            reads = from;
            break;
        }
        failed = from;
        if (step > std::numeric_limits<std::int64_t>::max() / 2)
            break;
    }
    if (!reads)
        return std::nullopt;
    std::int64_t low = failed, high = *reads;
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        (at(middle).read ? high : low) = middle;
    }
    return at(high).row;
}

// Reads the rows of `table` with a row id above `after`, in row-id order,
// stepping over damaged pages to the rows beyond them; a walk from the other
// end takes what the steps could not reach.
IMDBAction::CarriedRows::Table readTable(store::Database& db, const std::string& table, Key key,
                                         std::int64_t after) {
    IMDBAction::CarriedRows::Table result;
    result.name = table;
    std::map<std::int64_t, std::vector<store::Value>> rows;
    std::vector<int> kept;  // the columns carried
    std::int64_t last = after;
    const auto take = [&](const store::Row& row) {
        if (kept.empty()) {
            for (int c = 1; c < row.columnCount(); ++c) {
                if (key == Key::kIdColumn && row.name(c) == "id")
                    continue;
                kept.push_back(c);
                result.columns.emplace_back(row.name(c));
            }
        }
        std::vector<store::Value> values;
        values.reserve(kept.size());
        for (int c : kept)
            values.push_back(row.value(c));
        last = std::max(last, row.int64(0));
        return rows.emplace(row.int64(0), std::move(values)).second;
    };
    const std::string select =
        "select _rowid_ as carry_key, * from " + table + " where _rowid_ > ? order by _rowid_";
    std::int64_t from = after;
    for (int gap = 0; gap <= kMaxGaps; ++gap) {
        bool readAny = false;
        if (db.query(select, {from}, [&](const store::Row& row) {
                take(row);
                readAny = true;
                return true;
            }))
            break;
        const auto next = firstReadableAfter(db, table, last);
        if (!next)
            break;
        // A row whose id reads but whose columns do not is left behind.
        from = !readAny && *next - 1 <= from ? *next : *next - 1;
        last = std::max(last, from);
    }
    db.query(select + " desc", {after}, take);  // until it meets a row it has
    for (auto& [id, values] : rows)
        result.rows.push_back(std::move(values));
    return result;
}

// The deleted ids, walked by their key from both ends.
IMDBAction::CarriedRows::Table readDeletedIds(store::Database& db) {
    IMDBAction::CarriedRows::Table result;
    result.name = kDeletedIdTable;
    result.columns = {"JID", "MessageID"};
    std::map<std::pair<std::string, std::string>, bool> rows;
    const auto take = [&](const store::Row& row) {
        return rows.emplace(std::pair(row.string(0), row.string(1)), true).second;
    };
    const std::string select =
        std::string("select JID, MessageID from ") + kDeletedIdTable + " order by JID, MessageID";
    if (!db.query(select, {}, take))
        db.query(std::string("select JID, MessageID from ") + kDeletedIdTable +
                     " order by JID desc, MessageID desc",
                 {}, take);
    for (const auto& [key, unused] : rows)
        result.rows.push_back({key.first, key.second});
    return result;
}

constexpr const char* kCreateTakenBefore =
    "create table if not exists Message_Taken_Before_Table(JID text primary key, Date text)";

constexpr const char* kCreateSessionMarks =
    "create table if not exists Message_Session_Mark_Table(TableName text primary key, LastID "
    "integer)";

}  // namespace

IMDBAction::Marks IMDBAction::readMarks(Database& db) {
    Marks marks;
    for (const char* table : kSessionTables)
        marks[table] = db.queryInt(std::string("select max(id) from ") + table).value_or(0);
    return marks;
}

std::optional<IMDBAction::Marks> IMDBAction::readSessionMarks(Database& db) {
    Marks marks;
    const bool read =
        db.forEachRow("select TableName, LastID from Message_Session_Mark_Table", {},
                      [&](const store::Row& row) { marks[row.string(0)] = row.int64(1); })
            .isOk();
    if (!read || marks.empty())
        return std::nullopt;
    return marks;
}

void IMDBAction::writeSessionMarks(Database& db, const Marks& marks) {
    const bool own = !db.inTransaction();
    if (own && !db.beginExclusive())
        return;
    bool written = db.exec(kCreateSessionMarks).isOk();
    for (const auto& [table, id] : marks) {
        written = written && db.execute(
                                   "insert or replace into Message_Session_Mark_Table("
                                   "TableName, LastID) values(?, ?)",
                                   {table, id})
                                 .isOk();
    }
    if (!own)
        return;
    if (!written || !db.commit())
        db.rollback();
}

std::size_t IMDBAction::CarriedRows::rowCount() const {
    std::size_t count = 0;
    for (const auto& table : tables)
        count += table.rows.size();
    return count;
}

IMDBAction::CarriedRows IMDBAction::readCarried(Database& db, const Marks* marks) {
    CarriedRows carried;
    for (const auto& table : kWholeTables)
        carried.tables.push_back(
            readTable(db, table.name, table.key, std::numeric_limits<std::int64_t>::min()));
    carried.tables.push_back(readDeletedIds(db));
    if (marks) {
        for (const char* table : kSessionTables) {
            const auto mark = marks->find(table);
            if (mark != marks->end())
                carried.tables.push_back(readTable(db, table, Key::kIdColumn, mark->second));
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
            // A row the new store holds already (its own settings row, a
            // key it has) stays as it is.
            std::string sql = "insert or ignore into " + table.name + "(";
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
        // The history the old file held comes again (a room's on joining):
        // what each carried row had shown is not counted unread twice.
        if (!db.exec(kCreateTakenBefore) ||
            !db.execute("insert or replace into Message_Taken_Before_Table(JID, Date) select "
                        "JID, max(Date) from Message_List_Table where JID is not null and Date "
                        "is not null group by JID"))
            return store::TransactionEnd::kRollback;
        return store::TransactionEnd::kCommit;
    });
    if (kept)
        hasTakenBefore_ = true;
    debugTrace("imdb: %zu rows of the damaged store %s", carried.rowCount(),
               kept ? "carried over" : "could not be carried over");
}

std::optional<std::string> IMDBAction::takenBeforeSetAside(const std::string& jid) {
    if (!hasTakenBefore_.load() || jid.empty())
        return std::nullopt;
    std::optional<std::string> date;
    dbQueue_->inDatabase([&](Database& db) {
        date = db.queryText("select Date from Message_Taken_Before_Table where JID=?", {jid});
    });
    return date;
}
