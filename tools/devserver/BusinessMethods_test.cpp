// The handlers of the profile, group and business tables, called through
// their tables the way the routes call them, on a context with the seed's
// accounts.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/foundation/TemporaryDirectory.h"
#include "tools/devserver/BusinessService.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/ProjectService.h"
#include "tools/devserver/ProcessService.h"
#include "tools/devserver/QuestionService.h"
#include "tools/devserver/RedPackets.h"
#include "tools/dirgen/DirectoryGenerator.h"

namespace devserver {
namespace {

using foundation::Json;

constexpr const char* kAlice = "13800000001";  // not an expert
constexpr const char* kBob = "13800000002";    // an expert
constexpr const char* kCarol = "13800000003";  // a plain user

class HandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config config;
        config.stateDir = state.path();
        config.seedDir = std::filesystem::path(APP_SOURCE_DIR) / "tools/devserver/seed";
        context = std::make_unique<ServerContext>(config);
        context->baseUrl = "http://127.0.0.1:1/";
        Json seed = Json::parse(std::ifstream(config.seedDir / "accounts.json"));
        context->accounts.replace(Accounts::fromJson(seed).value());
        addAccountMethods(rpc, *context);
        addProfileMethods(rpc, *context);
        addGroupMethods(rpc, *context);
        addStaffRestMethods(rest, *context);
        addBusinessRestMethods(rest, *context);
        addQuestionMethods(rest, *context);
        addProjectMethods(rest, *context);
        addProcessMethods(rest, *context);
        addBusinessMethods(rest, *context);
        token = context->tokens.issue(kAlice).value();
    }

    // Signs in as `mobile`; the calls after it come on that connection.
    void signIn(const std::string& mobile) {
        body_ = {{"type", "m1_contact_voktlogin"}, {"username", mobile}, {"password", "123456"}};
        auto outcome = rpc.dispatch(Endpoint::kAuth, "", body_.dump(), {}, context->jsonLimits());
        ASSERT_EQ(outcome.reply["status"], "0");
        ASSERT_EQ(outcome.signedIn, mobile);
        caller = outcome.signedIn;
    }
    Json call(Endpoint endpoint, const std::string& method, Json body) {
        return callAs(caller, endpoint, method, std::move(body));
    }
    // A call on a connection where `as` signed in (nobody when empty).
    Json callAs(const std::string& as, Endpoint endpoint, const std::string& method, Json body) {
        body["type"] = method;
        return rpc.dispatch(endpoint, "", body.dump(), {}, context->jsonLimits(), as).reply;
    }
    std::string caller;
    Json body_;
    Json restCall(const std::string& service, const std::string& method, Json body,
                  const std::string& phone = kAlice) {
        body["phone_no"] = phone;
        body["token"] = phone == kAlice ? token : context->tokens.issue(phone).value();
        return rest.dispatch(service, method, body.dump(), context->tokens, context->jsonLimits())
            .reply;
    }

    foundation::testing::TemporaryDirectory state;
    std::unique_ptr<ServerContext> context;
    RpcTable rpc;
    RestTable rest;
    std::string token;
};

TEST_F(HandlerTest, AccountCallsAnswerTheirFailureCodes) {
    struct Case {
        Endpoint endpoint;
        const char* method;
        Json body;
        const char* status;
    } cases[] = {
        {Endpoint::kAuth, "m1_send_verify_code", {{"mobile", "13912345678"}}, "0"},
        {Endpoint::kAuth, "m1_send_verify_code", {{"mobile", "x"}}, "1"},
        {Endpoint::kAuth,
         "m1_register_via_mobile",
         {{"mobile", "13912345678"}, {"verify_code", "000000"}},
         "2"},
        {Endpoint::kAuth,
         "m1_register_via_mobile",
         {{"mobile", kAlice}, {"verify_code", "000001"}},
         "5"},
        {Endpoint::kAuth, "m1_contact_findPwd", {{"username", "19900000000"}}, "2"},
        {Endpoint::kContactsPlugin,
         "m1_contact_updatePwd",
         {{"username", kAlice}, {"password", "wrong"}, {"new_password", "n"}},
         "3"},
        {Endpoint::kCommon, "m1_contact_photo_query", {{"username", kAlice}, {"flag", "1"}}, "1"},
        {Endpoint::kRoomControl,
         "m1_chatroom_leave",
         {{"roomJID", "nope@conference.kovara.local"}, {"memberJID", "13800000002@kovara.local"}},
         "1"},
    };
    signIn(kAlice);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(call(c.endpoint, c.method, c.body)["status"], c.status);
    }
}

