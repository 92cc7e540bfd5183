#include "store/contacts/DBActionExpert.h"

#include <gtest/gtest.h>

#include "app/GlobalCache.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

using foundation::Json;
using testing::ContactsTestEnvironment;
using Strings = std::vector<std::string>;

// A small directory of the default enterprise "E1" below province "P".
class DirectoryTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;

    void SetUp() override {
        env.services().province = "P";
        store = env.openStore();
        ASSERT_EQ(store->insertEnterInfoForArrayV1(
                      {Record{{"type", "0"}, {"enter_code", "E1"}, {"enter_name", "总公司"}},
                       Record{{"type", "0"}, {"enter_code", "E2"}, {"enter_name", "分公司"}}}),
                  0);
        ASSERT_EQ(store->insertOrganStruInfoForArray({Record{{"enter_code", "E1"},
                                                             {"deptid", "D2"},
                                                             {"parentid", "D1"},
                                                             {"deptname", "测试组"},
                                                             {"deptseq", "1"}},
                                                      Record{{"enter_code", "E1"},
                                                             {"deptid", "D1"},
                                                             {"parentid", "P"},
                                                             {"deptname", "研发部"},
                                                             {"deptseq", "1"}}}),
                  0);
        ASSERT_EQ(store->insertContactInfoForArrayV1({Record{{"enter_code", "E1"},
                                                             {"empid", "1"},
                                                             {"name", "张三"},
                                                             {"mobile", "13811110001"},
                                                             {"is_expert", "Y"}},
                                                      Record{{"enter_code", "E1"},
                                                             {"empid", "2"},
                                                             {"name", "李四"},
                                                             {"mobile", "13811110002"},
                                                             {"is_expert", "N"}},
                                                      Record{{"enter_code", "E1"},
                                                             {"empid", "3"},
                                                             {"name", "王五"},
                                                             {"mobile", "1381111000x"}},
                                                      Record{{"enter_code", "E2"},
                                                             {"empid", "9"},
                                                             {"name", "别家"},
                                                             {"mobile", "13811110003"}},
                                                      Record{{"enter_code", "E1"},
                                                             {"empid", "4"},
                                                             {"name", "无部门"},
                                                             {"mobile", "13811110004"}},
                                                      Record{{"enter_code", "E1"},
                                                             {"empid", "5"},
                                                             {"name", "零"},
                                                             {"mobile", "13811110005"}},
                                                      Record{{"enter_code", "E1"},
                                                             {"empid", "6"},
                                                             {"name", "外部"},
                                                             {"mobile", "13811110006"}}}),
                  0);
        ASSERT_EQ(store->insertPersonOrganizationForArray(
                      {Record{{"enter_code", "E1"}, {"empid", "1"}, {"deptid", "D2"}},
                       Record{{"enter_code", "E1"}, {"empid", "5"}, {"deptid", "0"}},
                       Record{{"enter_code", "E1"}, {"empid", "6"}, {"deptid", "GONE"}}}),
                  0);
        ASSERT_EQ(
            store->insertPersonVirtualForArray(
                {Record{
                     {"sub_type", "1001"}, {"enter_code", "E1"}, {"empid", "1"}, {"vgrouid", "V1"}},
                 Record{{"sub_type", "1001"},
                        {"enter_code", "E1"},
                        {"empid", "1"},
                        {"vgrouid", "V2"}}}),
            0);
        env.services().enterCode = "E1";
        store->loadOrgTree();
    }
};

TEST_F(DirectoryTest, TheIndexHoldsTheDefaultEnterprisesMobilesExactly) {
    EXPECT_EQ(store->getTDNameByMobile("13811110001"), "张三");
    EXPECT_EQ(store->getTDNameByMobile(""), "");
    EXPECT_EQ(store->getTDNameByMobile("13811110003"), std::nullopt);  // another enterprise
    EXPECT_EQ(store->getTDNameByMobile("+8613811110001"), std::nullopt);
    EXPECT_EQ(store->getTDNameByMobile("1381111000x"), std::nullopt);
    EXPECT_EQ(store->contactUserInfo().size(), 5u);
}

TEST_F(DirectoryTest, ChatCellLabelsNameTheDepartment) {
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13811110001"), "测试组_张三");
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13811110004"), "13811110004");  // no department
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13811110005"), "13811110005");  // department "0"
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13811110006"), "_外部");        // not in the tree
    EXPECT_EQ(store->getTDMsgCellNameByMobile("1390"), "1390");
}

