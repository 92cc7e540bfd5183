#include <gtest/gtest.h>

#include "store/contacts/DBAction.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

using foundation::Json;
using testing::ContactsTestEnvironment;
using Strings = std::vector<std::string>;

class RecentAttentionTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;

    void SetUp() override { store = env.openStore(); }
    Strings rows(const std::string& sql) { return store->texts(sql, {}).value_or(Strings{"<e>"}); }
    void recent(const std::string& code, const std::string& mobile) {
        store->insertRecentContactTableEnterCode(code, "e" + mobile, "n", mobile, "", "");
    }
    int favourite(const std::string& code, const std::string& phone,
                  const std::string& flag = "0") {
        return store->insertAttentionTableEnter_code(code, "e" + phone, "n", "", phone, "", flag,
                                                     "");
    }
};

TEST_F(RecentAttentionTest, RecentContactsKeepThe36NewestAndOneRowPerMobile) {
    for (int i = 1; i <= 37; ++i)
        recent("E1", std::to_string(i));
    EXPECT_EQ(store->countRecentContactTable(), 36);
    EXPECT_EQ(rows("select min(mobile + 0) from Recent_Contact_Table"), Strings{"2"});

    recent("E1", "10");
    EXPECT_EQ(rows("select count(*) from Recent_Contact_Table where mobile = '10'"), Strings{"1"});
    auto list = store->searchAllInfoRecentContactTableEnterCode();
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0]["_phone"], "10");
    EXPECT_EQ((*list)[0]["isShake"], "YES");

    // Another enterprise's single row of the same mobile stays until this
    // enterprise holds the mobile twice.
    store->exec("delete from Recent_Contact_Table");
    recent("B", "77");
    recent("A", "77");
    EXPECT_EQ(rows("select count(*) from Recent_Contact_Table"), Strings{"2"});
    recent("A", "77");
    EXPECT_EQ(rows("select enter_code from Recent_Contact_Table"), Strings{"A"});

    store->insertRecentContactTableEnterCode("E", std::nullopt, "n", "m", "", "");
    EXPECT_EQ(rows("select count(*) from Recent_Contact_Table"), Strings{"1"});
    EXPECT_EQ(store->getIdFromRecentContactTableForMaxLogIndex(0), 0);
    EXPECT_FALSE(store->deleteRecentContactPhone(std::nullopt));
    EXPECT_EQ(store->delAllRecentContactEnterCode("A"), 0);
    EXPECT_EQ(store->countRecentContactTable(), 0);
}

TEST_F(RecentAttentionTest, FavouritesKeepThe35NewestOverAllEnterprises) {
    for (int i = 1; i <= 40; ++i)
        store->exec("insert into Attention_Table(enter_code,phone) values('E" +
                    std::to_string(i % 2) + "','" + std::to_string(i) + "')");
    EXPECT_EQ(favourite("E1", "41"), 0);
    EXPECT_EQ(store->countAttentionTable(), 35);
    EXPECT_EQ(rows("select min(phone + 0) from Attention_Table"), Strings{"7"});

    EXPECT_EQ(favourite("E1", "41"), 0);
    EXPECT_EQ(rows("select count(*) from Attention_Table where phone = '41'"), Strings{"1"});
    EXPECT_EQ(store->getIdFromAttentionTableForMaxLogIndex(-1), 0);
    EXPECT_EQ(store->getIdFromAttentionTableForMaxLogIndex(1000), 0);
    EXPECT_EQ(store->insertAttentionTableEnter_code("E", "e", "n", "", std::nullopt, "", "0", ""),
              1);
}

TEST_F(RecentAttentionTest, FavouriteListingAndDeletes) {
    favourite("E1", "1", "1");
    favourite("E1", "2", "0");
    auto list = store->searchAllInfoAttentionTable();
    ASSERT_TRUE(list && list->size() == 2);
    EXPECT_EQ((*list)[0]["_phone"], "2");
    EXPECT_EQ((*list)[0]["image"], "Default_Avatar.png");
    EXPECT_EQ((*list)[0]["isCommend"], "NO");
    EXPECT_EQ((*list)[1]["isCommend"], "YES");
    EXPECT_TRUE(store->isContaintsInAttentionPhone("1"));
    EXPECT_EQ(store->delAllAttentionTableEnterCode(std::nullopt), 1);
    EXPECT_EQ(store->delAllAttentionTableEnterCode("none"), 0);
    EXPECT_EQ(store->delAttentionTableForDic(Record{{"enter_code", "E1"}, {"empid", "e1"}}), 1);
    EXPECT_EQ(store->delAttentionTableForDic(
                  Record{{"type", "2"}, {"enter_code", "E1"}, {"empid", "e1"}}),
              0);
    EXPECT_FALSE(store->isContaintsInAttentionPhone("1"));
}

TEST_F(RecentAttentionTest, TheServersFavouriteListAddsDirectoryPeopleWithAPhone) {
    store->insertContactInfoForArrayV1(
        {Record{{"enter_code", "E1"}, {"empid", "1"}, {"name", "甲"}, {"mobile", "101"}},
         Record{{"enter_code", "E1"}, {"empid", "2"}, {"name", "乙"}, {"mobile", "102"}},
         Record{{"enter_code", "E1"}, {"empid", "3"}, {"name", "丙"}}});
    favourite("E1", "102");
    store->dealwithJsonContactInterestListResultArray(
        {Json{{"enter_code", "E1"}, {"empid", "1"}, {"flag", 1}},
         Json{{"enter_code", "E1"}, {"empid", "2"}, {"flag", "0"}},
         Json{{"enter_code", "E1"}, {"empid", "9"}}, Json{{"empid", "1"}}});
    EXPECT_EQ(rows("select name||','||phone||','||flag from Attention_Table where phone = '101'"),
              Strings{"甲,101,1"});
    EXPECT_EQ(store->countAttentionTable(), 2);
    store->dealwithJsonContactInterestAddResultDeleteDataArray(
        {Json{{"enter_code", "E1"}, {"empid", "1"}}});
    EXPECT_EQ(store->countAttentionTable(), 1);
}

}  // namespace
}  // namespace contacts
