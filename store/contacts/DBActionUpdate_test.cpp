#include "store/contacts/DBActionUpdate.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using testing::ContactsTestEnvironment;
using testing::RawDb;

std::string layoutFor(int version) {
    const char* name = version == 0   ? "layout_v0.sql"
                       : version <= 3 ? "layout_v1.sql"
                       : version <= 5 ? "layout_v4.sql"
                       : version <= 9 ? "layout_v6.sql"
                                      : "layout_v10.sql";
    return testing::readText(fs::path(APP_TEST_DATA_DIR) / name);
}

class UpgradeTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;

    void SetUp() override {
        env.defaults().set(
            "User_DB_Array",
            Json::array({Json{{"name", "13800000000"}, {"User_LastTime", "20250101000000"}}}));
    }

    // A database of `version` as that release left it: plain before 5.
    void makeFixture(int version, const std::string& extraSql = "") {
        RawDb raw(env.dbFile(), version >= 5);
        ASSERT_EQ(raw.exec(layoutFor(version)), SQLITE_OK);
        if (version >= 1)
            raw.exec("update Db_Info_Table set db_version = '" + std::to_string(version) + "'");
        if (!extraSql.empty()) {
            ASSERT_EQ(raw.exec(extraSql), SQLITE_OK);
        }
    }

    std::string lastTime() {
        return env.defaults().array("User_DB_Array")[0].value("User_LastTime", "");
    }
};

class EveryStepTest : public UpgradeTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryStepTest, BringsTheFileToTheCurrentSchemaKeepingTheUsersData) {
    const int version = GetParam();
    env.defaults().set(kUserPasswordKey, "secret");  // kept plain before version 5
    env.services().addressBookStatus = 3;
    env.services().emails = std::vector<AddressBookEmail>{{"13811110002", "wang@example.com"}};
    makeFixture(version);

    auto store = env.openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->versionForDb(), "11");
    store->resetDb();

    EXPECT_FALSE(RawDb(env.dbFile(), false).readable()) << "encrypted from version 5 on";
    RawDb raw(env.dbFile(), true);
    // Employees and departments come back with the next full download.
    EXPECT_EQ(raw.one("select count(*) from Contact_Info_Table"), "0");
    EXPECT_EQ(raw.exec("select is_expert from Contact_Info_Table"), SQLITE_OK);
    EXPECT_EQ(raw.exec("select group_path from Organization_Structure_Table"), SQLITE_OK);
    for (const char* table :
         {"Virtual_Professional_Table", "Person_Organization_Table", "Person_Virtual_Table"})
        EXPECT_EQ(raw.exec(std::string("select * from ") + table), SQLITE_OK) << table;
    EXPECT_EQ(lastTime(), "0");
    // Everything else stays.
    EXPECT_EQ(raw.one("select name from Attention_Table"), "李四");
    EXPECT_EQ(raw.one("select name from Recent_Contact_Table"), "张三");
    EXPECT_EQ(raw.one("select app_name||','||priority from Application_Person_Table"), "审批,");
    EXPECT_EQ(raw.one("select user_name from Db_Info_Table"), "13800000000");

    // Step 8->9 marks the customers' enterprise (version 0 had no value).
    const std::string additional = version == 0 ? "1" : version <= 8 ? "15" : "5";
    EXPECT_EQ(raw.one("select additional from Enter_Info_Table where enter_code = 'E1'"),
              additional);
    EXPECT_EQ(raw.one("select additional from Enter_Info_Table where enter_code = 'E2'"),
              version == 0 ? "" : "0");
    // Step 2->3 copies directory people not yet known as numbers.
    EXPECT_EQ(raw.one("select count(*) from Vesko_User_Manage where phone = '13811110001' and "
                      "flag = '1'"),
              version <= 2 ? "1" : "0");
    // Step 0->1 copies the address book's e-mails.
    EXPECT_EQ(raw.one("select email from Vesko_User_Manage where phone = '13811110002'"),
              version == 0 ? "wang@example.com" : "<null>");
    // Step 4->5 stores the password encrypted.
    if (version <= 4) {
        EXPECT_NE(env.defaults().string(kUserPasswordKey), "secret");
    }
    EXPECT_EQ(env.env().app().getUserPassword(),
              version <= 4 ? std::optional<std::string>("secret") : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(FromVersion, EveryStepTest, ::testing::Range(0, 11));

TEST_F(UpgradeTest, AFileOfTheSqlCipherToolOpensAndUpgrades) {
    fs::copy_file(fs::path(APP_TEST_DATA_DIR) / "contacts_v10.db", env.dbFile());
    auto store = env.openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->versionForDb(), "11");
    EXPECT_EQ(store->countEnterInfoTable(), 2);
}

TEST_F(UpgradeTest, ACurrentFileRunsNoStep) {
    env.openStore()->resetDb();
    {
        RawDb raw(env.dbFile(), true);
        raw.exec("insert into Contact_Info_Table(empid) values('kept')");
    }
    env.defaults().set(
        "User_DB_Array",
        Json::array({Json{{"name", "13800000000"}, {"User_LastTime", "20250101000000"}}}));
    auto store = env.openStore();
    EXPECT_EQ(store->versionForDb(), "11");
    EXPECT_EQ(lastTime(), "20250101000000");
    EXPECT_EQ(store->firstText("select empid from Contact_Info_Table", {}), "kept");
}