TEST_F(HandlerTest, RegistrationWithTheCodeGivesAPasswordOnce) {
    Json body = {{"mobile", "13912345678"}, {"verify_code", "345678"}};
    Json first = call(Endpoint::kAuth, "m1_register_via_mobile", body);
    EXPECT_EQ(first["status"], "0");
    EXPECT_EQ(first["password"].get<std::string>().size(), 6u);
    EXPECT_EQ(call(Endpoint::kAuth, "m1_register_via_mobile", body)["status"], "5");
}

TEST_F(HandlerTest, PhotoUploadedIsTheOneQueriedAndFlaggedAsNewer) {
    signIn(kAlice);
    Json upload =
        call(Endpoint::kCommon, "m1_contact_photo_upload",
             {{"username", kAlice}, {"photo_type", "png"}, {"photo_content", "aGVsbG8="}});
    ASSERT_EQ(upload["status"], "0");
    Json query = call(Endpoint::kCommon, "m1_contact_photo_query", {{"username", kAlice}});
    EXPECT_EQ(query["photo_content"], "aGVsbG8=");
    EXPECT_EQ(query["timestamp"], upload["timestamp"]);
    EXPECT_EQ(call(Endpoint::kCommon, "m1_contact_photo_isUpload",
                   {{"username", kAlice}, {"timestamp", ""}})["flag"],
              "0");
    EXPECT_EQ(call(Endpoint::kCommon, "m1_contact_photo_isUpload",
                   {{"username", kAlice}, {"timestamp", upload["timestamp"]}})["flag"],
              "1");
    EXPECT_EQ(
        call(
            Endpoint::kCommon, "m1_contact_photo_upload",
            {{"username", kAlice}, {"photo_type", "p/g"}, {"photo_content", "aGVsbG8="}})["status"],
        "1");
}

TEST_F(HandlerTest, RegistrationStatusNamesTheRegisteredFormsOnly) {
    signIn(kAlice);
    Json reply = call(Endpoint::kContactsPlugin, "m1_contact_imregstatus",
                      {{"userlist", {"008613800000002", "13912345678", "+8613800000003"}}});
    EXPECT_EQ(reply["userlist"], Json({"+8613800000003", "008613800000002"}));
}

TEST_F(HandlerTest, GroupRoomKeepsItsMembers) {
    signIn(kAlice);
    Json made = call(Endpoint::kRoomControl, "m1_group_add",
                     {{"subject", "网络专家"}, {"creator", kAlice}, {"group_prefix", "dv"}});
    ASSERT_EQ(made["status"], "0");
    const std::string room = made["groupId"].get<std::string>() + "@conference.kovara.local";
    Json add =
        call(Endpoint::kRoomControl, "m1_chatroom_member_add",
             {{"roomJID", room},
              {"userJID", std::string(kAlice) + "@kovara.local"},
              {"memberlist", {{{"memberJID", "13800000002@kovara.local"}, {"role", "member"}}}}});
    EXPECT_EQ(add["status"], "0");
    Json leave = {{"roomJID", room}, {"memberJID", "13800000002@kovara.local"}};
    EXPECT_EQ(call(Endpoint::kRoomControl, "m1_chatroom_leave", leave)["status"], "0");
    EXPECT_EQ(call(Endpoint::kRoomControl, "m1_chatroom_leave", leave)["status"], "1");
}