TEST_F(DirectoryTest, ReloadingTheTreeForgetsLabelsOfTheOldOne) {
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13811110001"), "测试组_张三");
    store->updateOrganStruInfoForDic(Record{{"type", "1"},
                                            {"enter_code", "E1"},
                                            {"deptid", "D2"},
                                            {"parentid", "D1"},
                                            {"deptname", "质量组"}});
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13811110001"), "测试组_张三");
    store->loadOrgTree();
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13811110001"), "质量组_张三");
}

TEST_F(DirectoryTest, PeopleWithTheirDepartments) {
    const auto people = store->getTDUserInfoByMobiles({"13811110004", "none", "13811110001"});
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0]["deptname"], "");
    EXPECT_EQ(people[1]["deptname"], "测试组");
    EXPECT_EQ(people[1]["is_expert"], "Y");
}

TEST_F(DirectoryTest, ExpertsOfTheServersListWithTheirSubjectGroups) {
    const Json list = Json::array({Json{{"PHONE_NO", "13811110001"}, {"ICR", "3"}},
                                   Json{{"PHONE_NO", "13811110002"}},
                                   Json{{"PHONE_NO", "13800000000"}}, "not a record"});
    const Json result = store->getExpertListInfoByDeptID("E1", list);
    ASSERT_EQ(result["expertsInfoArr"].size(), 1u);
    const Json& expert = result["expertsInfoArr"][0];
    EXPECT_EQ(expert["parentid"], "D2");
    EXPECT_EQ(expert["vgrouid"], "V1,V2,");
    EXPECT_EQ(expert["ICR"], "3");
    EXPECT_FALSE(expert.contains("IS_DEPT_INTERFACE"));
    EXPECT_EQ(result["virtualIdSet"], Json::array({"V1", "V2"}));
    EXPECT_EQ(store->countAllEnterNum(), 2);
}

TEST_F(DirectoryTest, TheTreeIsBuiltFromTheTables) {
    EXPECT_EQ(store->findDeptByCode("E1", "D1"), (Strings{"D1", "D2"}));
    EXPECT_EQ(store->getTDDeptNameByOrgCode("E1", std::nullopt), "");
    const auto top = store->getHighestDeptListInfoByOrgCode("E1");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["deptname"], "研发部");
    // A department row of an enterprise the tree lacks is dropped.
    store->insertOrganStruInfoForArray(
        {Record{{"enter_code", "E9"}, {"deptid", "X"}, {"parentid", "P"}}});
    store->loadOrgTree();
    EXPECT_EQ(store->withOrgTree([](OrgTree& tree) { return tree.departmentCount(); }), 2u);
}

TEST_F(DirectoryTest, DepartmentListingsCarryHeadCountsFromTheTree) {
    // Without counts no department is listed, and the result is empty, not nothing.
    auto bare = store->searchOrgListEnterCode("E1", "P");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->empty());
    EXPECT_EQ(store->searchListEnterCode("E1", "P", std::nullopt), std::nullopt);

    store->withOrgTree([](OrgTree& tree) {
        tree.node("E1", "D2")->dptCount = "3";
        countAllEmps(*tree.node("E1", "D1"));
        return 0;
    });
    auto listed = store->searchListEnterCode("E1", "P", std::nullopt);
    ASSERT_TRUE(listed && listed->size() == 1);
    EXPECT_EQ((*listed)[0]["dptCntAll"], "3人");
    EXPECT_EQ((*listed)[0]["deptname"], "研发部");
}

TEST_F(DirectoryTest, DepartmentListingsLeadWithTheLevelsPeople) {
    store->withOrgTree([](OrgTree& tree) {
        tree.node("E1", "D2")->dptCount = "1";
        countAllEmps(*tree.node("E1", "D1"));
        return 0;
    });
    store->insertPersonOrganizationForArray(
        {Record{{"enter_code", "E1"}, {"empid", "2"}, {"deptid", "D1"}}});
    // 研发部 holds 李四 and the department 测试组.
    auto level = store->searchListEnterCode("E1", "D1", std::nullopt);
    ASSERT_TRUE(level && level->size() == 2);
    ASSERT_TRUE((*level)[0].is_array() && (*level)[0].size() == 1);
    const Json& li = (*level)[0][0];
    EXPECT_EQ(li["name"], "李四");
    EXPECT_EQ(li["phone"], "13811110002");
    EXPECT_EQ(li["parentid"], "D1");
    EXPECT_EQ((*level)[1]["deptname"], "测试组");
    // 测试组 holds only 张三: the people themselves.
    auto people = store->searchListEnterCode("E1", "D2", std::string("InviteFriendByMsg"));
    ASSERT_TRUE(people && people->size() == 1);
    EXPECT_EQ((*people)[0]["empid"], "1");
    // The directory keeps no e-mail: nobody to invite by it.
    EXPECT_EQ(store->searchListEnterCode("E1", "D2", std::string("InviteFriendByEmail")),
              std::nullopt);
    // Another enterprise's department of the same id lists nobody.
    EXPECT_EQ(store->searchContactListEnterCode("E2", "D2", std::nullopt)->size(), 0u);
}

