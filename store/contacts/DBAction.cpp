// Connection, keying, the version row and the per-user file list.
#include "store/contacts/DBAction.h"

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/UserDefaults.h"
#include "store/contacts/MySingletonDBUpdate.h"

namespace files = foundation::files;
using foundation::Json;

namespace {

// SQLite's own misuse code, given back without calling SQLite when there is no usable connection.
constexpr int kSqlMisuse = 21;
constexpr std::string_view kUserDbArrayKey = "User_DB_Array";

// The process-wide store and the services it is built from, both guarded by the one mutex.
struct Shared {
    // Re-entrant: the open sequence may reach code that asks for the store.
    std::recursive_mutex mutex;
    std::shared_ptr<DBAction> store;
    std::shared_ptr<contacts::ContactsServices> services;
};

// Allocated once and never deleted, so it is still there for a task that asks for the store while
// the process is shutting down.
Shared& shared() {
    static Shared* instance = new Shared;
    return *instance;
}

void forgetShared(const DBAction* store) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // The comparison keeps a private store made by open() from throwing out the shared one when it
    // fails or is reset.
    if (s.store.get() == store)
        s.store.reset();
}

std::optional<std::string> recordName(const Json& record) {
    // Records of an unexpected shape have no name; the list code below keeps them instead of
    // treating them as some user's.
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find("name");
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::shared_ptr<DBAction> DBAction::instance() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // A store still open for an account that has since signed off (a late
    // task reopened it) is no longer handed out: the next account never
    // reads or writes the last one's directory. It closes when its last
    // holder lets go (closing it here, under this lock, could wait on a
    // task that holds the store and asks for the instance).
    if (s.store && !s.store->servesCurrentUser())
        s.store.reset();
    if (!s.store) {
        auto store = std::make_shared<DBAction>(sharedServices());
        // Published before it is opened, so code reached during the opening that asks for the
        // instance gets this store and does not start a second one. If initializeDb gives up,
        // forgetShared clears the pointer: the update is then skipped and the caller gets null.
        // The local pointer keeps the object alive meanwhile.
        s.store = store;
        store->initializeDb();
        if (s.store == store)
            store->DBUpdate();
    }
    return s.store;
}

// Neither opens a store nor checks whose account it serves, so the result may be null or belong to
// a user who has signed off.
std::shared_ptr<DBAction> DBAction::existingInstance() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.store;
}

void DBAction::setSharedServices(std::shared_ptr<contacts::ContactsServices> services) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // Takes effect for stores created from now on; one that is already open keeps the services it
    // was built with.
    s.services = std::move(services);
}

std::shared_ptr<contacts::ContactsServices> DBAction::sharedServices() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.services)
        s.services = std::make_shared<contacts::AppContactsServices>(MySingleton::instance());
    return s.services;
}

// Makes a store of the caller's own that never becomes the shared one. The schema update runs only
// once the connection is usable, and a failed opening gives null.
std::shared_ptr<DBAction> DBAction::open(std::shared_ptr<contacts::ContactsServices> services) {
    auto store = std::make_shared<DBAction>(std::move(services));
    store->initializeDb();
    if (!store->isOpen())
        return nullptr;
    store->DBUpdate();
    return store;
}

DBAction::DBAction(std::shared_ptr<contacts::ContactsServices> services)
    : services_(std::move(services)), tree_(std::make_unique<contacts::OrgTree>()) {}

DBAction::~DBAction() {
    closeConnection();
}

bool DBAction::servesCurrentUser() {
    // `file_` is written once, while the shared store is being opened.
    auto path = currentFilePath();
    // With nobody signed in there is no path, so the store serves no one and instance() drops it.
    return path && *path == file_;
}

std::optional<std::filesystem::path> DBAction::currentFilePath() {
    auto userName = services_->userName();
    if (!userName)
        return std::nullopt;
    // The user name comes from the server: it must name one plain file.
    auto joined = foundation::safeJoin(services_->documentsPath(), *userName + ".db");
    if (!joined.isOk())
        return std::nullopt;
    return *joined;
}

bool DBAction::isOpen() const {
    auto guard = lock();
    return db_ && db_->usable();
}

void DBAction::initializeDb() {
    auto guard = lock();
    auto path = currentFilePath();
    if (!path) {
        debugTrace("initializeDb: no usable user name");
        forgetShared(this);
        return;
    }
    file_ = *path;
    // Asked before the open, because opening makes a missing file and the two cases could no
    // longer be told apart.
    const bool exists = files::exists(file_);
    db_ = contacts::SqlConnection::open(file_, true);
    if (exists) {
        if (!db_->usable()) {
            debugTrace("initializeDb: open failed %d", db_->openCode());
            return;
        }
        // An existing file is first tried without a key, and one that reads that way stays on this
        // connection. Otherwise the connection is replaced, so that the key is set before the new
        // one runs its first statement.
        if (dbIsEncrypt()) {
            db_.reset();
            db_ = contacts::SqlConnection::open(file_, false);
            if (db_->usable())
                db_->key(kContactsPassPhrase);
        }
        return;
    }
    if (!db_->usable()) {
        closeConnection();
        forgetShared(this);
        return;
    }
    // Set before the tables are made, so that they are written under the key from the start.
    db_->key(kContactsPassPhrase);
    dbTableInit();
}