TEST_F(HandlerTest, RoomIdsHaveNeitherThreeNorFiveParts) {
    signIn(kAlice);
    // Clients take messages of a room of three parts only as its owner and of
    // five parts only when the id names them: invited experts would drop all.
    for (const char* prefix : {"dv_2_13800000001_0", "a_b", "dv", ""}) {
        Json made = call(Endpoint::kRoomControl, "m1_group_add",
                         {{"subject", "专家讨论"}, {"creator", kAlice}, {"group_prefix", prefix}});
        ASSERT_EQ(made["status"], "0") << prefix;
        const std::string id = made["groupId"];
        EXPECT_TRUE(id.starts_with(prefix)) << id;
        const auto parts = std::count(id.begin(), id.end(), '_') + 1;
        EXPECT_NE(parts, 3) << id;
        EXPECT_NE(parts, 5) << id;
    }
    // Without a prefix the id names no service account.
    const std::string plain = call(Endpoint::kRoomControl, "m1_group_add",
                                   {{"subject", "讨论"}, {"creator", kAlice}})["groupId"];
    EXPECT_TRUE(plain.starts_with("room_")) << plain;
}

TEST_F(HandlerTest, TheRoomServletChecksWhoAsks) {
    const std::string alice = std::string(kAlice) + "@kovara.local";
    const std::string bob = std::string(kBob) + "@kovara.local";
    const std::string carol = "13800000003@kovara.local";
    const auto node = [](const std::string& jid) { return jid.substr(0, jid.find('@')); };
    auto groupAdd = [&](const std::string& creator, const std::string& prefix) {
        Json body = {{"subject", "讨论"}, {"creator", creator}};
        if (!prefix.empty())
            body["group_prefix"] = prefix;
        return call(Endpoint::kRoomControl, "m1_group_add", body)["status"];
    };
    // The caller signed in on the connection, naming itself in the body.
    auto memberAdd = [&](const std::string& room, const std::string& caller,
                         const std::string& member) {
        return callAs(node(caller), Endpoint::kRoomControl, "m1_chatroom_member_add",
                      {{"roomJID", room + "@conference.kovara.local"},
                       {"userJID", caller},
                       {"memberlist", {{{"memberJID", member}, {"role", "member"}}}}})["status"];
    };
    auto leave = [&](const std::string& room, const std::string& caller,
                     const std::string& member) {
        return callAs(node(caller), Endpoint::kRoomControl, "m1_chatroom_leave",
                      {{"roomJID", room + "@conference.kovara.local"},
                       {"userJID", caller},
                       {"memberJID", member}})["status"];
    };

    // Nobody signed in on the connection: no room is made in Alice's name.
    EXPECT_EQ(groupAdd(kAlice, ""), "2");
    signIn(kAlice);
    EXPECT_EQ(groupAdd(kAlice, ""), "0");
    // Signed in as Alice, the body's name for another is no authority.
    EXPECT_EQ(groupAdd(kBob, ""), "2");

    // The operator's own names are its flows' alone.
    struct Reserved {
        const char* prefix;
    } reserved[] = {{"dorva_1"}, {"dorva_0"}, {"dorva_5"}, {"dorva_7"}, {"DORVA_1"},
                    {"dorva_t1_900"}, {"gz"}, {"gz_1"}, {"900"}, {"900_invite"},
                    {"dv_2_13800000002_0"}};
    for (const auto& r : reserved)
        EXPECT_EQ(groupAdd(kAlice, r.prefix), "1") << r.prefix;

    // Alice's question room: only she adds to it or puts anyone out.
    const std::string question = context->rooms.newRoomId(WorkItem::kQuestion, kAlice);
    ASSERT_TRUE(context->rooms.open(question, kAlice, "Alice[Q1]").isOk());
    EXPECT_EQ(memberAdd(question, carol, carol), "1");
    EXPECT_EQ(memberAdd(question, bob, carol), "1");
    EXPECT_EQ(context->users.roomMembers(question), Json::array({alice}));
    EXPECT_EQ(memberAdd(question, alice, bob), "0");
    EXPECT_EQ(leave(question, carol, bob), "1");
    EXPECT_EQ(context->users.roomMembers(question), Json::array({alice, bob}));
    EXPECT_EQ(leave(question, bob, bob), "0");  // a member leaves of its own accord

    // A room nobody has yet is the caller's; not under the operator's names.
    EXPECT_EQ(memberAdd("team_1", bob, carol), "0");
    EXPECT_EQ(memberAdd("team_1", carol, alice), "1");
    EXPECT_EQ(memberAdd("team_1", bob, alice), "0");
    EXPECT_EQ(memberAdd("gz_1", bob, alice), "1");
    EXPECT_EQ(memberAdd("dorva_1_13800000001_1", bob, alice), "1");
    // An expert room names its owner: only that owner makes one.
    EXPECT_EQ(memberAdd("dv_2_13800000003_0_a1_b2", bob, alice), "1");
    EXPECT_EQ(memberAdd("dv_2_" + std::string(kBob) + "_0_a1_b2", bob, alice), "0");

    // A call acts for whoever signed in on its connection, never for the
    // name its body writes; a caller that is no account signs in nowhere.
    struct Stranger {
        const char* as;  // signed in on the connection
        std::string named;
    } strangers[] = {
        {"", bob},                                    // nobody signed in
        {kAlice, bob},                                // another than the one signed in
        {"", "13999999999@kovara.local"},             // no account
        {kAlice, "900@kovara.local"},                 // the system account
        {kAlice, "10000@kovara.local"},               // the service desk
        {"13999999999", "13999999999@kovara.local"},  // a session of no account
    };
    for (const auto& s : strangers) {
        const Json body = {{"roomJID", "team_2@conference.kovara.local"},
                           {"userJID", s.named},
                           {"memberlist", {{{"memberJID", carol}, {"role", "member"}}}}};
        EXPECT_EQ(callAs(s.as, Endpoint::kRoomControl, "m1_chatroom_member_add", body)["status"],
                  "1")
            << s.as << " " << s.named;
        EXPECT_EQ(callAs(s.as, Endpoint::kRoomControl, "m1_chatroom_leave",
                         {{"roomJID", "team_1@conference.kovara.local"},
                          {"userJID", s.named},
                          {"memberJID", s.named}})["status"],
                  "1")
            << s.as << " " << s.named;
    }
    EXPECT_FALSE(context->users.hasRoom("team_2"));

    // No room takes an account's number, or any number, for its name: the
    // phones keep one conversation per address node.
    for (const char* name : {"13800000003", "8613800000003", "13999999999", "+13999999999"})
        EXPECT_EQ(memberAdd(name, bob, alice), "1") << name;
}

