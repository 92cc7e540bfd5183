#include <gtest/gtest.h>

#include "app/GlobalCache.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

using testing::ContactsTestEnvironment;
using Strings = std::vector<std::string>;

class VeskoUserTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;

    void SetUp() override { store = env.openStore(); }

    void row(const std::string& phone, const std::string& flag, const std::string& status,
             const std::string& local = "", const std::string& user = "") {
        ASSERT_EQ(store->insertVeskoUserManageForArrayV1({Record{{"mobile", phone},
                                                                 {"flag", flag},
                                                                 {"status", status},
                                                                 {"local_name", local},
                                                                 {"name", user}}},
                                                         flag),
                  0);
    }
    Strings rows(const std::string& sql) { return store->texts(sql, {}).value_or(Strings{"<e>"}); }
    std::optional<std::string> cached(const std::string& number, const char* category) {
        return GlobalCache::getCached<std::string>(number, category);
    }
};

TEST_F(VeskoUserTest, BulkInsertSkipsKnownPhoneBookNumbersWhateverTheFlag) {
    row("111", "0", "0");
    EXPECT_EQ(store->insertVeskoUserManageForArray(
                  Records{Record{{"mobile", "111"}}, Record{{"mobile", "222"}},
                          Record{{"mobile", "222"}}, Record{{"name", "no mobile"}}},
                  "1"),
              0);
    EXPECT_EQ(rows("select phone||','||flag||','||status from Vesko_User_Manage order by id"),
              (Strings{"111,0,0", "222,1,0", "222,1,0", ",1,0"}));
    EXPECT_EQ(store->insertVeskoUserManageForArray(Records{Record{{"mobile", "333"}}}, "2"), 0);
    EXPECT_EQ(rows("select flag from Vesko_User_Manage where phone = '333'"), Strings{""});
    EXPECT_EQ(store->insertVeskoUserManageForArray(std::nullopt, "0"), 0);
}

TEST_F(VeskoUserTest, ABulkInsertWithAFailingRowLeavesNone) {
    store->exec(
        "create trigger refuse before insert on Vesko_User_Manage when new.phone = 'bad' "
        "begin select raise(abort, 'no'); end;");
    EXPECT_EQ(
        store->insertVeskoUserManageForArray(
            Records{Record{{"mobile", "1"}}, Record{{"mobile", "2"}}, Record{{"mobile", "bad"}}},
            "0"),
        1);
    EXPECT_EQ(rows("select count(*) from Vesko_User_Manage"), Strings{"0"});
}

TEST_F(VeskoUserTest, DuplicateRemovalKeepsNewestOrOldestOfOneFlag) {
    // ids 1..3: (P,"0"), (P,"1"), (P,"0")
    row("P", "0", "0");
    row("P", "1", "0");
    row("P", "0", "0");
    row("Q", "0", "0");
    EXPECT_EQ(store->deleteRepeatLogFromVeskoUserManageFlag("0"), 0);
    EXPECT_EQ(rows("select id from Vesko_User_Manage order by id"), (Strings{"2", "3", "4"}));

    store->exec("delete from Vesko_User_Manage");
    row("P", "0", "0");
    row("P", "1", "0");
    row("P", "0", "0");
    EXPECT_EQ(store->deleteRepeatNewLogFromVeskoUserManageFlag("0"), 0);
    EXPECT_EQ(rows("select id from Vesko_User_Manage order by id"), (Strings{"5", "6"}));
}

TEST_F(VeskoUserTest, RegistrationUpdateMarksEveryRowOfAReportedNumber) {
    row("A", "0", "0");
    row("A", "1", "0");
    row("B", "1", "1");
    EXPECT_EQ(store->updateRegistSatusForArray(std::nullopt, "0"), 1);
    EXPECT_EQ(store->updateRegistSatusForArray(Strings{}, "0"), 0);
    EXPECT_EQ(store->updateRegistSatusForArray(Strings{"A", "B", "C"}, "0"), 0);
    EXPECT_EQ(rows("select phone||status from Vesko_User_Manage order by id"),
              (Strings{"A1", "A1", "B1"}));
    // Numbers without an unregistered row of that flag go to the stored list.
    ASSERT_EQ(env.services().registeredLists.size(), 1u);
    EXPECT_EQ(env.services().registeredLists[0], (Strings{"B", "C"}));
    EXPECT_EQ(store->searchVeskoUserManageFlag("0", std::nullopt), std::nullopt);
    EXPECT_EQ(store->searchVeskoUserManageFlag("1", "1"), (Strings{"A", "B"}));
}

