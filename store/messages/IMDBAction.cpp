// The store itself: the shared instance, opening a file, the schema and the
// helpers every theme uses.

#include "store/messages/IMDBAction.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/SafeName.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBActionInternal.h"
#include "store/messages/LogScan.h"

namespace {

// The shared store and the services it is made with. Never destroyed: the
// engine's and the pool's threads may still ask for the store while the
// process exits, after its static objects are gone (the engine closes its
// stream on its own thread once the app returned from main). The mutex is
// recursive, because the upgrade chain runs while it is held and may reach
// instance() again through the services.
struct Shared {
    std::recursive_mutex mutex;
    std::shared_ptr<IMDBAction> store;       // guarded by mutex
    std::shared_ptr<IMDBServices> services;  // guarded by mutex
    bool closedForExit = false;              // guarded by mutex
};

Shared& shared() {
    static Shared* instance = new Shared;
    return *instance;
}

// The tables, created when the file lacks them; a table that exists keeps its
// columns (older files get the missing business columns below).
constexpr std::array<const char*, 11> kCreateTables = {
    "create table if not exists Message_List_Table(id integer primary key autoincrement,Mode "
    "text,JID text,Title text,Subtitle text,Date text,Look text,Style text,Num text,TDbizid "
    "text,TDsubtype text, TDqno text,TDqcname text,TDstate text,TDsid text,TDsname text,TDstype "
    "text,TDoperator text,TDoptime text,TDmessageBG text,TDscene text,TDloction text,TDtest1 "
    "text,TDtest2 text)",
    "create table if not exists Message_Info_Table(id integer primary key autoincrement,Mode "
    "text,RoomJID text,PhoneJID text,MessageID text,Message text,MessageStatus text,Date "
    "text,Style text,FromSide text,Num text,BigImageOrRecordURL text,SmallImageURL "
    "text,BigImaggOrRecordName text,SmallImageNameOrRecordTime text,TDbizid text,TDsubtype text, "
    "TDqno text,TDqcname text,TDstate text,TDsid text,TDsname text,TDstype text,TDoperator "
    "text,TDoptime text,TDmessageBG text,TDscene text,TDloction text,TDtest1 text,TDtest2 text)",
    "create table if not exists Room_Att_Info_Table(id integer primary key autoincrement,RoomJID "
    "text,Attribute text,AttributeValues text,Role text)",
    "create table if not exists JID_Att_Table(id integer primary key autoincrement,Mode text,JID "
    "text,Save text,Push text,Tone text,Top text,Spare_1 text,Spare_2 text,Spare_3 text)",
    "create table if not exists Message_ID_Table(id integer primary key autoincrement,Mode "
    "text,RoomJID text,PhoneJID text,MegID text,Spare_1 text,Spare_2 text,Spare_3 text)",
    "create table if not exists Message_Collect_Info_Table(id integer primary key "
    "autoincrement,Mode text,RoomJID text,PhoneJID text,MessageID text,Message "
    "text,MessageStatus text,Date text,Style text,FromSide text,Num text,BigImageOrRecordURL "
    "text,SmallImageURL text,BigImaggOrRecordName text,SmallImageNameOrRecordTime text,Spare_1 "
    "text,Spare_2 text,Spare_3 text)",
    "create table if not exists Message_Business_Table(id integer primary key autoincrement,Mode "
    "text,JID text,Title text,Subtitle text,Date text,Style text,TDbizid text,TDsubtype text, "
    "TDqno text,TDqcname text,TDstate text,TDsid text,TDsname text,TDstype text,TDoperator "
    "text,TDoptime text,TDmessageBG text,TDscene text,TDloction text,TDtest1 text,TDtest2 text)",
    "create table if not exists Message_LoadedAll_Table(JID text primary key,TDType text,TDSpe1 "
    "text,TDSpe2 text,TDSpe3 text)",
    "create table if not exists Message_Type900Msg_Table(ID text primary key,MsgID text,MsgType "
    "text,RoomJID text,TDBizid text,TDContent text,TDTime text,TDFlag text,TDSpe1 text,TDSpe2 "
    "text,TDSpe3 text)",
    "create table if not exists Message_MentionSelf_Info_Table(id integer primary key,Mode "
    "text,RoomJID text,PhoneJID text,MessageID text,Message text,Date text,Spare_1 text,Spare_2 "
    "text,Spare_3 text)",
    imdb::kCreateDeletedIdTable,
};

// The fifteen business columns that files made before them lack.
constexpr std::array<const char*, 15> kBusinessColumns = {
    "TDbizid",     "TDsubtype", "TDqno",     "TDqcname",   "TDstate",
    "TDsid",       "TDsname",   "TDstype",   "TDoperator", "TDoptime",
    "TDmessageBG", "TDscene",   "TDloction", "TDtest1",    "TDtest2",
};
constexpr std::array<const char*, 3> kTablesWithBusinessColumns = {
    "Message_List_Table", "Message_Info_Table", "Message_Business_Table"};

// What the reads and writes look rows up by. An index entry ends with the
// row id, so (..., Date) also serves "order by Date, id". One-to-one and
// group-send reads name both the peer and the room marker; with both in one
// index the planner never walks the marker's hundreds of thousands of rows.
// The chat's history reads (count, pages, newest rows) also test TDbizid
// and Style; the two history indexes carry those columns and the row id in
// the reads' order, so counting a long conversation and skipping to its
// newest page walk index entries only, never the table.
constexpr std::array<const char*, 14> kCreateIndexes = {
    "create index if not exists IMDB_Info_MessageID on Message_Info_Table(MessageID)",
    "create index if not exists IMDB_Info_PhoneJID_RoomJID_Date on Message_Info_Table(PhoneJID, "
    "RoomJID, Date)",
    "create index if not exists IMDB_Info_RoomJID_Date on Message_Info_Table(RoomJID, Date)",
    "create index if not exists IMDB_Info_History on Message_Info_Table(PhoneJID, RoomJID, "
    "TDbizid, Date, id, Style)",
    "create index if not exists IMDB_Info_RoomHistory on Message_Info_Table(RoomJID, TDbizid, "
    "Date, id)",
    "create index if not exists IMDB_List_JID on Message_List_Table(JID)",
    "create index if not exists IMDB_RoomAtt_RoomJID on Room_Att_Info_Table(RoomJID, Attribute)",
    "create index if not exists IMDB_JIDAtt_JID on JID_Att_Table(JID)",
    "create index if not exists IMDB_MessageID_MegID on Message_ID_Table(MegID)",
    "create index if not exists IMDB_Business_JID on Message_Business_Table(JID)",
    "create index if not exists IMDB_Type900_MsgID on Message_Type900Msg_Table(MsgID)",
    // The unsent check every half minute reads the own messages still
    // waiting or failed: a handful, found without reading every message.
    "create index if not exists IMDB_Info_Unsent on Message_Info_Table(MessageStatus) where "
    "MessageStatus = 4 Or MessageStatus = 0",
    // Every room opened and left asks for its mentions.
    "create index if not exists IMDB_MentionSelf_RoomJID on "
    "Message_MentionSelf_Info_Table(RoomJID)",
    imdb::kCreateDeletedIdIndex,
};

}  // namespace