TEST_F(HandlerTest, MedalsAreTheNineKindsAndOnlineStaffAreMobiles) {
    Json medals = restCall("staffservice", "msErJfQExpert_info", {{"phone", kBob}});
    ASSERT_EQ(medals["status"], "0");
    const Json& list = medals["data"]["XZ_ORDER"];
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0]["TYPE"], "SL");
    EXPECT_EQ(list[8]["TYPE"], "ZG");
    EXPECT_TRUE(list[0]["NUM"].is_string());
    EXPECT_FALSE(list[0]["DESC"].get<std::string>().empty());
    // Without a messaging server nobody is online.
    Json online = restCall("staffservice", "qryonlinestaff", Json::object());
    ASSERT_EQ(online["status"], "0");
    EXPECT_EQ(online["result"], Json::array());
}

TEST_F(HandlerTest, AnExpertsCardListsTheShortProcessesAndTheMedalsTheirCounts) {
    const Json card = restCall("staffservice", "qrystaffroles", {{"user_id", kBob}});
    ASSERT_EQ(card["status"], "0");
    ASSERT_TRUE(card["shortFlow"].is_array());
    ASSERT_EQ(card["shortFlow"].size(), 2u);
    EXPECT_EQ(card["shortFlow"][0]["flowname"], "电脑报修");
    EXPECT_EQ(card["shortFlow"][1]["flowname"], "账号开通");
    EXPECT_EQ(card["staff_desc"], "网络与终端专家");
    EXPECT_FALSE(card.contains("medals"));  // the medal request's, not the card's
    // Someone responsible for no short process has no list at all.
    EXPECT_FALSE(restCall("staffservice", "qrystaffroles", {{"user_id", "13800000003"}})
                     .contains("shortFlow"));

    const Json list =
        restCall("staffservice", "msErJfQExpert_info", {{"phone", kBob}})["data"]["XZ_ORDER"];
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0]["NUM"], "12");  // SL, earned
    EXPECT_EQ(list[3]["NUM"], "0");   // GS, not yet
    EXPECT_EQ(list[8]["NUM"], "1");   // ZG
}

