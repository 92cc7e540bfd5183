// The business service through its table and its control step, on a context
// with the seed's accounts and no messaging server: rooms live in the user
// state, what the server says in them in the room service's journal.

#include "tools/devserver/BusinessService.h"

#include <gtest/gtest.h>

#include <thread>

#include "tools/devserver/ProjectService.h"
#include "tools/devserver/QuestionService.h"
#include "tools/devserver/testing/SeededAccountsTest.h"

namespace devserver {
namespace {

using foundation::Json;

constexpr const char* kAlice = "13800000001";  // raises
constexpr const char* kBob = "13800000002";    // the business administrator (first expert)
constexpr const char* kCarol = "13800000003";  // neither

class BusinessServiceTest : public testing::SeededAccountsTest {
  protected:
    BusinessServiceTest() {
        context->baseUrl = "http://127.0.0.1:1/";
        addBusinessRestMethods(rest, *context);
        addBusinessMethods(rest, *context);
        addProjectMethods(rest, *context);
        addQuestionMethods(rest, *context);
    }

    Json call(const std::string& service, const std::string& method, Json body,
              const std::string& phone = kAlice) {
        body["phone_no"] = phone;
        body["token"] = context->tokens.issue(phone).value();
        return rest.dispatch(service, method, body.dump(), context->tokens, context->jsonLimits())
            .reply;
    }
    Json raise(Json extra = Json::object()) {
        Json body = {{"customer_name", "岭南科技"},
                     {"business_name", "园区专线"},
                     {"business_desc", "新建园区需要专线接入"},
                     {"vip_card_number", ""},
                     {"expect_contract_validity", "2027-01-31"},
                     {"customer_address", ""},
                     {"customer_contact", ""},
                     {"customer_phone", ""}};
        body.update(extra);
        return call("NbBusinessService", "newBusiness", body);
    }
    Json list(const std::string& status, const std::string& phone = kAlice,
              const std::string& pageNo = "1") {
        return call("HdBusinessService", "hdbusinesslist",
                    {{"status", status}, {"page_no", pageNo}, {"row_no", "9"}}, phone);
    }
    std::pair<int, Json> step(const std::string& id, const std::string& name, Json extra = {}) {
        Json body = {{"business_id", id}, {"step", name}};
        if (extra.is_object())
            body.update(extra);
        return businessControlStep(*context, body.dump());
    }
    Json rate(const std::string& id, const std::string& level, const std::string& phone = kAlice) {
        return call("HdBusinessService", "applyFinishOrFinsh",
                    {{"oper_type", "18"}, {"com_level", level}, {"business_id", id}, {"sj_type", "0"}},
                    phone);
    }
    std::vector<std::string> statesSaidIn(const std::string& room) {
        std::vector<std::string> out;
        for (const auto& said : context->rooms.said()) {
            const auto at = said.body.find("|||state=");
            if (said.room == room && said.body.find("|||type=1006") != std::string::npos &&
                at != std::string::npos)
                out.push_back(said.body.substr(at + 9, said.body.find("|||", at + 9) - at - 9));
        }
        return out;
    }

