// The local stack's demo directory, and one the generator makes, read by
// the app's own contacts store: the tree below the user's province and
// city, the experts with their subject groups, departments by name and
// people's names.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/MySingleton.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/DirectoryFiles.h"
#include "store/contacts/DirectoryImport.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"
#include "tools/dirgen/DirectoryGenerator.h"

namespace {

namespace fs = std::filesystem;
using contacts::testing::ContactsTestEnvironment;
using foundation::Json;

std::string seedText(const std::string& relative) {
    std::ifstream in(fs::path(APP_SOURCE_DIR) / "tools/devserver/seed" / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The profile the person-detail reply gives the demo account.
Json profileOf(const std::string& mobile) {
    const Json accounts = Json::parse(seedText("accounts.json"));
    for (const Json& account : accounts) {
        if (account.value("username", "") == mobile)
            return account.value("profile", Json::object());
    }
    return Json::object();
}

std::vector<std::string> texts(const std::vector<Json>& list, const char* key) {
    std::vector<std::string> out;
    for (const Json& item : list)
        out.push_back(item.value(key, ""));
    return out;
}

class DemoDirectory : public ::testing::Test {
  protected:
    const std::string enterCode = MySingleton::Configuration{}.tdDefaultEnterCode;
    ContactsTestEnvironment env;
    std::shared_ptr<DBAction> store;

    void SetUp() override {
        // The app's own default enterprise, as the real services give it.
        env.services().enterCode =
            contacts::AppContactsServices(env.env().app()).defaultEnterCode();
        store = env.openStore();
        ASSERT_TRUE(store);
    }
    void import(const std::string& text, const std::string& province) {
        env.services().province = province;
        auto selection = contacts::selectForFullImport(contacts::readRecordText(text).records);
        ASSERT_EQ(contacts::writeFullImport(*store, selection), 0);
        store->loadOrgTree();
    }
};

TEST_F(DemoDirectory, TheSeedAnswersTheTreeTheExpertsAndTheNames) {
    const Json profile = profileOf("13800000002");
    const std::string province = profile.value("province", "");
    const std::string city = profile.value("city_id", "");
    import(seedText("directory/kovara_demo.txt"), province);

    // The user's city is the first of the province's regions at the top of
    // the tree, and its departments hang below it.
    const auto top = store->getHighestDeptListInfoByOrgCode(enterCode);
    EXPECT_EQ(texts(top, "deptid"), (std::vector<std::string>{city, "0755", "0757", "0769", "0756"}));
    EXPECT_EQ(texts(top, "deptname"), (std::vector<std::string>{"广州分公司", "深圳分公司", "佛山分公司",
                                                               "东莞分公司", "珠海分公司"}));
    const auto below = store->getAllDeptListByOrgCode(enterCode, city);
    EXPECT_EQ(texts(below, "dptName"), std::vector<std::string>{"技术支持部"});
    // Every demo account's city names a department of the directory.
    for (const char* mobile : {"13800000001", "13800000002", "13800000003", "13800000004"}) {
        const std::string cityId = profileOf(mobile).value("city_id", "");
        EXPECT_FALSE(store->findDeptByCode(enterCode, cityId).empty()) << mobile;
    }

    // The experts the server lists are experts of the directory, with
    // their subject groups.
    const Json listed = Json::array({{{"PHONE_NO", "13800000001"}},
                                     {{"PHONE_NO", "13800000002"}},
                                     {{"PHONE_NO", "13800000004"}}});
    env.setUser("13800000009");
    const Json experts = store->getExpertListInfoByDeptID(enterCode, listed);
    ASSERT_EQ(experts["expertsInfoArr"].size(), 2u);
    EXPECT_EQ(experts["expertsInfoArr"][0]["vgrouid"], "V01,");
    EXPECT_EQ(experts["expertsInfoArr"][0]["parentid"], "020100");
    EXPECT_EQ(experts["expertsInfoArr"][1]["vgrouid"], "V02,");
    EXPECT_EQ(texts(store->getVirtualList(), "dptName"),
              (std::vector<std::string>{"网络专家组", "终端专家组"}));

    // Names and departments are found by what the user types, and the
    // people of the directory have their names.
    const auto byDepartment = store->findDeptByName("技术支持");
    ASSERT_EQ(byDepartment.size(), 1u);
    EXPECT_EQ(byDepartment.begin()->first, enterCode);
    EXPECT_EQ(byDepartment.begin()->second, std::vector<std::string>{"020100"});
    EXPECT_EQ(store->getTDNameByMobile("13800000004"), "刘洋");
    EXPECT_EQ(store->getTDMsgCellNameByMobile("13800000002"), "技术支持部_王芳");
}

TEST_F(DemoDirectory, TheConversationListsSearchFindsTheSeedsPeople) {
    import(seedText("directory/kovara_demo.txt"), profileOf("13800000002").value("province", ""));
    auto found = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const Json& person : store->searchDB(text, 0).value_or(std::vector<Json>{})) {
            EXPECT_EQ(person.value("enter_code", ""), enterCode) << text;
            out.push_back(person.value("name", "") + "/" + person.value("mobile", ""));
        }
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(found("王芳"), Names{"王芳/13800000002"});
    EXPECT_EQ(found("13900000005"), Names{"陈静/13900000005"});
    EXPECT_EQ(found("0000000"), (Names{"张伟/13800000001", "王芳/13800000002", "李娜/13800000003",
                                       "刘洋/13800000004", "陈静/13900000005"}));
    // By department name when no person matches: both 市场部, in Beijing and Shanghai.
    EXPECT_EQ(found("市场部"), (Names{"李娜/13800000003", "陈静/13900000005"}));
    const auto wang = store->searchDB("王芳", 0);
    ASSERT_TRUE(wang && wang->size() == 1);
    EXPECT_EQ((*wang)[0]["departName"], "技术支持部");
    EXPECT_EQ((*wang)[0]["empDetail"]["empid"], "E002");
    // Nobody by that name.
    EXPECT_EQ(store->searchDB("赵敏", 0), std::nullopt);
}

TEST_F(DemoDirectory, AGeneratedDirectoryAnswersTheSameWay) {
    dirgen::Options options;
    options.departments = 30;
    options.employees = 60;
    options.subjectGroups = 4;
    options.expertEvery = 10;
    std::string text;
    for (const std::string& line : dirgen::directoryLines(options))
        text += line + "\n";
    import(text, options.province);

    EXPECT_EQ(store->getHighestDeptListInfoByOrgCode(enterCode).size(), options.departmentFanOut);
    EXPECT_FALSE(store->getAllDeptListByOrgCode(enterCode, "D0").empty());
    EXPECT_EQ(store->getVirtualList().size(), 4u);
    const Json experts = store->getExpertListInfoByDeptID(
        enterCode, Json::array({{{"PHONE_NO", dirgen::mobileOfEmployee(0)}},
                                {{"PHONE_NO", dirgen::mobileOfEmployee(1)}},
                                {{"PHONE_NO", dirgen::mobileOfEmployee(10)}}}));
    EXPECT_EQ(experts["expertsInfoArr"].size(), 2u);
    EXPECT_FALSE(store->getTDNameByMobile(dirgen::mobileOfEmployee(7)).value_or("").empty());
    EXPECT_FALSE(store->findDeptByName("部").empty());
}

}  // namespace