TEST_F(HandlerTest, TheExpertDirectoryOfALocalGroupListsTheExpertsOfThatRegion) {
    ASSERT_TRUE(context->directory.load((context->config.seedDir / "directory").string(), 0).isOk());
    struct Case {
        const char* group;
        std::vector<std::string> mobiles;
    } cases[] = {
        {"020", {"13800000002", "13800000004"}},      // 广州: the two expert accounts
        {"0755", {"13900000011", "13900000015"}},     // 深圳: both of its departments
        {"075510", {"13900000011"}},                  // one department of 深圳
        {"-1", {"13800000002", "13800000004"}},       // the caller's own city
        {"0756", {}},                                 // 珠海 has no experts
        {"010", {"13900000016"}},                     // 北京: an expert without an account
        {"021200", {"13900000017"}},                  // 上海's 技术部
        {"", {}},
    };
    for (const Case& c : cases) {
        const Json reply =
            restCall("addrbookservice", "qrySpecifiedOrgByLocalgroup",
                     {{"user_id", kBob}, {"local_group", c.group}}, kBob);
        ASSERT_EQ(reply["status"], "0") << c.group;
        std::vector<std::string> mobiles;
        for (const Json& expert : reply["experts"])
            mobiles.push_back(expert.value("PHONE_NO", ""));
        EXPECT_EQ(mobiles, c.mobiles) << c.group;
        EXPECT_TRUE(reply["constacts"].is_array()) << c.group;
    }
    // An expert who holds an account brings the level of its profile.
    const Json guangzhou = restCall("addrbookservice", "qrySpecifiedOrgByLocalgroup",
                                    {{"user_id", kBob}, {"local_group", "020"}}, kBob);
    EXPECT_EQ(guangzhou["experts"][0]["ICR"], "5");
    EXPECT_EQ(guangzhou["experts"][1]["EXPERT_DESC"], "终端维修");
    // An expert without an account still has a person card, from the directory.
    const Json card = restCall("staffservice", "qrystaffroles", {{"user_id", "13900000011"}});
    ASSERT_EQ(card["status"], "0");
    EXPECT_EQ(card["name"], "张强");
    EXPECT_EQ(card["department"], "网络维护部");
    EXPECT_EQ(card["parentDept"], "Kerul演示企业");
    EXPECT_EQ(card["is_expert"], "Y");
    EXPECT_EQ(restCall("staffservice", "qrystaffroles", {{"user_id", "13999999999"}})["status"], "1");
    // A favourite brings its level too, also to a region it is not in.
    ASSERT_EQ(restCall("staffservice", "addTopContact", {{"userId", kAlice}, {"contecterId", kBob}})["status"],
              "0");
    const Json elsewhere = restCall("addrbookservice", "qrySpecifiedOrgByLocalgroup",
                                    {{"user_id", kAlice}, {"local_group", "0755"}}, kAlice);
    ASSERT_EQ(elsewhere["constacts"].size(), 1u) << elsewhere.dump();
    EXPECT_EQ(elsewhere["constacts"][0]["CONTACT_STAFF_ID"], kBob);
    EXPECT_EQ(elsewhere["constacts"][0].value("ICR", ""), "5");
}