TEST_F(DirectoryTest, EnterprisesOfAMobile) {
    store->insertContactInfoForDicV1(
        Record{{"enter_code", "E2"}, {"empid", "7"}, {"mobile", "13811110001"}});
    store->insertContactInfoForDicV1(
        Record{{"enter_code", "E404"}, {"empid", "8"}, {"mobile", "13811110001"}});
    const auto enterprises = store->enterInfoFromContactInfoTableMobile("13811110001");
    ASSERT_TRUE(enterprises);
    ASSERT_EQ(enterprises->size(), 3u);
    EXPECT_EQ((*enterprises)[1]["enter_name"], "分公司");
    EXPECT_EQ((*enterprises)[1]["emp_id"], "7");
    EXPECT_FALSE((*enterprises)[2].contains("enter_name"));
    EXPECT_EQ(store->enterInfoFromContactInfoTableMobile(std::nullopt), std::nullopt);
}

TEST_F(DirectoryTest, SearchFindsPeopleByNameMobileOrIdThenByDepartment) {
    auto names = [](const std::optional<std::vector<Json>>& found) {
        Strings out;
        for (const Json& person : found.value_or(std::vector<Json>{}))
            out.push_back(person.value("name", ""));
        return out;
    };
    // By name, by part of a mobile, by the exact employee id.
    EXPECT_EQ(names(store->searchDB("张", 0)), Strings{"张三"});
    EXPECT_EQ(names(store->searchDB("1111000", 0)),
              (Strings{"张三", "李四", "王五", "别家", "无部门", "零", "外部"}));
    EXPECT_EQ(names(store->searchDB("9", 0)), Strings{"别家"});
    // The record the conversation list reads, with the person's department.
    const auto found = store->searchDB("13811110001", 0);
    ASSERT_TRUE(found && found->size() == 1);
    const Json& zhang = (*found)[0];
    EXPECT_EQ(zhang["enter_code"], "E1");
    EXPECT_EQ(zhang["mobile"], "13811110001");
    EXPECT_EQ(zhang["departName"], "测试组");
    EXPECT_EQ(zhang["empDetail"], (Json{{"empid", "1"}, {"parentid", "D2"}, {"enter_code", "E1"}}));
    // Pages of 8 in directory order.
    EXPECT_EQ(names(store->searchDB("1381111", 5)), (Strings{"零", "外部"}));
    // "%" and "_" are looked for as they are, not as wildcards.
    EXPECT_EQ(store->searchDB("%", 0), std::nullopt);
    EXPECT_EQ(store->searchDB("1381111000_", 0), std::nullopt);

    // No person matches "研发": the people of 研发部 and the departments below it.
    EXPECT_EQ(names(store->searchDB("研发", 0)), Strings{"张三"});
    EXPECT_EQ(names(store->searchDB("测试", 0)), Strings{"张三"});
    // Neither a person nor a department: nothing, not an empty list.
    EXPECT_EQ(store->searchDB("财务", 0), std::nullopt);
}

TEST_F(DirectoryTest, DirectoryNamesPreferTheDefaultEnterprise) {
    store->insertContactInfoForDicV1(
        Record{{"enter_code", "E2"}, {"empid", "8"}, {"name", "别名"}, {"mobile", "13811110099"}});
    store->insertContactInfoForDicV1(
        Record{{"enter_code", "E1"}, {"empid", "9"}, {"name", "本名"}, {"mobile", "13811110099"}});
    EXPECT_EQ(store->nameFromContactInfoTableMobile("13811110099"), "本名");
    EXPECT_EQ(store->nameFromContactInfoTableMobile("13811110003"), "别家");
    EXPECT_EQ(store->nameFromContactInfoTableMobile(std::nullopt), std::nullopt);
}

class NamesTest : public ::testing::Test {
  protected:
    ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;

    void SetUp() override { store = env.openStore(); }
    void row(const std::string& phone, const std::string& local, const std::string& user,
             const std::string& flag = "0", const std::string& status = "1") {
        store->insertVeskoUserManageForArrayV1({Record{{"mobile", phone},
                                                       {"local_name", local},
                                                       {"name", user},
                                                       {"flag", flag},
                                                       {"status", status}}},
                                               flag);
    }
};

