// IMDBAction: what a damaged file hands on to the store that takes its place.
// Only reads reach the damaged file; it is set aside as it is.

#include <algorithm>
#include <atomic>
#include <functional>
#include <array>
#include <limits>
#include <map>
#include <mutex>
#include <variant>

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

// Tests: told after each batch the background carry kept.
std::mutex carryHookMutex;
std::function<void(const std::function<bool()>&)> carryHook;  // guarded by carryHookMutex

using Position = IMDBAction::CarryPosition;

// Reads the rows of `table` from `at` on, in row-id order, stepping over
// damaged pages to the rows beyond them; a walk from the other end takes
// what the steps could not reach. The rows go to `onBatch` a batch at a time
// (at most `batch` rows; false from it stops the walk) with where the walk
// goes on after them, so a table of millions of rows is never held whole and
// a walk cut short goes on from there.
using Batch = std::function<bool(IMDBAction::CarriedRows::Table&&, const Position&)>;
void walkTable(store::Database& db, const std::string& table, Key key, Position at,
               std::size_t batch, const Batch& onBatch, const std::function<bool()>& stopped) {
    IMDBAction::CarriedRows::Table part;
    part.name = table;
    std::vector<int> kept;  // the columns carried
    std::vector<std::string> columns;
    std::int64_t last = at.after;
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();  // from the other end
    bool going = true;
    const auto flush = [&](const Position& next) {
        if (part.rows.empty())
            return;
        if (part.columns.empty())
            part.columns = columns;
        going = going && onBatch(std::move(part), next);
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
        part.rows.push_back(std::move(values));
        return row.int64(0);
    };
    const std::string select =
        "select _rowid_ as carry_key, * from " + table + " where _rowid_ > ?";
    if (!at.below) {
        const std::string batchSelect = select + " order by _rowid_ limit ?";
        std::int64_t from = at.after;
        int gaps = 0;
        while (going && !stopped()) {
            std::size_t read = 0;
            const auto status = db.query(batchSelect, {from, static_cast<std::int64_t>(batch)},
                                         [&](const store::Row& row) {
                                             last = std::max(last, take(row));
                                             ++read;
                                             return true;
                                         });
            flush(Position{last, std::nullopt});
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
    } else {
        lowest = *at.below;
    }
    // From the other end, down to the last row the walk reached.
    std::size_t inPart = 0;
    const auto backwards = [&](const store::Row& row) {
        lowest = std::min(lowest, take(row));
        if (++inPart >= batch) {
            std::reverse(part.rows.begin(), part.rows.end());
            flush(Position{last, lowest});
            inPart = 0;
        }
        return going && !stopped();
    };
    if (at.below)
        db.query(select + " and _rowid_ < ? order by _rowid_ desc", {last, *at.below}, backwards);
    else
        db.query(select + " order by _rowid_ desc", {last}, backwards);
    std::reverse(part.rows.begin(), part.rows.end());
    flush(Position{last, lowest});
}

// A whole small table, read at once.
IMDBAction::CarriedRows::Table readTable(store::Database& db, const std::string& table, Key key) {
    IMDBAction::CarriedRows::Table whole;
    whole.name = table;
    walkTable(
        db, table, key, Position{}, std::numeric_limits<std::size_t>::max() / 2,
        [&](IMDBAction::CarriedRows::Table&& part, const Position&) {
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

// What a carry still owes, one row a set-aside file, written in the same
// transaction as the rows it carried: Stage 0 while the small tables are
// owed, then the message table (1 to 3) being walked, After and Below where
// its walk goes on (Below null while it walks forwards). The row goes when
// the carry is done, so a file is carried once.
const std::string kCreateCarryTable = std::string("create table if not exists ") +
                                      IMDBAction::kCarryTable +
                                      "(File text primary key, Stage integer, After integer, "
                                      "Below integer)";

bool saveOwed(store::Database& db, const IMDBAction::OwedCarry& owed) {
    if (!db.exec(kCreateCarryTable))
        return false;
    if (owed.stage > static_cast<int>(kMessageTables.size()))
        return db.execute(std::string("delete from ") + IMDBAction::kCarryTable + " where File=?",
                          {owed.file})
            .isOk();
    return db.execute(std::string("insert or replace into ") + IMDBAction::kCarryTable +
                          "(File, Stage, After, Below) values(?, ?, ?, ?)",
                      {owed.file, std::int64_t{owed.stage}, owed.at.after,
                       owed.at.below ? store::SqlArg(*owed.at.below) : store::SqlArg(nullptr)})
        .isOk();
}

}  // namespace

std::vector<IMDBAction::OwedCarry> IMDBAction::owedCarries(Database& db) {
    std::vector<OwedCarry> owed;
    db.forEachRow(std::string("select File, Stage, After, Below from ") + kCarryTable, {},
                  [&](const store::Row& row) {
                      OwedCarry carry;
                      carry.file = row.string(0);
                      carry.stage = static_cast<int>(row.int64(1));
                      carry.at.after = row.int64(2);
                      if (auto below = row.value(3); std::holds_alternative<std::int64_t>(below))
                          carry.at.below = std::get<std::int64_t>(below);
                      owed.push_back(std::move(carry));
                  });
    return owed;
}

void IMDBAction::setCarryHookForTesting(
    std::function<void(const std::function<bool()>& stopped)> hook) {
    std::lock_guard lock(carryHookMutex);
    carryHook = std::move(hook);
}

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
    // A file that was itself still taking an older one's rows (none: no table).
    carried.owed = owedCarries(db);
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

bool IMDBAction::insertCarried(store::DatabaseQueue& queue, const CarriedRows& carried,
                               const std::string& owedFile) {
    if (carried.tables.empty() && carried.owed.empty() && owedFile.empty())
        return true;
    return queue.inTransaction([&](Database& db) {
        for (const auto& table : carried.tables) {
            if (!insertRows(db, table))
                return store::TransactionEnd::kRollback;
        }
        // What the damaged file still owed of an older one is owed here now,
        // from where it stood: what it had carried comes with its rows.
        for (const auto& older : carried.owed) {
            if (older.file != owedFile && !saveOwed(db, older))
                return store::TransactionEnd::kRollback;
        }
        // The history the old file held comes again (a room's on joining):
        // what each carried row had shown is not counted unread twice.
        if (!db.exec(kCreateTakenBefore) ||
            !db.execute("insert or replace into Message_Taken_Before_Table(JID, Date) select "
                        "JID, max(Date) from Message_List_Table where JID is not null and Date "
                        "is not null group by JID"))
            return store::TransactionEnd::kRollback;
        // The messages are owed from here on.
        if (!owedFile.empty() && !saveOwed(db, OwedCarry{owedFile, 1, {}}))
            return store::TransactionEnd::kRollback;
        return store::TransactionEnd::kCommit;
    });
}

void IMDBAction::takeCarried(const CarriedRows& carried, const std::string& owedFile) {
    const bool kept = insertCarried(*dbQueue_, carried, owedFile);
    if (kept && !carried.tables.empty())
        *hasTakenBefore_ = true;
    debugTrace("imdb: %zu rows of the damaged store %s", carried.rowCount(),
               kept ? "carried over" : "could not be carried over");
}

bool IMDBAction::carryRest(store::DatabaseQueue& queue, Database& from, OwedCarry owed,
                           std::atomic<bool>& takenBefore, const std::function<bool()>& stopped) {
    if (owed.stage <= 0) {
        const CarriedRows carried = readCarried(from);
        if (!insertCarried(queue, carried, owed.file))
            return false;
        if (!carried.tables.empty())
            takenBefore = true;
        owed = OwedCarry{owed.file, 1, {}};
    }
    std::function<void(const std::function<bool()>&)> hook;
    {
        std::lock_guard lock(carryHookMutex);
        hook = carryHook;
    }
    std::size_t rows = 0;
    bool kept = true;
    while (kept && !stopped() && owed.stage <= static_cast<int>(kMessageTables.size())) {
        walkTable(
            from, kMessageTables[owed.stage - 1], Key::kIdColumn, owed.at, carryBatch.load(),
            [&](CarriedRows::Table&& part, const Position& next) {
                // The rows and where the walk goes on after them, together.
                kept = queue.inTransaction([&](Database& db) {
                    OwedCarry after = owed;
                    after.at = next;
                    return insertRows(db, part) && saveOwed(db, after)
                               ? store::TransactionEnd::kCommit
                               : store::TransactionEnd::kRollback;
                });
                if (kept) {
                    rows += part.rows.size();
                    owed.at = next;
                    if (hook)
                        hook(stopped);
                }
                return kept;
            },
            stopped);
        if (!kept || stopped())
            break;
        // The table is done: the next one is owed (none: the carry is).
        OwedCarry next{owed.file, owed.stage + 1, {}};
        kept = queue.inTransaction([&](Database& db) {
            return saveOwed(db, next) ? store::TransactionEnd::kCommit
                                      : store::TransactionEnd::kRollback;
        });
        if (kept)
            owed = next;
    }
    const bool done = owed.stage > static_cast<int>(kMessageTables.size());
    debugTrace("imdb: %zu message rows of %s carried over%s", rows, owed.file.c_str(),
               done ? "" : ", the rest owed");
    return done;
}

void IMDBAction::carryInBackground(const std::string& owedFile, std::unique_ptr<Database> from,
                                   std::function<void()> whenDone,
                                   std::function<std::unique_ptr<Database>()> makeFrom) {
    if (from) {
        takeCarried(readCarried(*from), owedFile);
    } else {
        // Read from a copy made on the carry's thread: the small tables are
        // owed too until it is made.
        dbQueue_->inTransaction([&](Database& db) {
            return saveOwed(db, OwedCarry{owedFile, 0, {}}) ? store::TransactionEnd::kCommit
                                                           : store::TransactionEnd::kRollback;
        });
    }
    // The queue outlives the work: closing or destroying it waits for it.
    store::DatabaseQueue* queue = dbQueue_.get();
    dbQueue_->runHeld([queue, owedFile, from = std::shared_ptr<Database>(std::move(from)),
                       whenDone = std::move(whenDone), makeFrom = std::move(makeFrom),
                       takenBefore = hasTakenBefore_](const std::function<bool()>& stopped) mutable {
        const int stage = makeFrom ? 0 : 1;
        if (makeFrom)
            from = makeFrom();
        const bool done =
            from && carryRest(*queue, *from, OwedCarry{owedFile, stage, {}}, *takenBefore, stopped);
        from.reset();  // a damaged file's connection is parked, never closed
        if (whenDone)
            whenDone();
        // The older carries the damaged file handed on go on now, each from
        // where it stood (or at the next open, if the app ends first).
        if (done && !stopped()) {
            std::vector<OwedCarry> older;
            queue->inDatabase([&](Database& db) { older = owedCarries(db); });
            carryOwed(*queue, older, *takenBefore, stopped);
        }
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