TEST_F(HandlerTest, APersonCardShowsWhetherTheCallerKeepsThePersonAsAFavourite) {
    ASSERT_TRUE(context->directory.load((context->config.seedDir / "directory").string(), 0).isOk());
    for (const char* person : {kBob, "13900000011"}) {  // with and without an account
        auto isContact = [&] {
            return restCall("staffservice", "qrystaffroles", {{"user_id", person}})["isContact"];
        };
        EXPECT_EQ(isContact(), "0") << person;
        ASSERT_EQ(restCall("staffservice", "addTopContact",
                           {{"userId", kAlice}, {"contecterId", person}})["status"],
                  "0");
        EXPECT_EQ(isContact(), "1") << person;
        // Someone else's favourites are not the caller's.
        EXPECT_EQ(restCall("staffservice", "qrystaffroles", {{"user_id", person}}, kBob)["isContact"],
                  "0")
            << person;
        restCall("staffservice", "delTopContact", {{"userId", kAlice}, {"contecterId", person}});
        EXPECT_EQ(isContact(), "0") << person;
    }
}

TEST_F(HandlerTest, TheProjectOrganisationListsProjectsAndTheirStaff) {
    Json reply = restCall("itemService", "findItemInfo", {{"region_code", "-1"}}, kBob);
    ASSERT_EQ(reply["status"], "0");
    EXPECT_EQ(reply["defaultgrpid"], "020");  // Bob's city
    const Json& items = reply["items"];
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0]["ILEVEL"], "1");
    EXPECT_EQ(items[1]["PARENT_ID"], items[0]["ID"]);
    for (const Json& item : items)
        EXPECT_EQ(item["deptid"], item["ID"]);
    // Everyone with a mobile, once; the expert sits in a sub-project with
    // the level of the profile, the others carry no level.
    const Json& staffs = reply["staffs"];
    EXPECT_EQ(staffs.size(), 4u);
    const auto parentOf = [&](const Json& id) {
        for (const Json& item : items)
            if (item["ID"] == id)
                return item["PARENT_ID"].get<std::string>();
        return std::string("none");
    };
    for (const Json& person : staffs) {
        if (person["PHONE_NO"] == kAlice) {
            EXPECT_EQ(parentOf(person["ITERM_ID"]), "");
            EXPECT_TRUE(person["ICR"].is_null());
        }
        if (person["PHONE_NO"] == kBob) {
            EXPECT_NE(parentOf(person["ITERM_ID"]), "");
            EXPECT_EQ(person["ICR"], "5");
            EXPECT_EQ(person["NAME"], "王芳");
        }
    }
    EXPECT_EQ(restCall("itemService", "findItemInfo", Json::object())["status"], "1");
}