TEST_F(NamesTest, NumbersAreTriedInTheirCountryCodeForms) {
    EXPECT_EQ(store->numberCandidates("13811110001"),
              (Strings{"13811110001", "008613811110001", "+8613811110001"}));
    EXPECT_EQ(store->numberCandidates("008613811110001"),
              (Strings{"13811110001", "008613811110001", "+8613811110001"}));
    EXPECT_EQ(store->numberCandidates("0044207946"), (Strings{"0044207946", "+44207946"}));
    env.services().countryCode = std::nullopt;  // none stored: China's
    EXPECT_EQ(store->numberCandidates("0086138").front(), "138");
}

TEST_F(NamesTest, TheNameTheUserGaveWinsOverTheAccountsOwn) {
    row("+8613811110001", "", "账号名");
    row("008613811110002", "老王", "账号名");
    EXPECT_EQ(store->nameFromVeskoUserManageMobile("13811110001"), "账号名");
    EXPECT_EQ(store->nameFromVeskoUserManageMobile("13811110002"), "老王");
    EXPECT_EQ(GlobalCache::getCached<std::string>("008613811110002", GlobalCache::kUserName),
              "老王");
    EXPECT_EQ(store->nameFromVeskoUserManageMobile("13999999999"), std::nullopt);

    const auto names = store->nameByMobileArray(Strings{"13811110002", "", "13811110001", "139"});
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], Json({{"13811110002", "老王"}}));
    EXPECT_EQ(names[1], Json({{"13811110001", "账号名"}}));
    EXPECT_EQ(names[2], "139");
}

TEST_F(NamesTest, TheUsersOwnContactsInAnyForm) {
    row("008613811110001", "甲", "", "0");
    row("13811110002", "乙", "", "1");
    EXPECT_TRUE(store->isMyLocalContactForMobile("+8613811110001"));
    EXPECT_TRUE(store->isMyLocalContactForMobile("13811110001"));
    EXPECT_FALSE(store->isMyLocalContactForMobile("13811110002"));
    EXPECT_FALSE(store->isMyLocalContactForMobile("gz_13811110001"));
}

TEST_F(NamesTest, AddressBookUpdatesTouchOnlyPhoneBookRows) {
    row("1", "旧", "", "0");
    row("1", "目录", "", "1");
    EXPECT_EQ(store->updateLocalAddressBookInfoForArray(std::nullopt), 1);
    EXPECT_EQ(store->updateLocalAddressBookInfoForArray(std::vector<Json>{}), 0);
    EXPECT_EQ(store->updateLocalAddressBookInfoForArray(std::vector<Json>{
                  Json{{"update_phone", "1"}, {"update_name", "新"}, {"update_email", ""}},
                  Json{{"update_name", "no phone"}}}),
              0);
    EXPECT_EQ(store->updateLocalAddressBookLabelForArray(
                  std::vector<Json>{Json{{"mobile", "1"}, {"label", "同事\n朋友\r\n家人"}}}),
              0);
    EXPECT_EQ(store->texts("select local_name||','||label from Vesko_User_Manage order by id", {}),
              (Strings{"新,同事,朋友,家人", "目录,"}));
}

TEST_F(NamesTest, RegisteredPhoneBookContactsAsChatIds) {
    row("1", "甲", "", "0", "1");
    store->exec("update Vesko_User_Manage set label = null");
    row("2", "乙", "", "0", "0");
    row("3", "丙", "", "1", "1");
    EXPECT_EQ(store->getAllUserByFlagIs0AndStatusIs1(), Strings{"1"});
}

TEST_F(NamesTest, ClearingTheDirectoryIsAllOrNothing) {
    store->insertEnterInfoForArrayV1({Record{{"enter_code", "E1"}}});
    store->insertContactInfoForArrayV1({Record{{"enter_code", "E1"}}});
    row("1", "甲", "");
    EXPECT_TRUE(store->deleteAllEnterData());
    EXPECT_EQ(store->countAllEnterNum(), 0);
    EXPECT_EQ(store->firstText("select count(*) from Vesko_User_Manage", {}), "1");

    store->insertEnterInfoForArrayV1({Record{{"enter_code", "E1"}}});
    store->exec("drop table Person_Virtual_Table");
    EXPECT_FALSE(store->deleteAllEnterData());
    EXPECT_EQ(store->countAllEnterNum(), 1);
}

TEST_F(NamesTest, BatchSplitOfRegisteredUsersAndOthers) {
    const auto split = store->nameFromVeskoUserManageArrayMobile(Strings{"1", "gz_x"});
    ASSERT_TRUE(split);
    EXPECT_EQ((*split)["VeskoArray"], Json::array({"1", "gz_x"}));
    EXPECT_EQ((*split)["VeskoNameArray"], Json::array({"1", "gz_x"}));
    EXPECT_EQ(store->nameFromVeskoUserManageArrayMobile(Strings{}), std::nullopt);
}

}  // namespace
}  // namespace contacts