TEST_F(VeskoUserTest, BulkDeleteGoesOnPastAMissingRow) {
    row("A", "0", "0");
    row("B", "0", "0");
    row("A", "1", "0");
    EXPECT_EQ(store->deleteVeskoUserManageForArray(Strings{"A", "Z", "B"}, "0"), 0);
    EXPECT_EQ(rows("select phone||flag from Vesko_User_Manage"), Strings{"A1"});
    EXPECT_EQ(store->deleteVeskoUserManageForArray(Strings{"A"}, std::nullopt), 0);
}

TEST_F(VeskoUserTest, PhoneBookListingWithPinyinAndFirstAddress) {
    store->insertVeskoUserManageForArray(Records{Record{{"mobile", "1"},
                                                        {"local_name", "张 三"},
                                                        {"email", "a@x&&b@x"},
                                                        {"label", "L"},
                                                        {"imageUrl", "i.png"}}},
                                         "0");
    auto book = store->searchVeskoUserManage();
    ASSERT_TRUE(book && book->size() == 1);
    const auto& entry = (*book)[0];
    EXPECT_EQ(entry["name"], "张 三");
    EXPECT_EQ(entry["searchName"], "张三");
    EXPECT_EQ(entry["pyName"], "zhang san");
    EXPECT_EQ(entry["email"], "a@x");
    EXPECT_EQ(entry["isLocalPerson"], "YES");
    EXPECT_EQ(entry["isSelect"], "NO");
}

TEST_F(VeskoUserTest, RegisteredUserChecks) {
    EXPECT_FALSE(store->isVeskoUserForMobile(std::nullopt));
    EXPECT_TRUE(store->isVeskoUserForMobile("gz_public"));
    EXPECT_TRUE(store->isVeskoUserForMobile(""));
    EXPECT_EQ(store->veskoUserForMobile("13800000001"), "13800000001");
    EXPECT_EQ(store->veskoUserForMobile(std::nullopt), std::nullopt);
    store->optVeskoUserForMobile("");
    EXPECT_TRUE(env.services().registeredLists.empty());
}

TEST_F(VeskoUserTest, AMessageFromAnUnregisteredRowRegistersAndCachesIt) {
    row("555", "1", "0");
    EXPECT_EQ(store->updateVeskoUserFromDbAndDocuForMobile("555"), 0);
    EXPECT_EQ(rows("select status from Vesko_User_Manage where phone = '555'"), Strings{"1"});
    EXPECT_EQ(cached("555", GlobalCache::kVeskoUser), "YES");
    EXPECT_EQ(store->updateVeskoUserFromDbAndDocuForMobile("666"), 1);
    EXPECT_EQ(cached("666", GlobalCache::kVeskoUser), std::nullopt);
}

TEST_F(VeskoUserTest, CachingDirectoryRowsNeverTurnsYesIntoNo) {
    env.services().setUserDBIsInit();
    env.defaults().set("User_DB_Array", foundation::Json::array({{{"name", "13800000000"}}}));
    row("701", "1", "0", "", "甲");
    row("702", "1", "0");
    row("703", "1", "1");
    GlobalCache::cacheObjectForMobile(std::string("YES"), "701", GlobalCache::kVeskoUser);
    store->cacheVeskoUser();
    foundation::work_tracker::waitIdle();
    EXPECT_EQ(cached("701", GlobalCache::kVeskoUser), "YES");
    EXPECT_EQ(cached("702", GlobalCache::kVeskoUser), "NO");
    EXPECT_EQ(cached("703", GlobalCache::kVeskoUser), "YES");
    EXPECT_EQ(cached("701", GlobalCache::kUserName), "甲");
}

}  // namespace
}  // namespace contacts
