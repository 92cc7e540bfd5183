#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using foundation::Json;

class ProfileTest : public CoreServicesTest {
  protected:
    ProfileTest() { app.setUserMobile("13800000000"); }
};

TEST_F(ProfileTest, ValuesAreReadLazilyAndKeptOnceFound) {
    EXPECT_EQ(app.userCityId(), "");
    env.defaults().set(kExpertUserCityIdKey, "0571");
    EXPECT_EQ(app.userCityId(), "0571");
    env.defaults().set(kExpertUserCityIdKey, "0572");
    EXPECT_EQ(app.userCityId(), "0571");
    app.setUserCityId(std::nullopt);
    EXPECT_EQ(app.userCityId(), "0571");
    app.setUserCityId("0573");
    EXPECT_EQ(app.userCityId(), "0573");
    EXPECT_EQ(env.defaults().string(kExpertUserCityIdKey), "0573");

    EXPECT_EQ(app.getExpertUserRoleIsAdmin(), std::nullopt);
    EXPECT_EQ(app.setExpertUserRoleIsAdmin(std::nullopt), 1);
    EXPECT_FALSE(env.defaults().contains(kExpertUserRoleIsAdminKey));
    EXPECT_EQ(app.setExpertUserRoleIsAdmin("1"), 0);
    EXPECT_EQ(app.getExpertUserRoleIsAdmin(), "1");
}

TEST_F(ProfileTest, ThePersonDetailFillsTheValuesThenAsksThePermissions) {
    server->replies["qrystaffroles"] = {{"status", "0"},
                                        {"isAdmin", "1"},
                                        {"city_id", "0571"},
                                        {"hasGift", "0"},
                                        {"current_date", "2016-05-03"},
                                        {"position", "lead"},
                                        {"business_review_right", 1}};
    server->replies["queryCityAuthority"] = {{"status", "0"}, {"authority", 1}};
    app.TDJsonPersonDetailInfo();
    EXPECT_EQ(app.getExpertUserRoleIsAdmin(), "1");
    EXPECT_EQ(app.userCityId(), "0571");
    EXPECT_EQ(app.userLoginDate(), "2016-05-03");
    EXPECT_EQ(app.userProvince(), "");  // absent: left as it was
    EXPECT_EQ(app.isLeader(), "1");
    EXPECT_EQ(app.isCustomerCity(), "1");
    EXPECT_EQ(app.isAddBusiness(), "1");
    EXPECT_EQ(env.defaults().string(kExpertUserPositionKey), "lead");
    auto asked = server->requestsOf("queryCityAuthority");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["function_name"], kCustomerCityFunction);
    EXPECT_EQ(asked[1]["function_name"], kAddBusinessFunction);
    EXPECT_TRUE(prompts->alerts().empty());
}

TEST_F(ProfileTest, PermissionRepliesAndTheirAlerts) {
    struct Case {
        std::optional<Json> reply;
        std::optional<std::string> alert;
        std::string stored;
    };
    const Case cases[] = {
        {Json{{"status", "0"}}, std::nullopt, "(null)"},
        {Json{{"status", "1"}}, "服务器或网络异常。请稍后再试，或联系系统管理人员。", ""},
        {Json{{"status", "1"}, {"desc", "没有权限"}}, "没有权限", ""},
        {Json{{"desc", "x"}}, "服务失败，服务器异常。请稍后再试，或联系系统管理人员。", ""},
        {std::nullopt, "服务器或网络异常。请检查网络设置，或联系系统管理人员。", ""},
        {Json{{"status", "7"}}, std::nullopt, ""},
        // A flag may come as a number; another type counts as absent, and
        // only a text is shown as the server's words.
        {Json{{"status", "0"}, {"authority", 1}}, std::nullopt, "1"},
        {Json{{"status", "0"}, {"authority", Json::array({1})}}, std::nullopt, "(null)"},
        {Json{{"status", "0"}, {"authority", Json{{"a", "1"}}}}, std::nullopt, "(null)"},
        {Json{{"status", "0"}, {"authority", true}}, std::nullopt, "(null)"},
        {Json{{"status", "1"}, {"desc", 15}}, "服务器或网络异常。请稍后再试，或联系系统管理人员。", ""},
        {Json{{"status", "1"}, {"desc", Json::array({"没有权限"})}},
         "服务器或网络异常。请稍后再试，或联系系统管理人员。", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply->dump() : "no reply");
        env.defaults().remove(kVoktUserIsAddBusinessKey);
        MySingleton fresh(std::shared_ptr<foundation::UserDefaults>(&env.defaults(), [](auto*) {}));
        fresh.setServerClient(server);
        fresh.setUserPrompts(prompts);
        if (c.reply)
            server->replies["queryCityAuthority"] = *c.reply;
        else
            server->replies.erase("queryCityAuthority");
        const std::size_t before = prompts->alerts().size();
        fresh.getIsAddBusiness();
        auto alerts = prompts->alerts();
        if (c.alert) {
            ASSERT_EQ(alerts.size(), before + 1);
            EXPECT_EQ(alerts.back().title, "温馨提示");
            EXPECT_EQ(alerts.back().message, *c.alert);
        } else {
            EXPECT_EQ(alerts.size(), before);
        }
        EXPECT_EQ(fresh.isAddBusiness(), c.stored);
    }
}