IMDBAction::IMDBAction(std::shared_ptr<store::DatabaseQueue> queue,
                       std::shared_ptr<IMDBServices> services)
    : dbQueue_(std::move(queue)), services_(std::move(services)) {}

namespace {

// A rename that never replaces what is at `to`: false with errno EEXIST
// when something is there.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    return ::unlink(from.c_str()) == 0;
}

constexpr std::array<const char*, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix) {
    return file.parent_path() / (file.filename().string() + suffix);
}

bool nameTaken(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::symlink_status(file, error).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

foundation::Result<std::filesystem::path> IMDBAction::setAsideDamagedFile(
    const std::filesystem::path& file) {
    const std::string stamp = foundation::formatDate(foundation::Date::now(), "yyyyMMdd-HHmmss");
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    for (int n = 1; n <= 100; ++n) {
        const std::filesystem::path aside =
            file.parent_path() / (stem + "-damaged-" + stamp +
                                  (n > 1 ? "-" + std::to_string(n) : std::string()) + extension);
        bool taken = nameTaken(aside);
        for (const char* suffix : kCompanionSuffixes)
            taken = taken || nameTaken(withSuffix(aside, suffix));
        if (taken)
            continue;
        if (!renameNoReplace(file, aside)) {
            if (errno == EEXIST)
                continue;
            return foundation::Status::error("cannot set " + file.string() +
                                             " aside: " + std::generic_category().message(errno));
        }
        // The log and the lock files go with it: left beside a new file of
        // the same name they would be taken as its own.
        for (const char* suffix : kCompanionSuffixes) {
            const auto companion = withSuffix(file, suffix);
            if (nameTaken(companion) && !renameNoReplace(companion, withSuffix(aside, suffix)))
                return foundation::Status::error("cannot set " + companion.string() + " aside: " +
                                                 std::generic_category().message(errno));
        }
        return aside;
    }
    return foundation::Status::error("no free name to set " + file.string() + " aside");
}

// The log's index (-shm) is rebuilt by whichever process opens the file
// first, and the open makes a log and an index where there were none. What
// was found beside a file is noted before it is opened, so a file found
// damaged goes aside with its companions as they were; its log is read
// first, to find damage in its middle before SQLite takes the bad frame for
// its end.
struct IMDBAction::Found {
    // SQLite's index of a log stays far below this; a larger file is not
    // read into memory and is left as the open made it.
    static constexpr std::uintmax_t kMaxIndexBytes = 16 * 1024 * 1024;

    explicit Found(const std::filesystem::path& file) : file(file) {
        for (std::size_t i = 0; i < kCompanionSuffixes.size(); ++i)
            present[i] = nameTaken(withSuffix(file, kCompanionSuffixes[i]));
        logBytes = logSize(file);
        log = store::scanLog(withSuffix(file, "-wal"));
        const auto index = withSuffix(file, "-shm");
        std::error_code error;
        const auto size = std::filesystem::file_size(index, error);
        if (!error && size <= kMaxIndexBytes) {
            std::ifstream in(index, std::ios::binary);
            std::string bytes(size, '\0');
            if (in.read(bytes.data(), static_cast<std::streamsize>(size)))
                this->index = std::move(bytes);
        }
    }

    // The log's size (0 when there is none).
    static std::uintmax_t logSize(const std::filesystem::path& file) {
        std::error_code error;
        const auto size = std::filesystem::file_size(withSuffix(file, "-wal"), error);
        return error ? 0 : size;
    }

    // Puts back, beside the file now at `at`, what the open changed; the
    // file must no longer be open.
    void restoreAt(const std::filesystem::path& at) const {
        for (std::size_t i = 0; i < kCompanionSuffixes.size(); ++i) {
            const auto companion = withSuffix(at, kCompanionSuffixes[i]);
            std::error_code error;
            if (!present[i]) {
                std::filesystem::remove(companion, error);
                continue;
            }
            if (std::string_view(kCompanionSuffixes[i]) == "-shm" && index) {
                std::ofstream out(companion, std::ios::binary | std::ios::trunc);
                out.write(index->data(), static_cast<std::streamsize>(index->size()));
            }
        }
    }

    std::filesystem::path file;
    std::array<bool, kCompanionSuffixes.size()> present{};
    std::optional<std::string> index;
    std::uintmax_t logBytes = 0;
    store::LogScan log;
};

namespace {

// Sets the damaged file aside and tells the user where it went; the error
// (with the file left where it was) when it cannot be moved.
foundation::Result<std::filesystem::path> setAsideAndTell(const std::filesystem::path& file,
                                                          IMDBServices& services) {
    auto aside = IMDBAction::setAsideDamagedFile(file);
    if (!aside) {
        debugTrace("imdb: %s", aside.status().message().c_str());
        return aside;
    }
    debugTrace("imdb: damaged store set aside as %s", aside->c_str());
    services.messageStoreSetAside(file, *aside);
    return aside;
}

// Where a readable copy of a set-aside file whose log is damaged is made.
std::filesystem::path carryCopyOf(const std::filesystem::path& aside) {
    return aside.parent_path() / (aside.filename().string() + ".carry");
}

void removeCopy(const std::filesystem::path& copy) {
    std::error_code error;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(withSuffix(copy, suffix), error);
}

// A readable copy of the set-aside pair at `aside`: the file with every
// committed frame of its log that checks. Neither is written.
std::unique_ptr<store::Database> copyToCarry(const std::filesystem::path& aside) {
    const std::filesystem::path copy = carryCopyOf(aside);
    removeCopy(copy);  // one a carry cut short left
    if (auto made = store::copyWithLog(aside, withSuffix(aside, "-wal"), copy); !made) {
        debugTrace("imdb: %s", made.message().c_str());
        return nullptr;
    }
    auto db = store::Database::open(copy);
    return db ? std::move(*db) : nullptr;
}

}  // namespace

store::DatabaseQueue::HeldWork IMDBAction::carryOwedWork(std::vector<OwedCarry> owed) {
    store::DatabaseQueue* queue = dbQueue_.get();
    return [queue, owed = std::move(owed),
            takenBefore = hasTakenBefore_](const std::function<bool()>& stopped) {
        carryOwed(*queue, owed, *takenBefore, stopped);
    };
}

void IMDBAction::carryOwed(store::DatabaseQueue& queue, const std::vector<OwedCarry>& owed,
                           std::atomic<bool>& takenBefore, const std::function<bool()>& stopped) {
    const std::filesystem::path folder = queue.file().parent_path();
    for (const OwedCarry& carry : owed) {
        if (stopped())
            return;
        auto aside = foundation::safeJoin(folder, carry.file);
        if (!aside || !nameTaken(*aside)) {
            // The file is gone (the user removed it): nothing more comes.
            debugTrace("imdb: %s is gone; its carry ends", carry.file.c_str());
            queue.inTransaction([&](Database& db) {
                return db.execute(std::string("delete from ") + kCarryTable + " where File=?",
                                  {carry.file})
                           ? store::TransactionEnd::kCommit
                           : store::TransactionEnd::kRollback;
            });
            continue;
        }
        auto from = copyToCarry(*aside);
        if (from)
            carryRest(queue, *from, carry, takenBefore, stopped);
        from.reset();
        removeCopy(carryCopyOf(*aside));
    }
}

foundation::Result<std::shared_ptr<IMDBAction>> IMDBAction::replaceDamaged(
    const std::filesystem::path& path, const std::shared_ptr<IMDBServices>& services,
    std::unique_ptr<Database> damaged, const std::shared_ptr<const Found>& found) {
    // Nothing written to the log since the file was found: its index goes
    // back as found too, once the damaged connection let go of it.
    const bool nothingWritten = found && Found::logSize(path) == found->logBytes;
    const bool logDamaged = found && found->log.damaged;
    auto aside = setAsideAndTell(path, *services);
    if (!aside)
        return aside.status();
    auto opened = openWithoutUpgrade(path, services);
    if (!opened)
        return opened;
    const std::string owedFile = aside->filename().string();
    if (logDamaged) {
        // Nothing opens the pair set aside: what it holds is read from a
        // copy with the log's frames that check applied.
        (*opened)->carryInBackground(
            owedFile, nullptr, [copy = carryCopyOf(*aside)] { removeCopy(copy); },
            [from = *aside] { return copyToCarry(from); });
    } else {
        (*opened)->carryInBackground(owedFile, std::move(damaged),
                                     [found, nothingWritten, at = *aside] {
                                         if (nothingWritten)
                                             found->restoreAt(at);
                                     });
    }
    return opened;
}

foundation::Result<std::shared_ptr<IMDBAction>> IMDBAction::openOrSetAside(
    const std::filesystem::path& path, const std::shared_ptr<IMDBServices>& services) {
    const auto found = std::make_shared<const Found>(path);
    if (found->log.damaged) {
        // A log damaged in its middle: SQLite would take the bad frame for
        // its end and lose every commit after it, then write over them.
        debugTrace("imdb: the log of %s is damaged at frame %llu", path.c_str(),
                   static_cast<unsigned long long>(found->log.badFrame));
        return replaceDamaged(path, services, nullptr, found);
    }
    std::unique_ptr<Database> damaged;
    auto opened = openWithoutUpgrade(path, services, &damaged);
    // Nothing is opened over a damaged file: it goes aside first, as found.
    if (!opened && store::isDamagedFileCode(opened.status().code()))
        return replaceDamaged(path, services, std::move(damaged), found);
    if (opened)
        (*opened)->found_ = found;
    return opened;
}

std::shared_ptr<IMDBAction> IMDBAction::instance() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (s.closedForExit)
        return nullptr;
    std::shared_ptr<IMDBServices> services = s.services;
    if (!services)
        services = std::make_shared<AppIMDBServices>(MySingleton::instance());
    if (s.store && s.store->dbQueue().fileMoved() && !s.store->dbQueue().damaged() &&
        !s.store->dbQueue().isCurrent()) {
        // The file was removed or its folder went: the old connection takes
        // nothing more (its writes would go to a file nobody opens again),
        // but its rows stay readable for whoever holds it. A file at the path
        // again (the folder back, or a new file in it) is the store from now.
        const std::filesystem::path file = s.store->dbQueue().file();
        std::error_code error;
        if (!std::filesystem::is_directory(file.parent_path(), error))
            return s.store;
        auto reopened = openOrSetAside(file, services);
        if (!reopened)
            return s.store;
        debugTrace("imdb: the store's file was gone from its path; opened %s again", file.c_str());
        s.store = *reopened;
        std::shared_ptr<IMDBAction> store = s.store;
        store->IMDBUpdate();
        return store;
    }
    if (s.store) {
        // A call from a block on the store's own queue cannot close it; the
        // next call from outside does.
        if (!s.store->dbQueue().damaged() || s.store->dbQueue().isCurrent())
            return s.store;
        // Found damaged: its connection goes on reading (nothing is written
        // to it) while what the file still reads goes on to the new store.
        const std::shared_ptr<IMDBAction> damaged = std::move(s.store);
        const std::filesystem::path file = damaged->dbQueue().file();
        auto replaced =
            replaceDamaged(file, services, damaged->dbQueue().detach(), damaged->found_);
        if (!replaced)
            return nullptr;
        s.store = *replaced;
        std::shared_ptr<IMDBAction> store = s.store;
        store->IMDBUpdate();
        return store;
    }
    const std::string userName = services->userName();
    if (userName.empty())
        return nullptr;
    auto path = databasePath(services->documentsFolder(), userName);
    if (!path)
        return nullptr;
    auto opened = openOrSetAside(*path, services);
    if (!opened)
        return nullptr;
    // Published before the chain runs, so a step that asks for the store
    // through instance() gets the one being upgraded.
    s.store = *opened;
    std::shared_ptr<IMDBAction> store = s.store;
    store->IMDBUpdate();
    return store;
}