bool DBAction::dbIsEncrypt() {
    auto guard = lock();
    // Reading the schema table makes SQLite look into the file itself, which fails on an encrypted
    // file without its key. The test therefore only means something on a connection that has not
    // been keyed.
    return exec("SELECT count(*) FROM sqlite_master") != contacts::kSqlOk;
}

void DBAction::dbTableInit() {
    auto guard = lock();
    const auto target = services_->targetDbVersion();
    if (!creatTableV1()) {
        // A new file that could not be made holds nothing yet.
        closeConnection();
        files::remove(file_);
        forgetShared(this);
        return;
    }
    if (initForDbInfoTable() != 0)
        return;
    // The row has to exist by now, since setDbVersion only updates; initForDbInfoTable inserts it
    // with an empty version.
    setDbVersion(target);
}

void DBAction::closeConnection() {
    auto guard = lock();
    if (db_)
        db_->close();
    db_.reset();
    // Closing ends an open transaction, so the extra lock taken by beginThing has to go as well.
    // Only the thread that took it may unlock it, hence the owner check.
    if (holdsTransaction_ && transactionOwner_ == std::this_thread::get_id()) {
        holdsTransaction_ = false;
        mutex_.unlock();
    }
}

void DBAction::resetDb() {
    closeConnection();
    forgetShared(this);
}

int DBAction::prepare(std::string_view sql, Statement& out) {
    if (!db_ || !db_->usable())
        return kSqlMisuse;
    return db_->prepare(sql, out);
}

int DBAction::exec(std::string_view sql) {
    if (!db_ || !db_->usable())
        return kSqlMisuse;
    return db_->exec(sql);
}

void DBAction::releaseTransactionHoldIfEnded() {
    // Asks the connection and not the result of the commit or rollback: SQLite may roll back by
    // itself after an error, and a busy commit leaves the transaction open, in which case the lock
    // stays held.
    if (holdsTransaction_ && (!db_ || db_->autocommit())) {
        holdsTransaction_ = false;
        mutex_.unlock();
    }
}

int DBAction::beginThing() {
    auto guard = lock();
    int rc = exec("begin exclusive transaction");
    // Busy is tried once more and then reported; the same holds for commit and rollback.
    if (rc == contacts::kSqlBusy)
        rc = exec("begin exclusive transaction");
    // A begin inside an open transaction fails in SQLite, so the lock is taken once per
    // transaction. It comes on top of the guard's own lock and outlasts this call, and every
    // successful begin therefore needs a commit, a rollback or a close on the same thread.
    if (rc == contacts::kSqlOk && !holdsTransaction_) {
        // Held until the transaction ends, so other threads wait for it.
        mutex_.lock();
        holdsTransaction_ = true;
        transactionOwner_ = std::this_thread::get_id();
    }
    return rc;
}

int DBAction::commitThing() {
    auto guard = lock();
    int rc = exec("commit transaction");
    if (rc == contacts::kSqlBusy)
        rc = exec("commit transaction");
    releaseTransactionHoldIfEnded();
    return rc;
}

int DBAction::rollBackThing() {
    auto guard = lock();
    int rc = exec("rollback transaction");
    if (rc == contacts::kSqlBusy)
        rc = exec("rollback transaction");
    releaseTransactionHoldIfEnded();
    return rc;
}

// Does not nest: inside an open transaction the begin fails and `work` is not run. A false from
// `work` and a failed commit both end in a rollback.
bool DBAction::runInTransaction(const std::function<bool()>& work) {
    auto guard = lock();
    if (beginThing() != contacts::kSqlOk)
        return false;
    if (work() && commitThing() == contacts::kSqlOk)
        return true;
    rollBackThing();
    return false;
}

// Returns 1 for success and 0 for failure or empty text, the reverse of SQLite's codes and of
// initForDbInfoTable.
int DBAction::creatTableUseSql(const std::string& sql) {
    auto guard = lock();
    if (sql.empty())
        return 0;
    return exec(sql) == contacts::kSqlOk ? 1 : 0;
}

int DBAction::initForDbInfoTable() {
    auto guard = lock();
    Statement count;
    if (prepare("select count(*) from Db_Info_Table;", count) != contacts::kSqlOk)
        return 1;
    // A row that is already there is left as it is and counts as success.
    if (count.step() == contacts::kSqlRow && count.int64(0) > 0)
        return 0;
    // The finished read is released before the insert, so that no open statement stands in the way
    // of the write.
    count.finalize();
    const auto userName = services_->userName();
    const std::string mobile = services_->userMobile();
    if (!userName)
        return 1;
    Statement insert;
    if (prepare("insert into Db_Info_Table(db_version, user_name, bind_mobile,user_pawd,"
                "user_label) values(?,?,?,?,?);",
                insert) != contacts::kSqlOk)
        return 1;
    insert.bindText(1, std::string_view());
    insert.bindText(2, std::string_view(*userName));
    insert.bindText(3, std::string_view(mobile));
    insert.bindText(4, std::string_view());
    insert.bindText(5, std::string_view());
    return insert.step() == contacts::kSqlDone ? 0 : 1;
}

