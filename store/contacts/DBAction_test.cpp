/*
 * Checks the per-user SQLite contacts store by calling it and then looking at the outcome from
 * outside, through raw connections, the user list in the defaults and the files on disk. Every
 * test starts from its own fixture, whose environment supplies the services, the defaults and a
 * signed-in user, 13800000000, whose name selects the database file. Tests that need another
 * account change that name and ask for the store again. The cases follow a store from creation
 * through sign-off and account changes to the trimming of old users' files, and end with
 * transactions.
 */
#include "store/contacts/DBAction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/UserDefaults.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using testing::ContactsTestEnvironment;
using testing::RawDb;

class DBActionTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;

    Json userList() { return env.defaults().array("User_DB_Array"); }
    // Replaces the whole list, in the order given and with duplicates kept. The time is derived
    // from the name, "A" giving "A-time", so a test can tell a record that survived from one made
    // anew.
    void setUserList(std::initializer_list<const char*> names) {
        Json list = Json::array();
        for (const char* name : names)
            list.push_back(Json{{"name", name}, {"User_LastTime", std::string(name) + "-time"}});
        env.defaults().set("User_DB_Array", list);
    }
    // Writes two bytes of text, because the tests that use it look only at whether the file is
    // still there.
    void touchDatabase(const std::string& user) { testing::writeText(env.dbFile(user), "db"); }
    // Keeps the list's order and duplicates, so comparisons also check which user counts as
    // oldest. A record without a name shows up as an empty string instead of vanishing.
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const auto& record : userList())
            names.push_back(record.value("name", ""));
        return names;
    }
};

TEST_F(DBActionTest, ANewFileIsEncryptedWithTheCurrentSchemaAndVersion) {
    auto store = env.openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->file(), env.dbFile());
    EXPECT_EQ(store->versionForDb(), "11");

    // The same file is opened twice: failing without the key and answering with it shows that the
    // content is encrypted, not merely absent.
    RawDb unkeyed(env.dbFile(), false);
    EXPECT_FALSE(unkeyed.readable());
    RawDb keyed(env.dbFile(), true);
    EXPECT_EQ(
        keyed.rows("select name from sqlite_master where type = 'table' and name not like "
                   "'sqlite_%' order by name"),
        (std::vector<std::string>{
            "Application_Person_Table", "Attention_Table", "Contact_Info_Table", "Db_Info_Table",
            "Desk_Info_Table", "Enter_Info_Table", "Organization_Structure_Table",
            "Person_Organization_Table", "Person_Virtual_Table", "Recent_Contact_Table",
            "Vesko_User_Manage", "Virtual_Professional_Table"}));
    EXPECT_EQ(keyed.one("select count(*) from sqlite_master where name in "
                        "('orgz_empid_index','contact_empid_index')"),
              "2");
    // Joining the columns checks all three in one comparison. In SQLite a null operand makes the
    // whole || result null, so an unset column cannot slip through.
    EXPECT_EQ(keyed.one("select db_version||','||user_name||','||bind_mobile from Db_Info_Table"),
              "11,13800000000,13800000000");
    // The current layout: no pre-11 employee columns, departments with paths.
    EXPECT_EQ(keyed.exec("select parentid from Contact_Info_Table"), SQLITE_ERROR);
    // Naming a column in a select is enough to test for it: the statement fails to compile when
    // the column is missing, even on an empty table.
    EXPECT_EQ(keyed.exec("select group_path from Organization_Structure_Table"), SQLITE_OK);
    EXPECT_EQ(keyed.exec("select deptab from Organization_Structure_Table"), SQLITE_ERROR);
}