    RestTable rest;
};

TEST(BusinessSteps, EachStepLeadsFromTheStatesItIsAllowedIn) {
    using S = BusinessStep;
    struct Case {
        S step;
        const char* from;
        std::optional<std::string> to;
    } cases[] = {
        {S::kHandle, "15", "16"},          {S::kHandle, "16", std::nullopt},
        {S::kApplyFinish, "15", "17"},     {S::kApplyFinish, "16", "17"},
        {S::kApplyFinish, "17", std::nullopt},
        {S::kRate, "17", "18"},            {S::kRate, "16", std::nullopt},
        {S::kRate, "18", std::nullopt},    {S::kToCircle, "16", "2"},
        {S::kToCircle, "17", std::nullopt}, {S::kCloseCircle, "2", "3"},
        {S::kCloseCircle, "16", std::nullopt}, {S::kTransfer, "16", "16"},
        {S::kTransfer, "18", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(businessStateAfterStep(c.step, c.from), c.to) << c.from;
    EXPECT_TRUE(isClosedBusinessState("18"));
    EXPECT_TRUE(isClosedBusinessState("4"));
    EXPECT_FALSE(isClosedBusinessState("17"));
}

TEST_F(BusinessServiceTest, RaisingMakesTheServiceDeskWithItsAdministratorAndTheProjectPackage) {
    const Json reply = raise();
    ASSERT_EQ(reply["STATUS"], "0") << reply.dump();
    const std::string desk = reply["GROUP_ID"];
    const std::string package = reply["PROJECT_GROUP_ID"];
    EXPECT_TRUE(desk.starts_with("dorva_7_13800000001_")) << desk;
    EXPECT_TRUE(package.starts_with("dorva_5_bc")) << package;
    const Json deskMembers = context->users.roomMembers(desk);
    EXPECT_NE(std::find(deskMembers.begin(), deskMembers.end(),
                        Json(context->rooms.userJid(kBob))),
              deskMembers.end())
        << deskMembers.dump();
    EXPECT_EQ(statesSaidIn(desk), std::vector<std::string>{"15"});
    // The administrator reads it in the same room: it speaks of the raiser,
    // not to them.
    for (const auto& said : context->rooms.said())
        if (said.room == desk)
            EXPECT_NE(said.body.find("|||message=张伟的商机已提交成功，已转派至商机管理员"), std::string::npos)
                << said.body;

    // Listed for the raiser and the administrator, open, with both rooms.
    const Json rows = list("2")["CIRCLE_LIST"];
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]["BUSINESS_ID"], reply["BUSINESS_ID"]);
    EXPECT_EQ(rows[0]["SJ_TYPE"], "0");
    EXPECT_EQ(rows[0]["BUSINESS_STATUS"], "15");
    EXPECT_EQ(rows[0]["GROUP_ID"], desk);
    EXPECT_EQ(rows[0]["PROJECT_GROUP_ID"], package);
    EXPECT_EQ(rows[0]["NAME_CODE"], reply["NAME_CODE"]);
    for (const char* key : {"BUSINESS_NAME", "BUSINESS_CREATE_TIME", "CREATE_PHONE"})
        EXPECT_TRUE(rows[0].contains(key)) << key;
    EXPECT_EQ(list("2", kBob)["CIRCLE_LIST"][0]["BUSINESS_ID"], reply["BUSINESS_ID"]);
    EXPECT_TRUE(list("2", kCarol)["CIRCLE_LIST"].empty());
}

TEST_F(BusinessServiceTest, TheFormsRequiredFieldsAndTheDescriptionBoundAreChecked) {
    EXPECT_EQ(raise({{"customer_name", ""}})["STATUS"], "1");
    EXPECT_EQ(raise({{"business_desc", ""}})["STATUS"], "1");
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "商";
    EXPECT_EQ(raise({{"business_desc", thousand}})["STATUS"], "0");
    EXPECT_EQ(raise({{"business_desc", thousand + "x"}})["STATUS"], "1");
}

// A submission retried after its answer was lost carries its request id and
// is taken once, also when the retry and the first arrive together; another
// raiser's id and a call without one are submissions of their own.
TEST_F(BusinessServiceTest, ARequestIdIsTakenOnceWhateverTheOrderOfItsCalls) {
    const std::size_t seeded = list("2")["CIRCLE_LIST"].size();
    std::vector<std::thread> calls;
    std::vector<Json> replies(4);
    for (std::size_t i = 0; i < replies.size(); ++i)
        calls.emplace_back([&, i] { replies[i] = raise({{"request_id", "r-1"}}); });
    for (auto& t : calls)
        t.join();
    for (const Json& reply : replies) {
        ASSERT_EQ(reply["STATUS"], "0") << reply.dump();
        EXPECT_EQ(reply["BUSINESS_ID"], replies[0]["BUSINESS_ID"]);
        EXPECT_EQ(reply["GROUP_ID"], replies[0]["GROUP_ID"]);
    }
    EXPECT_EQ(list("2")["CIRCLE_LIST"].size(), seeded + 1);
    EXPECT_EQ(statesSaidIn(replies[0]["GROUP_ID"]), std::vector<std::string>{"15"});

    EXPECT_NE(raise({{"request_id", "r-2"}})["BUSINESS_ID"], replies[0]["BUSINESS_ID"]);
    EXPECT_NE(raise()["BUSINESS_ID"], replies[0]["BUSINESS_ID"]);
    EXPECT_EQ(list("2")["CIRCLE_LIST"].size(), seeded + 3);
    EXPECT_EQ(raise({{"request_id", std::string(65, 'x')}})["STATUS"], "1");
}

TEST_F(BusinessServiceTest, TheSecondServicesDetailGrowsOnceTheAdministratorTakesItOn) {
    const std::string id = raise()["BUSINESS_ID"];
    Json detail = call("NbBusinessService", "qryNBBusinessDetail", {{"project_no", id}});
    ASSERT_EQ(detail["STATUS"], "0") << detail.dump();
    EXPECT_EQ(detail["VERSION_NO"], "0");
    EXPECT_EQ(detail["SJ_STATE2"], "15");
    EXPECT_EQ(detail["CUSTOMER_NAME"], "岭南科技");
    EXPECT_EQ(detail["SJ_BAOLIAO_INFO"], "新建园区需要专线接入");
    EXPECT_FALSE(detail.contains("SJ_ISREAL"));
    for (const char* key : {"BUSINESS_CODE2", "CREATE_DEPT", "SHEET_ID", "PROJECT_ID",
                            "PROJECT_CIRCLE_NAME", "CREATE_PHONE"})
        EXPECT_FALSE(detail.value(key, "").empty()) << key;

    ASSERT_EQ(step(id, "handle").second["status"], "0");
    detail = call("NbBusinessService", "qryNBBusinessDetail", {{"project_no", id}});
    EXPECT_EQ(detail["VERSION_NO"], "1");
    EXPECT_EQ(detail["SJ_STATE2"], "16");
    EXPECT_EQ(detail["SJ_ISREAL"], "1");
    EXPECT_EQ(detail["SJ_INFO_PHONE"], kAlice);

    // The other service's method does not answer it, nor a stranger.
    EXPECT_EQ(call("HdBusinessService", "hdbusinessdetails", {{"business_id", id}})["STATUS"], "1");
    EXPECT_EQ(call("NbBusinessService", "qryNBBusinessDetail", {{"project_no", id}}, kCarol)["STATUS"],
              "2");
}

TEST_F(BusinessServiceTest, TheFirstServicesOpportunitiesAreSeededWithTheirRooms) {
    const Json open = list("2")["CIRCLE_LIST"];
    const Json closed = list("1")["CIRCLE_LIST"];
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(open[0]["SJ_TYPE"], "1");
    EXPECT_EQ(closed[0]["BUSINESS_STATUS"], "18");
    EXPECT_TRUE(open[0]["GROUP_ID"].get<std::string>().starts_with("dorva_7_"));
    const Json detail =
        call("HdBusinessService", "hdbusinessdetails", {{"business_id", open[0]["BUSINESS_ID"]}});
    ASSERT_EQ(detail["STATUS"], "0");
    EXPECT_EQ(detail["BUSINESS_STATUS"], "16");
    EXPECT_EQ(detail["BUSINESS_TITILE"], open[0]["NAME_CODE"]);
    for (const char* key : {"PRO_BUSINESS_TYPES", "HOW_IMPORTANT", "IS_SUPPORT", "BUSINESS_TYPES",
                            "BUSINESS_ACTION", "CUSTOMER_INDUSTRY_TYPES", "COVERAGE_AREA",
                            "CONTACT_TYPE", "IS_BID", "PROJECT_ID", "BUSINESS_NO",
                            "BUSINESS_CREATE_PHONE", "PROJECT_CIRCLE_NAME"})
        EXPECT_FALSE(detail.value(key, "").empty()) << key;
    // A second call seeds nothing more.
    EXPECT_EQ(list("2")["CIRCLE_LIST"].size(), 1u);
}

TEST_F(BusinessServiceTest, TheRatingFinishesOnlyFromTheApplicationToFinishAndOnlyByTheRaiser) {
    const Json raised = raise();
    const std::string id = raised["BUSINESS_ID"];
    Json refused = rate(id, "5");
    EXPECT_EQ(refused["STATUS"], "1");
    EXPECT_FALSE(refused.value("desc", "").empty());  // the rating reads `desc`

    ASSERT_EQ(step(id, "apply_finish").second["business_status"], "17");
    EXPECT_EQ(rate(id, "5", kBob)["STATUS"], "1");
    EXPECT_EQ(rate(id, "9")["STATUS"], "1");
    const Json done = rate(id, "4");
    ASSERT_EQ(done["STATUS"], "0") << done.dump();
    EXPECT_EQ(done["BUSINESS_STATUS"], "18");
    EXPECT_EQ(rate(id, "4")["STATUS"], "1");  // once
    EXPECT_EQ(statesSaidIn(raised["GROUP_ID"]), (std::vector<std::string>{"15", "17", "18"}));

    // Now among the closed ones.
    bool listedClosed = false;
    const Json closed = list("1");
    for (const Json& row : closed["CIRCLE_LIST"])
        listedClosed = listedClosed || row["BUSINESS_ID"] == id;
    EXPECT_TRUE(listedClosed);
}

TEST_F(BusinessServiceTest, TheTrackReadsNewestFirstWithTheCodesOfEachStep) {
    const std::string id = raise()["BUSINESS_ID"];
    ASSERT_EQ(step(id, "transfer", {{"to", "13800000004"}, {"text", "区域调整"}}).second["status"],
              "0");
    // The new administrator acts from now on.
    EXPECT_EQ(step(id, "to_circle", {{"handler", kBob}}).second["status"], "1");
    ASSERT_EQ(step(id, "to_circle").second["business_status"], "2");
    ASSERT_EQ(step(id, "close_circle").second["business_status"], "3");
    const Json trace = call("businessService", "qryBusinessTrack", {{"business_id", id}});
    ASSERT_EQ(trace["STATUS"], "0");
    std::vector<std::string> codes;
    for (const Json& t : trace["TRACE_LIST"])
        codes.push_back(t["OPR_TYPE"]);
    EXPECT_EQ(codes, (std::vector<std::string>{"3", "2", "10", "9", "8", "7"}));
    const Json& transfer = trace["TRACE_LIST"][3];
    EXPECT_EQ(transfer["REASON"], "区域调整");
    EXPECT_EQ(transfer["TO_NAME"], "刘洋");
    EXPECT_FALSE(trace["TRACE_LIST"][1].value("PROJECT_CIRCLE", "").empty());
    EXPECT_EQ(call("businessService", "qryBusinessTrack", {{"business_id", id}}, kCarol)["STATUS"],
              "2");
}

TEST_F(BusinessServiceTest, TheOperatingUnitIsTheCallersDepartments) {
    const Json unit = call("NbBusinessService", "getManageUtil", {{"opr_type", "1"}});
    ASSERT_EQ(unit["STATUS"], "0");
    const Json names = unit["STAFFMANAGES"]["RETURNVALUE"];
    ASSERT_TRUE(names.is_object()) << unit.dump();
    EXPECT_FALSE(names.value("PARENTDEPMENTNAME", "").empty());
    EXPECT_FALSE(names.value("DEPMENTNAME", "").empty());
}

TEST_F(BusinessServiceTest, TheBusinessOrderCarriesItsAttachmentsOnTheFileServer) {
    const Json order = call("businessService", "businessMessage", {{"question_id", "BO1"}});
    ASSERT_EQ(order["STATUS"], "0") << order.dump();
    EXPECT_EQ(order["CIRCLE_NAME"], "智慧园区");
    EXPECT_FALSE(order.contains("READERS"));
    std::vector<std::string> types;
    for (const Json& a : order["ATTACHMENT"]) {
        types.push_back(a["ATTACHMENT_TYPE"]);
        const std::string url = a["ATTACHMENT_URL"];
        if (a["ATTACHMENT_TYPE"] != "1") {
            const std::string prefix = "http://127.0.0.1:1/dfs/download/M00";
            ASSERT_TRUE(url.starts_with(prefix)) << url;
            EXPECT_TRUE(static_cast<bool>(context->files.open(url.substr(prefix.size())))) << url;
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(call("businessService", "businessMessage", {{"question_id", "BO1"}}, kCarol)["STATUS"],
              "2");
    EXPECT_EQ(call("businessService", "businessMessage", {{"question_id", "nope"}})["STATUS"], "1");
}

TEST_F(BusinessServiceTest, TheControlStepRefusesWhatTheStateOrThePersonDoesNotAllow) {
    const std::string id = raise()["BUSINESS_ID"];
    EXPECT_EQ(step(id, "close_circle").second["status"], "1");
    EXPECT_EQ(step(id, "fly").second["status"], "1");
    EXPECT_EQ(step("nope", "handle").second["status"], "1");
    EXPECT_EQ(step(id, "handle", {{"handler", kCarol}}).second["status"], "1");
    EXPECT_EQ(businessControlStep(*context, "not json").first, 400);
}

// The project package is a circle of the project service: its detail reads,
// its close offers the end-item rating in its room, and that rating ends
// the opportunity's item.
TEST_F(BusinessServiceTest, ThePackagesCircleIsKnownAndItsRatingEndsTheItem) {
    const Json reply = raise();
    ASSERT_EQ(reply["STATUS"], "0") << reply.dump();
    const std::string id = reply["BUSINESS_ID"];
    const std::string desk = reply["GROUP_ID"];
    const std::string package = reply["PROJECT_GROUP_ID"];
    const std::string circle =
        call("NbBusinessService", "qryNBBusinessDetail", {{"project_no", id}})["PROJECT_ID"];
    ASSERT_FALSE(circle.empty());
    const Json project = call("businessService", "getProjectDetails", {{"circle_id", circle}});
    ASSERT_EQ(project["STATUS"], "0") << project.dump();
    EXPECT_EQ(project["PROJECT_DETAILS"][0]["GROUP_ID"], package);
    EXPECT_EQ(project["PROJECT_CREATE_PHONE"], kAlice);
    EXPECT_EQ(call("businessService", "getProjectDetails", {{"circle_id", circle}}, kBob)["STATUS"], "0");
    EXPECT_EQ(call("businessService", "getProjectDetails", {{"circle_id", circle}}, kCarol)["STATUS"], "2");
    EXPECT_EQ(call("businessService", "getTaskList", {{"circle_id", circle}})["STATUS"], "0");

    const Json endItem = {{"oper_type", "4"}, {"com_level", "5"}, {"pro_circle_id", circle},
                          {"business_id", id}};
    // Not before the circle applied to close.
    EXPECT_EQ(call("businessService", "applyClosureAndClosure", endItem)["STATUS"], "3");
    for (const char* name : {"handle", "to_circle", "close_circle"})
        ASSERT_EQ(step(id, name).second["status"], "0") << name;
    // The package room hears that the rating is due.
    EXPECT_EQ(statesSaidIn(package), std::vector<std::string>{"1"});
    EXPECT_EQ(call("businessService", "applyClosureAndClosure", endItem, kBob)["STATUS"], "2");
    EXPECT_EQ(call("businessService", "applyClosureAndClosure", endItem)["STATUS"], "0");
    EXPECT_EQ(statesSaidIn(package), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(statesSaidIn(desk).back(), "8");
    const Json closed = list("1")["CIRCLE_LIST"];
    const auto row = std::find_if(closed.begin(), closed.end(),
                                  [&](const Json& r) { return r["BUSINESS_ID"] == id; });
    ASSERT_NE(row, closed.end());
    EXPECT_EQ((*row)["BUSINESS_STATUS"], "4");
    EXPECT_EQ(call("businessService", "applyClosureAndClosure", endItem)["STATUS"], "3");
}

// An order reaches the question lists of its readers only once dispatched.
TEST_F(BusinessServiceTest, ADispatchedOrderIsListedWithItsReadersQuestions) {
    const auto orders = [this](const char* phone) {
        const Json reply = call("questionservice", "qryquestionlistwithtag",
                                {{"page_no", "1"}, {"sp_tag", "0"}}, phone);
        Json rows = Json::array();
        for (const Json& row : reply["sp_info_list"])
            if (row["is_busi_order"] == "1")
                rows.push_back(row);
        return rows;
    };
    EXPECT_TRUE(orders(kAlice).empty());
    EXPECT_EQ(businessOrderDispatch(*context, R"({"order_id":"nope"})").second["status"], "1");
    EXPECT_EQ(businessOrderDispatch(*context, R"({"order_id":"BO1"})").second["status"], "0");
    const Json rows = orders(kAlice);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["question_id"], "BO1");
    EXPECT_EQ(rows[0]["question_status"], "1");
    EXPECT_TRUE(orders(kCarol).empty());
    EXPECT_TRUE(call("questionservice", "qryquestionlistwithtag",
                     {{"page_no", "1"}, {"sp_tag", "1"}})["sp_info_list"].empty());
}

}  // namespace
}  // namespace devserver