void IMDBAction::setSharedServices(std::shared_ptr<IMDBServices> services) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.services = std::move(services);
}

void IMDBAction::resetDb() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.store.reset();
}

void IMDBAction::closeShared() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (s.store)
        s.store->dbQueue().close();
    s.store.reset();
}

void IMDBAction::closeForExit() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.closedForExit = true;
    if (s.store)
        s.store->dbQueue().close();
    s.store.reset();
}

void IMDBAction::openAgainAfterExitForTesting() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.closedForExit = false;
}

foundation::Result<std::filesystem::path> IMDBAction::databasePath(const std::string& folder,
                                                                   const std::string& userName) {
    if (userName.empty())
        return foundation::Status::error("no user name");
    return foundation::safeJoin(folder, "IM_" + userName + ".db");
}

foundation::Result<std::shared_ptr<IMDBAction>> IMDBAction::openFile(
    const std::filesystem::path& file, std::shared_ptr<IMDBServices> services) {
    auto store = openWithoutUpgrade(file, std::move(services));
    if (store)
        (*store)->IMDBUpdate();
    return store;
}

namespace {

// The name a "create ... if not exists <name>" statement makes.
std::string_view madeName(std::string_view sql) {
    constexpr std::string_view kMarker = "if not exists ";
    sql.remove_prefix(sql.find(kMarker) + kMarker.size());
    return sql.substr(0, sql.find_first_of("( "));
}

// What the open finds in a file: whether it holds the store's tables, and
// whether it holds all of them and their indexes at the current mark, so
// that the open writes nothing to it.
struct SchemaFound {
    bool made = false;
    bool current = false;
    bool takenBefore = false;
    bool carryOwed = false;
    int version = 0;
};

foundation::Result<SchemaFound> findSchema(store::Database& db) {
    std::set<std::string, std::less<>> names;
    auto status = db.forEachRow("select name from sqlite_master", {},
                                [&](const store::Row& row) { names.insert(row.string(0)); });
    if (!status)
        return status;
    SchemaFound found;
    found.version = static_cast<int>(db.queryInt("pragma user_version").value_or(0));
    found.made = names.count("Message_Info_Table") != 0;
    found.takenBefore = names.count("Message_Taken_Before_Table") != 0;
    found.carryOwed = names.count(IMDBAction::kCarryTable) != 0;
    found.current = found.version == kIMDBCurrentVersion;
    for (const char* sql : kCreateTables)
        found.current = found.current && names.count(madeName(sql)) != 0;
    for (const char* sql : kCreateIndexes)
        found.current = found.current && names.count(madeName(sql)) != 0;
    return found;
}

}  // namespace

