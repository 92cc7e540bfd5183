// IMDBAction: what a damaged file hands on to the store that takes its place.
// Only reads reach the damaged file; it is set aside as it is.

#include <algorithm>
#include <atomic>
#include <functional>
#include <array>
#include <limits>
#include <map>

#include "app/DebugTrace.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/DatabaseQueue.h"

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

// Carried before the new store is handed out: small tables that make the
// conversation list, the rooms, the user's settings and what was deleted
// what they were. The rooms' loaded marks stay behind on purpose: what the
// damaged pages held of a room is fetched again when it opens, and the
// deleted ids (carried below) keep out what the user deleted or cleared.
constexpr std::array<CarriedTable, 6> kWholeTables = {{
    {"Message_List_Table", Key::kIdColumn},
    {"Room_Att_Info_Table", Key::kIdColumn},
    {"JID_Att_Table", Key::kIdColumn},
    {"Message_Business_Table", Key::kIdColumn},
    {"Message_Collect_Info_Table", Key::kIdColumn},
    {"Message_Type900Msg_Table", Key::kRowId},
}};

// Carried on the store's background thread, a batch at a time: every row
// the damaged file still reads, whichever session wrote it.
constexpr std::array<const char*, 3> kMessageTables = {"Message_Info_Table", "Message_ID_Table",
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

std::atomic<std::size_t> carryBatch{2000};

// Reads the rows of `table` with a row id above `after`, in row-id order,
// stepping over damaged pages to the rows beyond them; a walk from the other
// end takes what the steps could not reach. The rows go to `onBatch` a
// batch at a time (at most `batch` rows; false from it stops the walk), so
// a table of millions of rows is never held whole.
using Batch = std::function<bool(IMDBAction::CarriedRows::Table&&)>;
void walkTable(store::Database& db, const std::string& table, Key key, std::int64_t after,
               std::size_t batch, const Batch& onBatch, const std::function<bool()>& stopped) {
    IMDBAction::CarriedRows::Table part;
    part.name = table;
    std::vector<int> kept;  // the columns carried
    std::vector<std::string> columns;
    std::int64_t last = after;
    bool going = true;
    const auto flush = [&] {
        if (part.rows.empty())
            return;
        if (part.columns.empty())
            part.columns = columns;
        going = going && onBatch(std::move(part));
        part = {};
        part.name = table;
        part.columns = columns;
    };
    const auto take = [&](const store::Row& row) {
        if (kept.empty()) {
            for (int c = 1; c < row.columnCount(); ++c) {
                if (key == Key::kIdColumn && row.name(c) == "id")
                    continue;
                kept.push_back(c);
                columns.emplace_back(row.name(c));
            }
            part.columns = columns;
        }
        std::vector<store::Value> values;
        values.reserve(kept.size());
        for (int c : kept)
            values.push_back(row.value(c));
        last = std::max(last, row.int64(0));
        part.rows.push_back(std::move(values));
    };
    const std::string select =
        "select _rowid_ as carry_key, * from " + table + " where _rowid_ > ? order by _rowid_";
    const std::string batchSelect = select + " limit ?";
    std::int64_t from = after;
    int gaps = 0;
    while (going && !stopped()) {
        std::size_t read = 0;
        const auto status = db.query(batchSelect, {from, static_cast<std::int64_t>(batch)},
                                     [&](const store::Row& row) {
                                         take(row);
                                         ++read;
                                         return true;
                                     });
        flush();
        if (status) {
            if (read < batch)
                break;  // the table's end
            from = last;
            continue;
        }
        if (++gaps > kMaxGaps)
            break;
        const auto next = firstReadableAfter(db, table, last);
        if (!next)
            break;
        // A row whose id reads but whose columns do not is left behind.
        from = read == 0 && *next - 1 <= from ? *next : *next - 1;
        last = std::max(last, from);
    }
    if (!going || stopped())
        return;
    // From the other end, down to the last row the walk reached.
    std::size_t inPart = 0;
    db.query(select + " desc", {last}, [&](const store::Row& row) {
        take(row);
        if (++inPart >= batch) {
            std::reverse(part.rows.begin(), part.rows.end());
            flush();
            inPart = 0;
        }
        return going && !stopped();
    });
    std::reverse(part.rows.begin(), part.rows.end());
    flush();
}

// A whole small table, read at once.
IMDBAction::CarriedRows::Table readTable(store::Database& db, const std::string& table, Key key) {
    IMDBAction::CarriedRows::Table whole;
    whole.name = table;
    walkTable(
        db, table, key, std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::size_t>::max() / 2,
        [&](IMDBAction::CarriedRows::Table&& part) {
            if (whole.columns.empty())
                whole.columns = part.columns;
            for (auto& row : part.rows)
                whole.rows.push_back(std::move(row));
            return true;
        },
        [] { return false; });
    return whole;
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

}  // namespace

std::size_t IMDBAction::CarriedRows::rowCount() const {
    std::size_t count = 0;
    for (const auto& table : tables)
        count += table.rows.size();
    return count;
}

void IMDBAction::setCarryBatchForTesting(std::size_t rows) {
    carryBatch = rows ? rows : 2000;
}

IMDBAction::CarriedRows IMDBAction::readCarried(Database& db) {
    CarriedRows carried;
    for (const auto& table : kWholeTables)
        carried.tables.push_back(readTable(db, table.name, table.key));
    carried.tables.push_back(readDeletedIds(db));
    std::erase_if(carried.tables, [](const CarriedRows::Table& t) { return t.rows.empty(); });
    return carried;
}

namespace {

bool insertRows(store::Database& db, const IMDBAction::CarriedRows::Table& table) {
    // A row the new store holds already (its own settings row, a key it
    // has) stays as it is.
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
            return false;
    }
    return true;
}

}  // namespace