TEST_F(UpgradeTest, AFailedRebuildKeepsTheFileAndResumesAtTheNextOpen) {
    // An index squatting on a table name makes the version-11 rebuild fail.
    makeFixture(10, "create index Virtual_Professional_Table on Desk_Info_Table(app_name);");
    auto store = env.openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->versionForDb(), "10");
    store->resetDb();
    ASSERT_TRUE(fs::exists(env.dbFile()));
    {
        RawDb raw(env.dbFile(), true);
        EXPECT_EQ(raw.one("select count(*) from Contact_Info_Table"), "2");
        EXPECT_EQ(lastTime(), "20250101000000");
        raw.exec("drop index Virtual_Professional_Table");
    }
    EXPECT_EQ(env.openStore()->versionForDb(), "11");
    EXPECT_EQ(lastTime(), "0");
}

TEST_F(UpgradeTest, AFailedStepStopsTheChainInsteadOfBeingSkipped) {
    // Without the apps table step 5->6 cannot add its columns.
    makeFixture(5, "drop table Application_Person_Table;");
    auto store = env.openStore();
    EXPECT_EQ(store->versionForDb(), "5");
    EXPECT_EQ(
        store->firstText("select additional from Enter_Info_Table where enter_code = 'E1'", {}),
        "5");
    store->resetDb();
    {
        RawDb raw(env.dbFile(), true);
        raw.exec(
            "create table Application_Person_Table (id integer primary key autoincrement, "
            "enter_code text)");
    }
    EXPECT_EQ(env.openStore()->versionForDb(), "11");
}

TEST_F(UpgradeTest, AFailedEncryptionLeavesAPlainVersion4FileToTryAgain) {
    makeFixture(4);
    env.services().encryptResult = 26;
    auto store = env.openStore();
    EXPECT_EQ(store->versionForDb(), "4");
    store->resetDb();
    EXPECT_TRUE(RawDb(env.dbFile(), false).readable());

    env.services().encryptResult = -1;
    store = env.openStore();
    EXPECT_EQ(store->versionForDb(), "11");
    EXPECT_FALSE(RawDb(env.dbFile(), false).readable());
}

TEST_F(UpgradeTest, TheEncryptionStepRemovesOtherUsersFiles) {
    testing::writeText(env.dbFile("A"), "old user");
    testing::writeText(fs::path(env.services().enterSynInfoPath()) / "Ac_1.txt", "x");
    env.defaults().set("User_DB_Array",
                       Json::array({Json{{"name", "A"}}, Json{{"name", "13800000000"}}}));
    makeFixture(4);
    env.openStore();
    EXPECT_FALSE(fs::exists(env.dbFile("A")));
    EXPECT_FALSE(fs::exists(fs::path(env.services().enterSynInfoPath()) / "Ac_1.txt"));
    ASSERT_EQ(env.defaults().array("User_DB_Array").size(), 1u);
}

TEST_F(UpgradeTest, FileStepsMoveOldFilesIntoTheirFolders) {
    const fs::path documents = env.documents();
    testing::writeText(documents / "image_1.png", "p");
    testing::writeText(documents / "photo.jpg", "j");
    testing::writeText(documents / "voice.caf", "v");
    testing::writeText(documents / "1380000000013800000000c_1.txt", "d");
    testing::writeText(documents / "Vesko-ImageInfoPath" / "13800000000_Avatar.jpg", "a");
    testing::writeText(documents / "Vesko-ImageInfoPath" / "Welcome_1.png", "w");
    makeFixture(1);
    env.openStore();

    EXPECT_EQ(env.services().rounded,
              (std::vector<std::string>{"image_1.png", "13800000000_Avatar.jpg"}));
    // Pictures went to the picture folder (3->4), avatars from there to the
    // avatar folder and own avatars and welcome pictures to the special
    // folder (6->7).
    EXPECT_TRUE(fs::exists(documents / "Vesko-Avatar" / "image_1.png"));
    EXPECT_TRUE(fs::exists(documents / "Vesko-ImageInfoPath" / "photo.jpg"));
    EXPECT_TRUE(fs::exists(documents / "Vesko-Special" / "13800000000_Avatar.jpg"));
    EXPECT_TRUE(fs::exists(documents / "Vesko-Special" / "Welcome_1.png"));
    EXPECT_TRUE(fs::exists(documents / "Vesko-AvInfoPath" / "voice.caf"));
    EXPECT_TRUE(
        fs::exists(documents / "Vesko-EnterAddressSynInfoD" / "1380000000013800000000c_1.txt"));
    EXPECT_FALSE(fs::exists(documents / "voice.caf"));
}

TEST_F(UpgradeTest, ARestrictedAddressBookIsAskedForOnceAndTheStepCompletes) {
    env.services().addressBookStatus = 1;
    makeFixture(0);
    EXPECT_EQ(env.openStore()->versionForDb(), "11");
    ASSERT_EQ(env.services().alerts.size(), 1u);
    EXPECT_TRUE(env.services().alerts[0].starts_with("提示:当前数据库更新需要访问您的通讯录"));
}

TEST_F(UpgradeTest, ColumnProbesAndAddsTakeOnlyPlainNames) {
    auto store = env.openStore();
    auto columns = store->getSchemForTableName("Desk_Info_Table");
    ASSERT_TRUE(columns);
    EXPECT_EQ(*columns, (std::vector<std::string>{"id", "enter_code", "app_name"}));
    EXPECT_FALSE(store->getSchemForTableName("Desk_Info_Table; drop table Attention_Table"));
    EXPECT_EQ(store->alterTablerName("Desk_Info_Table", "app_name"), 0);
    EXPECT_EQ(store->alterTablerName("Desk_Info_Table", "x text; drop table Attention_Table"), 1);
    EXPECT_EQ(store->alterTablerName("Desk_Info_Table", "note"), 0);
    EXPECT_EQ(store->getSchemForTableName("Desk_Info_Table")->back(), "note");
    EXPECT_TRUE(store->getSchemForTableName("Attention_Table"));
}

}  // namespace
}  // namespace contacts