foundation::Result<std::shared_ptr<IMDBAction>> IMDBAction::openWithoutUpgrade(
    const std::filesystem::path& file, std::shared_ptr<IMDBServices> services,
    std::unique_ptr<Database>* damagedOut) {
    auto queue = store::DatabaseQueue::open(file);
    if (!queue)
        return queue.status();
    foundation::Status status;
    bool checkLater = false;
    bool takenBefore = false;
    int version = -1;
    std::vector<OwedCarry> owed;
    (*queue)->inDatabase([&](Database& db) {
        auto found = findSchema(db);
        if (!found) {
            status = found.status();
            return;
        }
        // Known sound before anything is answered from it: damage a later
        // read would meet is found while the file is still the one found
        // here (it goes aside as it is, with what was written since in its
        // log). Every file the open did not make is checked on a thread of
        // its own while the caller goes on, whatever the last exit was
        // (closed, crashed, killed) and whether or not it is upgraded: until
        // then nothing is copied from the log into it, so the upgrade's
        // writes (the tables and indexes here, the steps once the store is
        // handed out) stay in the log.
        if (found->made) {
            db.setAutoCheckpoint(0);
            checkLater = true;
        }
        bool createdNow = false;
        status = initializeDb(db, createdNow);
        if (status && createdNow)
            status = db.exec("pragma user_version = " + std::to_string(kIMDBCurrentVersion));
        if (!status)
            return;
        version = createdNow ? kIMDBCurrentVersion : found->version;
        takenBefore = found->takenBefore;
        if (found->carryOwed)
            owed = owedCarries(db);
    });
    if (!status) {
        if (damagedOut && store::isDamagedFileCode(status.code()))
            *damagedOut = (*queue)->detach();
        return status;
    }
    std::shared_ptr<IMDBAction> store(new IMDBAction(std::move(*queue), std::move(services)));
    store->openedVersion_ = version;
    *store->hasTakenBefore_ = takenBefore;
    if (checkLater) {
        std::weak_ptr<IMDBServices> told = store->services_;
        store->dbQueue().setCheckFailingHandler([told, file](const std::string& error) {
            debugTrace("imdb: the check of %s keeps failing: %s", file.c_str(), error.c_str());
            if (auto services = told.lock())
                services->messageStoreCheckFailing(file, error);
        });
        // A carry an earlier session left unfinished goes on once the file
        // is known sound, held as the check holds.
        store->dbQueue().checkInBackground(
            owed.empty() ? store::DatabaseQueue::HeldWork()
                         : store->carryOwedWork(std::move(owed)),
            nullptr);
    }
    return store;
}