TEST_F(DBActionTest, OpensPlainFilesWithoutAKeyAndEncryptedOnesWithIt) {
    {
        // The inner block closes this raw connection before the store opens the file. Version 12
        // differs from the 11 that a new file gets, so reading 12 back proves that the existing
        // file was used and not replaced.
        RawDb plain(env.dbFile(), false);
        plain.exec(
            "create table Db_Info_Table(id integer primary key autoincrement,db_version "
            "text,user_name text,bind_mobile text,user_pawd text,user_label text);"
            "insert into Db_Info_Table(db_version) values('12');");
    }
    auto plainStore = DBAction::open(env.servicesPtr());
    ASSERT_TRUE(plainStore);
    EXPECT_FALSE(plainStore->dbIsEncrypt());
    EXPECT_EQ(plainStore->versionForDb(), "12");
    // The store has to let go of the file before it is inspected and deleted. That it still reads
    // without a key shows that opening a plain file does not encrypt it.
    plainStore->resetDb();
    EXPECT_TRUE(RawDb(env.dbFile(), false).readable());

    fs::remove(env.dbFile());
    {
        RawDb encrypted(env.dbFile(), true);
        encrypted.exec(
            "create table Db_Info_Table(id integer primary key autoincrement,"
            "db_version text,user_name text,bind_mobile text,user_pawd text,user_label "
            "text);insert into Db_Info_Table(db_version) values('12');");
    }
    auto keyedStore = DBAction::open(env.servicesPtr());
    ASSERT_TRUE(keyedStore);
    EXPECT_EQ(keyedStore->versionForDb(), "12");
}

TEST_F(DBActionTest, EachUserHasAFileAndResetOpensTheNextUsers) {
    auto first = env.openStore();
    EXPECT_EQ(DBAction::instance(), first);
    first->resetDb();
    first->resetDb();  // a second reset does nothing
    EXPECT_FALSE(first->isOpen());
    // Unlike instance(), existingInstance() opens nothing, so it can show that the reset left no
    // current store.
    EXPECT_EQ(DBAction::existingInstance(), nullptr);

    env.setUser("13900000000");
    auto second = env.openStore();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->file(), env.dbFile("13900000000"));
    // Signing off and switching accounts leave the first user's file on disk.
    EXPECT_TRUE(fs::exists(env.dbFile()));
}

// A task of the last account that reopened its store after the sign-off
// does not hand that store to the next account.
TEST_F(DBActionTest, AStoreLeftOpenForTheLastAccountIsNotTheNextOnes) {
    auto first = env.openStore();
    ASSERT_TRUE(first);
    // There is no reset before the switch, so instance() itself has to notice that its open store
    // belongs to another user.
    env.setUser("13900000000");
    auto second = DBAction::instance();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->file(), env.dbFile("13800000000"));
    EXPECT_EQ(second->file(), env.dbFile("13900000000"));
    // With the user unchanged, a second call returns the same store and does not open another.
    EXPECT_EQ(DBAction::instance(), second);
}

TEST_F(DBActionTest, NoStoreForAUserNameThatIsNoPlainFileName) {
    // The user name becomes part of a file name, so one with folder separators yields no store. A
    // missing name, tested next, gives the same answer.
    env.setUser("../../escape");
    EXPECT_EQ(DBAction::instance(), nullptr);
    env.defaults().remove(kUserNameKey);
    EXPECT_EQ(DBAction::instance(), nullptr);
}

TEST_F(DBActionTest, AFileWithoutAVersionRowHasTheOldLayoutsVersion) {
    auto store = env.openStore();
    ASSERT_TRUE(store);
    // Only the row goes and the table stays. The version is then absent rather than zero, and
    // isOldLayout() has to count that as old.
    ASSERT_EQ(store->exec("delete from Db_Info_Table"), 0);
    EXPECT_EQ(store->versionForDb(), std::nullopt);
    EXPECT_TRUE(store->isOldLayout());
}

TEST_F(DBActionTest, RecordsTheUserOnceAndNeverDeletesTheSignedInUsersFile) {
    for (const char* user : {"A", "B", "C", "13800000000"})
        touchDatabase(user);
    // The signed-in user is listed first (oldest) and twice, as the phone's
    // first releases could leave it.
    setUserList({"13800000000", "13800000000", "A", "B", "C"});
    // Five records end as three: the signed-in user's second record goes, and so does A, the
    // oldest of the others, together with its file. Being first in the list does not expose the
    // signed-in user to trimming.
    env.openStore()->initialUserDBArray();

    EXPECT_TRUE(fs::exists(env.dbFile()));
    EXPECT_FALSE(fs::exists(env.dbFile("A")));
    EXPECT_TRUE(fs::exists(env.dbFile("B")));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"13800000000", "B", "C"}));
    // Its first record and the sync time in it stay.
    EXPECT_EQ(userList()[0]["User_LastTime"], "13800000000-time");

    env.openStore()->initialUserDBArray();
    EXPECT_EQ(listedNames().size(), 3u);  // no record added for a listed user
    EXPECT_TRUE(fs::exists(env.dbFile()));
}

