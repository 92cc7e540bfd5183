#include <gtest/gtest.h>

#include "store/contacts/DBAction.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

using testing::ContactsTestEnvironment;

class WritersTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;

    void SetUp() override { store = env.openStore(); }

    std::vector<std::string> rows(const std::string& sql) {
        return store->texts(sql, {}).value_or(std::vector<std::string>{"<error>"});
    }
    // Makes the engine refuse a row, as a full disk or a broken page would.
    void refuseRowsNamed(const std::string& table, const std::string& column,
                         const std::string& value) {
        ASSERT_EQ(store->exec("create trigger refuse before insert on " + table + " when new." +
                              column + " = '" + value + "' begin select raise(abort, 'no'); end;"),
                  0);
    }
};

struct RequiredKeysCase {
    const char* name;
    int (DBAction::*writer)(const Record&);
    Record row;  // lacks one required key
};

class RequiredKeysTest : public WritersTest,
                         public ::testing::WithParamInterface<RequiredKeysCase> {};

TEST_P(RequiredKeysTest, AMissingRequiredKeyAnswers1WithoutTouchingTheTable) {
    const auto& c = GetParam();
    store->exec(
        "create temp table log(what text);"
        "create temp trigger l1 after insert on main.Enter_Info_Table begin insert into "
        "log values('x'); end;");
    EXPECT_EQ(((*store).*c.writer)(c.row), 1) << c.name;
    EXPECT_EQ(store->firstText("select count(*) from log", {}), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RequiredKeysTest,
    ::testing::Values(
        RequiredKeysCase{
            "enter_v1_without_additional", &DBAction::insertEnterInfoForDicV1,
            Record{{"type", "0"}, {"enter_code", "E"}, {"enter_name", "n"}, {"real_name", "r"}}},
        RequiredKeysCase{
            "organ_without_deptseq", &DBAction::insertOrganStruInfoForDic,
            Record{{"type", "1"}, {"enter_code", "E"}, {"deptid", "D"}, {"deptname", "n"}}},
        RequiredKeysCase{"del_contact_without_type", &DBAction::delContactInfoForDic,
                         Record{{"enter_code", "E"}, {"empid", "1"}}},
        RequiredKeysCase{
            "person_virtual_without_vgrouid", &DBAction::updatePersonVirtualForDic,
            Record{{"type", "5"}, {"sub_type", "1001"}, {"enter_code", "E"}, {"empid", "1"}}},
        RequiredKeysCase{"del_enter_without_code", &DBAction::delEnterInfoForDic, Record{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WritersTest, OneRowWritersInsertUpdateAndDeleteByKey) {
    EXPECT_EQ(store->insertContactInfoForDicV1(Record{}), 0);  // a row of empty texts
    EXPECT_EQ(store->insertOrganStruInfoForDic(Record{{"type", "1"},
                                                      {"enter_code", "E"},
                                                      {"deptid", "D"},
                                                      {"deptname", "研发"},
                                                      {"deptseq", "2"},
                                                      {"group_path", ",P,D,"}}),
              0);
    EXPECT_EQ(store->updateOrganStruInfoForDic(Record{
                  {"type", "1"}, {"enter_code", "E"}, {"deptid", "D"}, {"deptname", "测试"}}),
              0);
    EXPECT_EQ(rows("select deptname||'/'||group_path||'/'||parentid from "
                   "Organization_Structure_Table where deptid = 'D'"),
              std::vector<std::string>{"测试//"});
    // An update of a row that does not exist changes nothing and succeeds.
    EXPECT_EQ(store->updateContactInfoForDicV1(
                  Record{{"type", "2"}, {"enter_code", "E"}, {"empid", "none"}}),
              0);
    EXPECT_EQ(
        store->delOrganStruInfoForDic(Record{{"type", "1"}, {"enter_code", "E"}, {"deptid", "D"}}),
        0);
    EXPECT_EQ(rows("select count(*) from Organization_Structure_Table"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(rows("select count(*) from Contact_Info_Table where name = '' and mobile = ''"),
              std::vector<std::string>{"1"});
}

TEST_F(WritersTest, BulkWritersWriteEveryRowInOneTransaction) {
    EXPECT_EQ(store->insertEnterInfoForArrayV1({}), 0);
    EXPECT_EQ(store->insertEnterInfoForArrayV1(
                  {Record{{"type", "0"}, {"enter_code", "E1"}, {"enter_name", "一"}},
                   Record{{"type", "0"},
                          {"enter_code", "E2"},
                          {"enter_name", "二"},
                          {"real_name", "R"},
                          {"additional", "0"}}}),
              0);
    EXPECT_EQ(rows("select enter_code||enter_name||real_name||additional from Enter_Info_Table"),
              (std::vector<std::string>{"E1一", "E2二R0"}));
    // The pre-11 enterprise writer skips rows without its three keys.
    EXPECT_EQ(store->insertEnterInfoForArray(
                  {Record{{"type", "0"}, {"enter_code", "E3"}},
                   Record{{"type", "0"}, {"enter_code", "E4"}, {"enter_name", "四"}}}),
              0);
    EXPECT_EQ(rows("select count(*) from Enter_Info_Table"), std::vector<std::string>{"3"});
    // The pre-11 employee writer cannot be used on a current file.
    EXPECT_NE(store->insertContactInfoForArray({Record{{"empid", "1"}}}), 0);
}

TEST_F(WritersTest, ABulkWriterWhoseThirdRowFailsLeavesTheTableAsItWas) {
    store->insertContactInfoForDicV1(Record{{"empid", "old"}, {"name", "before"}});
    refuseRowsNamed("Contact_Info_Table", "name", "bad");
    Records rows3 = {Record{{"empid", "1"}, {"name", "a"}}, Record{{"empid", "2"}, {"name", "b"}},
                     Record{{"empid", "3"}, {"name", "bad"}}, Record{{"empid", "4"}}};
    EXPECT_EQ(store->insertContactInfoForArrayV1(rows3), 1);
    EXPECT_EQ(rows("select empid from Contact_Info_Table"), std::vector<std::string>{"old"});
    // The connection is usable afterwards: no transaction was left open.
    EXPECT_TRUE(store->connection()->autocommit());
    EXPECT_EQ(store->insertContactInfoForArrayV1({rows3[0]}), 0);
}

TEST_F(WritersTest, RegisteredUserRowsOfDirectoryPeople) {
    EXPECT_EQ(store->insertVeskoUserManageForArrayV1(
                  {Record{{"name", "张三"}, {"mobile", "13811110001|x|y"}},
                   Record{{"name", "李四"}, {"mobile", "13811110002|x"}, {"status", "1"}},
                   Record{{"name", "王五"}, {"flag", "0"}, {"imageUrl", "w.png"}}},
                  "1"),
              0);
    EXPECT_EQ(rows("select user_name||','||phone||','||flag||','||status||','||imageUrl from "
                   "Vesko_User_Manage order by id"),
              (std::vector<std::string>{"张三,13811110001,1,0,", "李四,13811110002|x,1,1,",
                                        "王五,,0,0,w.png"}));
    EXPECT_EQ(store->insertVeskoUserManageForArrayV1({Record{{"mobile", "1"}}}, "2"), 0);
    EXPECT_EQ(rows("select flag from Vesko_User_Manage where phone = '1'"),
              std::vector<std::string>{""});
}

TEST_F(WritersTest, DeduplicationKeepsTheNewestRowOfEachKey) {
    const Records directory = {Record{{"type", "0"}, {"enter_code", "E1"}, {"enter_name", "一"}}};
    const Records people = {Record{{"enter_code", "E1"}, {"empid", "1"}, {"name", "旧"}},
                            Record{{"enter_code", "E1"}, {"empid", "2"}, {"name", "b"}}};
    const Records departments = {Record{{"enter_code", "E1"}, {"deptid", "D"}, {"deptname", "旧"}}};
    for (int round = 0; round < 2; ++round) {
        store->insertEnterInfoForArrayV1(directory);
        store->insertOrganStruInfoForArray(departments);
        store->insertContactInfoForArrayV1(people);
    }
    store->insertContactInfoForDicV1(Record{{"enter_code", "E1"}, {"empid", "1"}, {"name", "新"}});
    store->insertContactInfoForDicV1(Record{{"enter_code", "E9"}, {"empid", "1"}, {"name", "E9"}});
    store->deleteRepeatLogFroContactInfoTable();
    EXPECT_EQ(rows("select count(*) from Enter_Info_Table"), std::vector<std::string>{"1"});
    EXPECT_EQ(rows("select count(*) from Organization_Structure_Table"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(rows("select enter_code||empid||name from Contact_Info_Table order by id"),
              (std::vector<std::string>{"E12b", "E11新", "E91E9"}));
    EXPECT_EQ(store->deleteRepeatLogFromContactInfoTableEnterCode(std::nullopt), 0);
}

TEST_F(WritersTest, WholeEnterpriseDeletesNeedACode) {
    store->insertContactInfoForDicV1(Record{{"enter_code", "E1"}, {"empid", "1"}});
    store->insertContactInfoForDicV1(Record{{"enter_code", "E2"}, {"empid", "1"}});
    EXPECT_EQ(store->delAllContactInfoForEnterCode(std::nullopt), 1);
    EXPECT_EQ(store->delAllContactInfoForEnterCode("E1"), 0);
    EXPECT_EQ(rows("select enter_code from Contact_Info_Table"), std::vector<std::string>{"E2"});
}

TEST_F(WritersTest, AppsAreReplacedAsAWholeWithDefaults) {
    using foundation::Json;
    EXPECT_EQ(store->insertApplicationPersonTableInfoForArray(std::nullopt), 1);
    EXPECT_EQ(store->insertApplicationPersonTableInfoForArray(
                  std::vector<Json>{Json{{"enter_code", "E1"}, {"app_id", "a1"}, {"priority", 3}}}),
              0);
    EXPECT_EQ(store->insertApplicationPersonTableInfoForArray(std::vector<Json>{
                  Json{{"enter_code", "E2"}, {"app_id", "a2"}, {"isShake", "NO"}}}),
              0);
    auto apps = store->appInfoFromApplicationPersonTableForEnterCode();
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 1u);
    EXPECT_EQ((*apps)[0]["app_id"], "a2");
    EXPECT_EQ((*apps)[0]["isShake"], "NO");
    EXPECT_EQ(rows("select buyStatus||deleteStatus||addStatus from Application_Person_Table"),
              std::vector<std::string>{"000"});
    EXPECT_EQ(store->deleteFromApplicationPersonTableForEnterCode("E2", std::nullopt), 1);
    EXPECT_EQ(store->deleteFromApplicationPersonTableForEnterCode("E2", "a2"), 0);
    EXPECT_EQ(rows("select count(*) from Application_Person_Table"), std::vector<std::string>{"0"});
}

TEST_F(WritersTest, PagedQueriesReadTheCurrentLayoutAndBindTheirValues) {
    EXPECT_FALSE(store->arrayFromContactInfoTableParentId(std::nullopt, 0));
    EXPECT_FALSE(store->arrayFromContactInfoTableParentId(std::vector<std::string>{}, 0));

    // Twenty people, odd ones in department D1, even ones in D2.
    Records people;
    Records places;
    for (int i = 1; i <= 20; ++i) {
        const std::string id = std::to_string(i);
        people.push_back(Record{{"enter_code", "E"},
                                {"empid", id},
                                {"name", "n" + id},
                                {"sex", "1"},
                                {"mobile", "139000000" + std::string(i < 10 ? "0" : "") + id}});
        places.push_back(
            Record{{"enter_code", "E"}, {"empid", id}, {"deptid", i % 2 ? "D1" : "D2"}});
    }
    ASSERT_EQ(store->insertContactInfoForArrayV1(people), 0);
    ASSERT_EQ(store->insertPersonOrganizationForArray(places), 0);
    ASSERT_EQ(store->insertOrganStruInfoForArray({Record{{"enter_code", "E"},
                                                         {"deptid", "D1"},
                                                         {"parentid", "0"},
                                                         {"deptname", "一部"},
                                                         {"deptseq", "1"}}}),
              0);

    // Pages of 8 in directory order, ids bound one by one.
    auto page = store->arrayFromContactInfoTableParentId(
        std::vector<std::string>{"D1", "D2", "') or ('1'='1"}, 8);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 8u);
    EXPECT_EQ((*page)[0]["name"], "n9");
    EXPECT_EQ((*page)[7]["name"], "n16");
    EXPECT_EQ((*page)[0]["sex"], "男");
    EXPECT_EQ((*page)[0]["mobile"], "13900000009");
    EXPECT_EQ((*page)[0]["departName"], "一部");
    EXPECT_EQ((*page)[0]["empDetail"]["parentid"], "D1");
    EXPECT_EQ((*page)[1]["empDetail"]["parentid"], "D2");
    EXPECT_FALSE((*page)[1].contains("departName"));  // D2 is not in the tree
    auto injected =
        store->arrayFromContactInfoTableParentId(std::vector<std::string>{"') or ('1'='1"}, 0);
    ASSERT_TRUE(injected);
    EXPECT_TRUE(injected->empty());

    // The text is bound, never SQL: quotes and wildcards find nobody.
    for (const char* text : {"%", "_", "' or '1'='1", "n1' --"}) {
        auto none = store->arrayFromContactInfoTableCondition(text, 0);
        ASSERT_TRUE(none) << text;
        EXPECT_TRUE(none->empty()) << text;
    }
    auto byName = store->arrayFromContactInfoTableCondition("n1", 8);
    ASSERT_TRUE(byName);
    ASSERT_EQ(byName->size(), 3u);  // n1, n10..n19: the page after the first 8
    EXPECT_EQ((*byName)[0]["name"], "n17");
}

}  // namespace
}  // namespace contacts