foundation::Status IMDBAction::initializeDb(Database& db, bool& createdNow) {
    // Committed transactions go to the write-ahead log before a call returns,
    // so they survive the app's crash; only a crash of the machine may lose
    // the last ones (the log is synced at checkpoints).
    if (auto status = db.exec("pragma journal_mode = wal"); !status)
        return status;
    if (auto status = db.exec("pragma synchronous = normal"); !status)
        return status;
    // The connection's own page cache (SQLite's default is 2,000 KiB) fills
    // as messages arrive and is never given back while the store is open;
    // the system's file cache keeps the file's pages anyway, so a page
    // missing here costs a copy, not a disk read.
    if (auto status = db.exec("pragma cache_size = " + std::to_string(-kPageCacheKiB)); !status)
        return status;

    if (auto status = db.beginExclusive(); !status)
        return status;
    createdNow = db.queryInt(
                       "select count(*) from sqlite_master where type = 'table' and name = "
                       "'Message_Info_Table'")
                     .value_or(0) == 0;
    foundation::Status status;
    for (const char* sql : kCreateTables) {
        if (status = db.exec(sql); !status)
            break;
    }
    for (const char* table : kTablesWithBusinessColumns) {
        if (!status)
            break;
        std::set<std::string> columns;
        db.forEachRow(std::string("pragma table_info(") + table + ")", {},
                      [&](const store::Row& row) { columns.insert(row.string(1)); });
        for (const char* column : kBusinessColumns) {
            if (columns.count(column))
                continue;
            status =
                db.exec(std::string("alter table ") + table + " add column " + column + " text");
            if (!status)
                break;
        }
    }
    for (const char* sql : kCreateIndexes) {
        if (!status)
            break;
        status = db.exec(sql);
    }
    if (!status) {
        db.rollback();
        return status;
    }
    return db.commit();
}