bool IMDBAction::insertCarried(store::DatabaseQueue& queue, const CarriedRows& carried) {
    if (carried.tables.empty())
        return true;
    return queue.inTransaction([&](Database& db) {
        for (const auto& table : carried.tables) {
            if (!insertRows(db, table))
                return store::TransactionEnd::kRollback;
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
}

void IMDBAction::takeCarried(const CarriedRows& carried) {
    if (carried.tables.empty())
        return;
    const bool kept = insertCarried(*dbQueue_, carried);
    if (kept)
        *hasTakenBefore_ = true;
    debugTrace("imdb: %zu rows of the damaged store %s", carried.rowCount(),
               kept ? "carried over" : "could not be carried over");
}

void IMDBAction::carryInBackground(std::unique_ptr<Database> from, std::function<void()> whenDone,
                                   std::function<std::unique_ptr<Database>()> makeFrom) {
    if (from)
        takeCarried(readCarried(*from));
    // The queue outlives the work: closing or destroying it waits for it.
    store::DatabaseQueue* queue = dbQueue_.get();
    dbQueue_->runHeld([queue, from = std::shared_ptr<Database>(std::move(from)),
                       whenDone = std::move(whenDone), makeFrom = std::move(makeFrom),
                       takenBefore = hasTakenBefore_](const std::function<bool()>& stopped) mutable {
        if (makeFrom) {
            from = makeFrom();
            if (from && insertCarried(*queue, readCarried(*from)))
                *takenBefore = true;
        }
        std::size_t rows = 0;
        bool kept = true;
        for (const char* table : kMessageTables) {
            if (!from || !kept)
                break;
            walkTable(
                *from, table, Key::kIdColumn, std::numeric_limits<std::int64_t>::min(),
                carryBatch.load(),
                [&](CarriedRows::Table&& part) {
                    kept = queue->inTransaction([&](Database& db) {
                        return insertRows(db, part) ? store::TransactionEnd::kCommit
                                                    : store::TransactionEnd::kRollback;
                    });
                    rows += kept ? part.rows.size() : 0;
                    return kept;
                },
                stopped);
        }
        debugTrace("imdb: %zu message rows of the damaged store carried over%s", rows,
                   kept && !stopped() ? "" : ", not all");
        from.reset();  // a damaged file's connection is parked, never closed
        if (whenDone)
            whenDone();
    });
}

std::optional<std::string> IMDBAction::takenBeforeSetAside(const std::string& jid) {
    if (!hasTakenBefore_->load() || jid.empty())
        return std::nullopt;
    std::optional<std::string> date;
    dbQueue_->inDatabase([&](Database& db) {
        date = db.queryText("select Date from Message_Taken_Before_Table where JID=?", {jid});
    });
    return date;
}