TEST_F(HandlerTest, QuestionLivesThroughItsCalls) {
    Json asked = restCall("questionservice", "newquestion", {{"question_content", "网络不通"}});
    ASSERT_EQ(asked["status"], "0");
    EXPECT_EQ(asked["td_dispatcher"], kBob);
    const std::string id = asked["question_id"];
    // The detail: the question in lower case and its attachments by kind.
    Json detail = restCall("questionservice", "qryquestion", {{"question_id", id}});
    EXPECT_EQ(detail["status"], "0");
    EXPECT_EQ(detail["question"]["question_desc"], "网络不通");
    EXPECT_EQ(detail["question"]["create_phone_no"], kAlice);
    EXPECT_EQ(detail["camera"], Json::array());
    EXPECT_EQ(detail["scanCodes"], Json::array());

    Json open =
        restCall("questionservice", "qryquestionlistwithtag", {{"page_no", "1"}, {"sp_tag", "0"}});
    ASSERT_EQ(open["sp_info_list"].size(), 1u);
    EXPECT_EQ(open["is_last_page"], "1");

    Json close = restCall(
        "questionservice", "handlequestion",
        {{"question_id", id}, {"question_operation", "7"}, {"estimate_level", "3"}, {"score", "5"},
         {"solve_type", "1"}});
    EXPECT_EQ(close["status"], "0");
    EXPECT_EQ(restCall("questionservice", "qryquestionlistwithtag",
                       {{"page_no", "1"}, {"sp_tag", "1"}})["sp_info_list"]
                  .size(),
              1u);
    EXPECT_EQ(
        restCall("questionservice", "queryFlowLocus", {{"question_id", id}})["FLOWLOCUS"].size(),
        2u);
    // Another user sees none of it in their own list.
    EXPECT_TRUE(restCall("questionservice", "qryquestionlistwithtag",
                         {{"page_no", "1"}, {"sp_tag", "1"}}, kBob)["sp_info_list"]
                    .empty());
}

TEST_F(HandlerTest, RepliesUseTheCaseOfTheirService) {
    EXPECT_TRUE(restCall("businessService", "getProjectList", Json::object()).contains("STATUS"));
    EXPECT_EQ(restCall("HdBusinessService", "newBusiness", {{"business_name", "x"}})["STATUS"],
              "1");
}

TEST_F(HandlerTest, BusinessCallsNeedAValidToken) {
    Json body = {{"phone_no", kAlice}, {"token", "stale"}};
    auto outcome = rest.dispatch("spservice", "findAllCatAndSp", body.dump(), context->tokens,
                                 context->jsonLimits());
    EXPECT_EQ(outcome.reply["status"], "0013");
}

// An expert group from saving to its rating: the rating ends it, the end is
// said in its room as the system's notice, and the trail reads newest first.
TEST_F(HandlerTest, AnExpertGroupsRatingEndsItAndItsTrailSaysSo) {
    const std::string group = "dv_2_13800000001_0_3";
    ASSERT_EQ(restCall("staffservice", "saveExpertGroup",
                       {{"group_id", group},
                        {"creator", kAlice},
                        {"title", "张三＠王芳"},
                        {"chief", kBob},
                        {"mlist", "张三:13800000001,王芳:13800000002"},
                        // The phone's clock, in a zone of its own.
                        {"create_time", "2001-01-01 01:00:00"}})["status"],
              "0");
    // Not ended yet: no notice.
    EXPECT_EQ(restCall("expertService", "expertgroupnotice", {{"group_id", group}})["status"], "1");
    EXPECT_EQ(restCall("staffservice", "estimate",
                       {{"type", "2"}, {"estimate_level", "3"}, {"group_id", "dv_2_none"}, {"score", "5"}})["status"],
              "1");
    // A rating without an expert (the phone knew no members) is taken.
    EXPECT_EQ(restCall("staffservice", "estimate",
                       {{"type", "2"}, {"estimate_level", "3"}, {"group_id", group}, {"score", "5"}})["status"],
              "0");
    context->rooms.clearJournal();
    EXPECT_EQ(restCall("expertService", "expertgroupnotice",
                       {{"group_id", group}, {"expert_num", kAlice}, {"type", "2"}})["status"],
              "0");
    const auto said = context->rooms.said();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].room, group);
    EXPECT_EQ(said[0].nick, "900");
    EXPECT_NE(said[0].body.find("|||type=1003|||subtype=52|||"), std::string::npos);
    EXPECT_NE(said[0].body.find("|||state=1|||"), std::string::npos);
    // A room id that is no plain node never reaches the messaging server.
    EXPECT_EQ(restCall("expertService", "expertgroupnotice", {{"group_id", "a@b/c"}})["status"], "1");
    EXPECT_EQ(context->rooms.said().size(), 1u);

    const Json track = restCall("expertService", "queryFindExpertTrack", {{"group_id", group}});
    ASSERT_EQ(track["FLOWLOCUS"].size(), 3u);
    EXPECT_EQ(track["FLOWLOCUS"][0]["TYPE"], "2");
    EXPECT_EQ(track["FLOWLOCUS"][0]["NAME"], "张三");
    EXPECT_EQ(track["FLOWLOCUS"][1]["TYPE"], "1");
    EXPECT_EQ(track["FLOWLOCUS"][1]["NAME"], "王芳");
    EXPECT_EQ(track["FLOWLOCUS"][2]["TYPE"], "0");
    // Every step in the server's own time: the making is not the phone's clock
    // and comes no later than the end.
    const std::string made = track["FLOWLOCUS"][2]["ACCESS_TIME"];
    const std::string ended = track["FLOWLOCUS"][0]["ACCESS_TIME"];
    EXPECT_EQ(track["FLOWLOCUS"][1]["ACCESS_TIME"], made);
    EXPECT_NE(made, "2001-01-01 01:00:00");
    EXPECT_EQ(made.size(), ended.size());
    EXPECT_LE(made, ended);

    // The trail is the group's: its member reads it, someone outside it is
    // refused, and reads it once the group's owner invites them into the room.
    EXPECT_EQ(restCall("expertService", "queryFindExpertTrack", {{"group_id", group}}, kBob)
                  ["FLOWLOCUS"].size(),
              3u);
    const Json refused =
        restCall("expertService", "queryFindExpertTrack", {{"group_id", group}}, kCarol);
    EXPECT_EQ(refused["status"], "1");
    EXPECT_FALSE(refused.contains("FLOWLOCUS"));
    context->users.registerRoom(group, kAlice, "张三＠王芳");
    ASSERT_TRUE(context->rooms
                    .invite(group, context->rooms.userJid(kAlice), {context->rooms.userJid(kCarol)})
                    .isOk());
    EXPECT_EQ(restCall("expertService", "queryFindExpertTrack", {{"group_id", group}}, kCarol)
                  ["FLOWLOCUS"].size(),
              3u);
}