int IMDBAction::currentSchemaVersion() {
    int version = 0;
    dbQueue_->inDatabase([&](Database& db) {
        version = static_cast<int>(db.queryInt("pragma user_version").value_or(0));
    });
    return version;
}

void IMDBAction::setSchemaVersion(int version) {
    dbQueue_->inDatabase(
        [&](Database& db) { db.exec("pragma user_version = " + std::to_string(version)); });
}

int IMDBAction::write(std::string_view sql, store::SqlArgs args) {
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) { result = write(db, sql, args); });
    return result;
}

int IMDBAction::write(Database& db, std::string_view sql, store::SqlArgs args) {
    return db.execute(sql, args) ? 0 : 1;
}

IMDBAction::Records IMDBAction::readRecords(std::string_view sql, store::SqlArgs args) {
    Records records;
    dbQueue_->inDatabase([&](Database& db) { records = readRecords(db, sql, args); });
    return records;
}

IMDBAction::Records IMDBAction::readRecords(Database& db, std::string_view sql,
                                            store::SqlArgs args) {
    Records records;
    db.forEachRow(sql, args, [&](const store::Row& row) {
        MessageInfo& info = records.emplace_back();
        info.dataBase2Mode(row.string(1), row.string(2), row.string(3), row.string(4),
                           row.string(5), row.string(6), row.string(7), row.string(8),
                           row.string(9), row.string(10), row.string(11), row.string(12),
                           row.string(13), row.string(14));
        imdb::keepShownPart(info, row);
    });
    return records;
}

std::vector<std::string> IMDBAction::readTexts(std::string_view sql, store::SqlArgs args) {
    std::vector<std::string> texts;
    dbQueue_->inDatabase([&](Database& db) { texts = readTexts(db, sql, args); });
    return texts;
}

std::vector<std::string> IMDBAction::readTexts(Database& db, std::string_view sql,
                                               store::SqlArgs args) {
    std::vector<std::string> texts;
    db.forEachRow(sql, args, [&](const store::Row& row) {
        if (auto text = row.text(0))
            texts.push_back(std::move(*text));
    });
    return texts;
}

std::string IMDBAction::normalised(const std::string& jid) {
    return services_->getJIDWithCountryCode(jid);
}