TEST_F(ProfileTest, RepliesBecomeTexts) {
    const Json source = Json::parse(
        R"({"k1": 1, "k2": null, "k3": ["x", {"k4": 2}], "k5": {"k6": 3.5}, "k7": true})");
    const Json converted = app.stringValueFormDic(source);
    EXPECT_EQ(converted, Json::parse(R"({"k1": "1", "k3": ["x", {"k4": "2"}],
                                          "k5": {"k6": "3.5"}, "k7": "1"})"));
    const Json into = app.stringValueFormDic(Json{{"a", 2}}, Json{{"kept", "yes"}});
    EXPECT_EQ(into, (Json{{"kept", "yes"}, {"a", "2"}}));
}

TEST_F(ProfileTest, DeviceFacts) {
    auto device = foundation::DeviceInfo::current();
    for (const auto& [model, type] :
         std::vector<std::pair<std::string, std::string>>{{"iPad", "ipad"},
                                                          {"iPad mini", "iphone"},
                                                          {"iPhone", "iphone"},
                                                          {"iPod touch", "iphone"}}) {
        device.model = model;
        foundation::DeviceInfo::setCurrent(device);
        EXPECT_EQ(app.getDeviceType(), type) << model;
    }
    device.model = "iPhone";
    foundation::DeviceInfo::setCurrent(device);
    EXPECT_EQ(app.getScaleImageMaxWidht(), 640);
    EXPECT_EQ(app.getScaleImageMaxHeight(), 1136);
    EXPECT_EQ(app.getTDDefaultEnterCode().size(), 16u);
    EXPECT_EQ(app.getQueDateFormatByTimes("1462255675999"), "2016-05-03 14:07:55");
    EXPECT_EQ(app.getQueDateFormatByTimes(""), std::nullopt);
}

// The find-expert screen reads what the prefetch wrote, and its own
// answers per group; "-1" is the file without a group.
TEST_F(ProfileTest, TheFindExpertScreenReadsThePrefetchedAnswerAndKeepsItsOwn) {
    app.setUserCityId("020");
    server->replies["qrySpecifiedOrgByLocalgroup"] = {
        {"status", "0"}, {"experts", {{{"PHONE_NO", "138"}, {"ICR", "5"}}}}};
    EXPECT_EQ(app.getFindExpertABCacheInfo("020"), std::nullopt);
    app.loadInitTDData();
    foundation::work_tracker::waitIdle();
    auto city = app.getFindExpertABCacheInfo("020");
    ASSERT_TRUE(city);
    EXPECT_EQ((*city)["experts"][0]["PHONE_NO"], "138");

    ASSERT_TRUE(app.cacheFindExpertABInfo("0571", {{"status", "0"}, {"constacts", {"139"}}, {"x", nullptr}}));
    ASSERT_TRUE(app.cacheFindExpertABInfo("-1", {{"status", "0"}}));
    EXPECT_EQ((*app.getFindExpertABCacheInfo("0571"))["constacts"][0], "139");
    EXPECT_FALSE(app.getFindExpertABCacheInfo("0571")->contains("x"));
    EXPECT_NE(app.findExpertABCacheFile("-1")->find("kGlobalCacheCategoryTDFindExpertABDeptsListInfo_13800000000.plist"),
              std::string::npos);
    EXPECT_EQ(app.getFindExpertABCacheInfo("020")->value("status", ""), "0");
    // A group from the server cannot put the file elsewhere.
    EXPECT_FALSE(app.cacheFindExpertABInfo("../x", {{"status", "0"}}));
}