// An expert the seed gives no gifts has them once someone rewards an answer:
// the personal page then shows the packet the reward notice announced.
TEST_F(HandlerTest, ARewardedExpertHasGifts) {
    EXPECT_EQ(restCall("staffservice", "qrystaffroles", {{"user_id", kBob}}, kBob)["hasGift"], "0");
    context->business.update([](Json& data) {
        packetsOf(data, kBob);  // the welcome packet alone is no reward
        return Json();
    });
    EXPECT_EQ(restCall("staffservice", "qrystaffroles", {{"user_id", kBob}}, kBob)["hasGift"], "0");
    context->business.update([](Json& data) {
        packetsOf(data, kBob).push_back({{"QUESTION_ID", "Q1"}, {"FEN", 500}, {"OPERATOR", "13800000003"}});
        return Json();
    });
    EXPECT_EQ(restCall("staffservice", "qrystaffroles", {{"user_id", kBob}}, kBob)["hasGift"], "1");
}

// The start path reads the user's own rights from their card; anyone else's
// card shows the person, not their administrator or review rights.
TEST_F(HandlerTest, AnotherPersonsCardShowsNoneOfTheirRights) {
    const Json own = restCall("staffservice", "qrystaffroles", {{"user_id", kAlice}});
    const Json other = restCall("staffservice", "qrystaffroles", {{"user_id", kAlice}}, kBob);
    ASSERT_EQ(own["status"], "0");
    ASSERT_EQ(other["status"], "0");
    for (const char* key :
         {"isAdmin", "city_id", "hasGift", "current_date", "province", "business_review_right"}) {
        EXPECT_TRUE(own.contains(key)) << key;
        EXPECT_FALSE(other.contains(key)) << key;
    }
    for (const char* key : {"name", "department", "position", "shortFlow", "is_expert"})
        EXPECT_EQ(other[key], own[key]) << key;
}

}  // namespace
}  // namespace devserver