int DBAction::setDbVersion(const std::optional<std::string>& version) {
    auto guard = lock();
    if (!version)
        return 1;
    Statement update;
    // There is no WHERE clause because the table is meant to hold a single row. A missing version
    // changes nothing and gives 1.
    if (int rc = prepare("update Db_Info_Table set db_version = ?;", update);
        rc != contacts::kSqlOk)
        return rc;
    update.bindText(1, std::string_view(*version));
    return update.step() == contacts::kSqlDone ? 0 : 1;
}

std::optional<std::string> DBAction::versionForDb() {
    auto guard = lock();
    Statement select;
    if (prepare("select db_version from Db_Info_Table;", select) != contacts::kSqlOk)
        return std::nullopt;
    while (select.step() == contacts::kSqlRow) {
        // Rows with a null version are passed over; a missing table and a table without any
        // version both give nothing.
        if (auto value = select.text(0))
            return value;
    }
    return std::nullopt;
}

bool DBAction::isOldLayout() {
    const auto version = versionForDb();
    return !version || *version == "0";
}

void DBAction::initialUserDBArray() {
    auto& defaults = services_->userDefaults();
    const auto userName = services_->userName();
    Json list = defaults.array(kUserDbArrayKey);
    if (userName) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const Json& record) {
            return recordName(record) == userName;
        });
        // A user already listed keeps the record (and the sync time in it):
        // a second record of the same user could later get the user's own
        // file deleted as "an old user's".
        if (!listed)
            list.push_back(Json{{"name", *userName}});
    }
    // Trimming also runs when nobody is signed in. The empty name then protects no listed user, so
    // any of the oldest may go.
    trimUserList(list, userName.value_or(""), false);
    defaults.set(kUserDbArrayKey, std::move(list));
    defaults.synchronize();
}

// Has two modes. With removeCurrentOnly just the current user's record can go, and only if it is
// among the records in excess of kMaxUserDatabases at the front. Otherwise duplicates are dropped
// and the oldest other users lose their files and records until the excess is used up.
void DBAction::trimUserList(Json& list, const std::string& currentUser, bool removeCurrentOnly) {
    contacts::MySingletonDBUpdate fileSteps(*services_);
    if (removeCurrentOnly) {
        if (list.size() <= kMaxUserDatabases)
            return;
        const std::size_t visits = list.size() - kMaxUserDatabases;
        Json kept = Json::array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto name = recordName(list[i]);
            if (i < visits && name && *name == currentUser)
                fileSteps.removeLocalDataForUserName(*name);
            else
                kept.push_back(list[i]);
        }
        list = std::move(kept);
        return;
    }
    // A user listed twice counts once; the first record is the one whose
    // sync time and sign-in status are read, so it is the one kept.
    Json unique = Json::array();
    std::set<std::string> seen;
    for (const auto& record : list) {
        const auto name = recordName(record);
        if (name && !seen.insert(*name).second)
            continue;
        unique.push_back(record);
    }
    if (unique.size() <= kMaxUserDatabases) {
        list = std::move(unique);
        return;
    }
    // New users are appended, so the front of the list is the oldest. With two records too many,
    // the first two named users other than the current one are visited.
    std::size_t visits = unique.size() - kMaxUserDatabases;
    Json kept = Json::array();
    for (const auto& record : unique) {
        const auto name = recordName(record);
        // The signed-in user's file is never an old user's file, and its
        // record is no visit.
        if (visits == 0 || !name || *name == currentUser) {
            kept.push_back(record);
            continue;
        }
        // Counted before the removal is tried: a file that cannot be deleted uses up its visit and
        // keeps its record, so no newer user is deleted in its place and a later trim tries again.
        --visits;
        auto path = fileSteps.databasePathForUser(*name);
        if (!path || !files::remove(*path).isOk()) {
            kept.push_back(record);
            continue;
        }
        // The user's other data goes only after the database file is gone, so a kept record still
        // has its data.
        fileSteps.removeLocalDataForUserName(*name);
    }
    list = std::move(kept);
}

void DBAction::removeCurrentDB() {
    // The connection is closed before the file is deleted, and the shared pointer is cleared so
    // that the next instance() opens a fresh store.
    resetDb();
    if (auto path = currentFilePath(); path && files::exists(*path)) {
        if (!files::remove(*path).isOk())
            debugTrace("removeCurrentDB: delete failed");
    }
    auto& defaults = services_->userDefaults();
    Json list = defaults.array(kUserDbArrayKey);
    // The record leaves the list only under trimUserList's limit rule; with few users listed it
    // stays although the file is gone.
    trimUserList(list, services_->userName().value_or(""), true);
    defaults.set(kUserDbArrayKey, std::move(list));
    defaults.synchronize();
}