// The group the user picked has a file of its own, beside the answers; the
// expert rooms' prefix has one definition.
TEST_F(ProfileTest, TheUserGroupFileAndTheExpertRoomPrefix) {
    EXPECT_EQ(app.getFindExpertUserDeptCacheInfo(), std::nullopt);
    ASSERT_TRUE(app.cacheFindExpertUserDeptInfo("0755"));
    auto kept = app.getFindExpertUserDeptCacheInfo();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (Json{{"13800000000", "0755"}}));
    const auto file = std::filesystem::path(app.getTDDefaultDocument()) /
                      "kGlobalCacheCategoryTDFindExpertUserDeptInfo_13800000000.plist";
    EXPECT_TRUE(std::filesystem::exists(file));
    // Picked again: the file holds the new group only.
    ASSERT_TRUE(app.cacheFindExpertUserDeptInfo("020"));
    EXPECT_EQ(*app.getFindExpertUserDeptCacheInfo(), (Json{{"13800000000", "020"}}));
    // A file that does not read is none.
    ASSERT_TRUE(foundation::files::writeAtomically(file, "not a list").isOk());
    EXPECT_EQ(app.getFindExpertUserDeptCacheInfo(), std::nullopt);
    EXPECT_EQ(app.getExpertRoomIDPreStr(), "dv_2_");
}

TEST_F(ProfileTest, TheExpertDirectoryReplyIsKeptPerUserAndCity) {
    app.setUserCityId("0571");
    server->replies["qrySpecifiedOrgByLocalgroup"] = {
        {"status", "0"}, {"experts", {{{"PHONE_NO", "139"}, {"ICR", nullptr}}}}};
    app.loadInitTDData();
    foundation::work_tracker::waitIdle();
    const auto file = app.expertDirectoryCacheFile();
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("kGlobalCacheCategoryTDFindExpertABDeptsListInfo_13800000000_0571.plist"),
              std::string::npos);
    auto stored = foundation::PropertyList::readFile(*file);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["experts"][0]["PHONE_NO"], "139");

    // A city from the server cannot put the file elsewhere.
    app.setUserCityId("../../x");
    EXPECT_EQ(app.expertDirectoryCacheFile(), std::nullopt);
}

TEST_F(ProfileTest, TheProjectDirectoryIsKeptUnderItsDefaultGroup) {
    EXPECT_EQ(app.getFindExpertProjectsDefaultGroup(), std::nullopt);
    server->replies["findItemInfo"] = {{"status", "0"},
                                       {"defaultgrpid", "571"},
                                       {"items", {{{"ID", "P1"}, {"ILEVEL", "1"}}}},
                                       {"staffs", {{{"PHONE_NO", "139"}, {"ICR", nullptr}}}}};
    std::optional<bool> stored;
    app.loadTDProjectsListData([&](bool ok) { stored = ok; });
    foundation::work_tracker::waitIdle();
    drainMain();
    EXPECT_EQ(stored, true);
    EXPECT_EQ(app.getFindExpertProjectsDefaultGroup(), "571");
    auto kept = app.getFindExpertProjectsCacheInfo("571");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["items"][0]["ID"], "P1");
    EXPECT_FALSE((*kept)["staffs"][0].contains("ICR"));
    // The file without a group part holds the default group, not a reply.
    EXPECT_EQ(app.getFindExpertProjectsCacheInfo("-1"), std::nullopt);
    EXPECT_EQ(app.getFindExpertProjectsCacheInfo("572"), std::nullopt);

    // A group from the server that would leave the folder is not written.
    for (const char* group : {"../../x", ""}) {
        server->replies["findItemInfo"] = {{"status", "0"}, {"defaultgrpid", group}};
        stored.reset();
        app.loadTDProjectsListData([&](bool ok) { stored = ok; });
        foundation::work_tracker::waitIdle();
        EXPECT_EQ(stored, false) << group;
    }
    server->replies["findItemInfo"] = {{"status", "1"}, {"defaultgrpid", "573"}};
    app.loadTDProjectsListData();
    foundation::work_tracker::waitIdle();
    EXPECT_EQ(app.getFindExpertProjectsDefaultGroup(), "571");
}

TEST_F(ProfileTest, ShortProcessDescriptionsRead) {
    EXPECT_EQ(app.getTDShortProHasReadDescDic(), Json::object());
    app.writeTDShortProHasReadDescDic({{"leave", "1"}});
    EXPECT_EQ(app.getTDShortProHasReadDescDic(), (Json{{"leave", "1"}}));
}

}  // namespace