TEST_F(DBActionTest, TrimsTheOldestUsersFilesRecordsAndSyncFiles) {
    for (const char* user : {"A", "B", "C"})
        touchDatabase(user);
    const fs::path sync = env.services().enterSynInfoPath();
    // Sync files start with the user name, as localFileForUrl() builds them: "A" and "c_1.txt"
    // give "Ac_1.txt". That prefix ties them to the user being trimmed.
    testing::writeText(sync / "Ac_1.txt", "x");
    testing::writeText(sync / "Bc_1.txt", "x");
    // Two listed users and the signed-in one make three, which is still within the limit, so
    // nothing is removed.
    setUserList({"A", "B"});
    auto store = env.openStore();
    store->initialUserDBArray();
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"A", "B", "13800000000"}));

    // With the signed-in user added there are five records. A is the oldest one with a file, so
    // its record, database and sync file go, while B's stay.
    setUserList({"Gone", "A", "B", "C"});
    store->initialUserDBArray();
    // "Gone" has no file: its record stays and is visited again next time.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Gone", "B", "C", "13800000000"}));
    EXPECT_FALSE(fs::exists(env.dbFile("A")));
    EXPECT_FALSE(fs::exists(sync / "Ac_1.txt"));
    EXPECT_TRUE(fs::exists(sync / "Bc_1.txt"));
}

TEST_F(DBActionTest, RemoveCurrentDbDeletesTheFileAndKeepsAShortList) {
    auto store = env.openStore();
    setUserList({"A", "13800000000"});
    store->removeCurrentDB();
    EXPECT_FALSE(fs::exists(env.dbFile()));
    EXPECT_EQ(listedNames().size(), 2u);
    // The store is dropped along with its file; otherwise the next access would get a store whose
    // file is gone.
    EXPECT_EQ(DBAction::existingInstance(), nullptr);
    // The next access makes the file anew.
    EXPECT_EQ(env.openStore()->versionForDb(), "11");
}

TEST_F(DBActionTest, AnExplicitTransactionKeepsOtherThreadsOut) {
    auto store = env.openStore();
    ASSERT_EQ(store->beginThing(), 0);
    // The thread that began the transaction can still write inside it; only other threads have to
    // wait.
    store->insertContactInfoForDicV1(Record{{"empid", "1"}});
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        store->insertContactInfoForDicV1(Record{{"empid", "2"}});
        otherDone = true;
    });
    // The other thread's insert waits for the transaction; rolling back
    // undoes only this thread's row.
    std::this_thread::yield();
    EXPECT_FALSE(otherDone.load());
    EXPECT_EQ(store->rollBackThing(), 0);
    // The second insert can finish only after the rollback, so the join must come before the row
    // check. The thread also uses this test's locals by reference and must end before they do.
    other.join();
    RawDb raw(env.dbFile(), true);
    EXPECT_EQ(raw.rows("select empid from Contact_Info_Table"), std::vector<std::string>{"2"});
}

TEST_F(DBActionTest, RunInTransactionCommitsOrRollsBackAsTheWorkAnswers) {
    auto store = env.openStore();
    // The insert itself is in order; the false answer alone makes the store roll row 1 back. The
    // next call answers true once its insert returns 0, so row 2 is committed.
    EXPECT_FALSE(store->runInTransaction([&] {
        store->insertContactInfoForDicV1(Record{{"empid", "1"}});
        return false;
    }));
    EXPECT_TRUE(store->runInTransaction([&] {
        return store->insertContactInfoForDicV1(Record{{"empid", "2"}}) == 0;
    }));
    // A bulk writer cannot begin its own transaction inside another.
    EXPECT_EQ(store->beginThing(), 0);
    // The answer 1 reports the failure, and row 3 is not written. The outer transaction stays
    // usable and commits with nothing in it, which leaves row 2 alone in the table.
    EXPECT_EQ(store->insertContactInfoForArrayV1({Record{{"empid", "3"}}}), 1);
    EXPECT_EQ(store->commitThing(), 0);
    RawDb raw(env.dbFile(), true);
    EXPECT_EQ(raw.rows("select empid from Contact_Info_Table"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace contacts
