// The project service through its table and its control routes, on a context
// with the seed's accounts and no messaging server: the rooms live in the
// user state, what the server says in them in the room service's journal.

#include "tools/devserver/ProjectService.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/devserver/testing/NoticeBody.h"
#include "tools/devserver/LongTexts.h"
#include "tools/devserver/WorkItemList.h"
#include "tools/devserver/testing/SeededAccountsTest.h"

namespace devserver {
namespace {

using foundation::Json;
using testing::has;

// The four accounts have fixed roles in the seeded circles: kCreator made both circles, kMember
// and kOtherMember are staff of P1, and kOutsider belongs to none. Tests for refusals rely on
// kOutsider staying out of every seeded circle.
constexpr const char* kCreator = "13800000001";
constexpr const char* kMember = "13800000002";
constexpr const char* kOutsider = "13800000003";
constexpr const char* kOtherMember = "13800000004";

// Puts both method groups on one table and one context, so a change made through a control route
// is seen by the next phone call. Each test starts with no circles; the first project call seeds
// them.
class ProjectServiceTest : public testing::SeededAccountsTest {
  protected:
    ProjectServiceTest() {
        addProjectMethods(rest, *context);
        addFeedbackMethods(rest, *context);
    }

    // Sends a request as the phone would, through the table's dispatch with a token issued for the
    // caller. The body is taken by value because the identity is added to it, and only the reply's
    // JSON is handed back.
    Json call(const std::string& method, Json body, const std::string& phone,
              const char* service = "businessService") {
        // Set after the caller's fields, so the identity is always that of `phone`, even if a body
        // named another.
        body["phone_no"] = phone;
        body["token"] = context->tokens.issue(phone).value();
        return rest.dispatch(service, method, body.dump(), context->tokens, context->jsonLimits())
            .reply;
    }
    // The feedback methods are registered under a service name of their own; sent to the default
    // service they would not be the same methods.
    Json feedback(const std::string& method, Json body, const std::string& phone) {
        return call(method, std::move(body), phone, "HdBusinessService");
    }
    // Keeps only the JSON answer and drops the HTTP code. A test that needs the code calls
    // projectControl itself.
    Json control(const std::string& what, const Json& body) {
        return projectControl(*context, what, body.dump()).second;
    }
    // Finds a circle's room in kCreator's list, since that account sees both circles. The list
    // call also seeds the circles when there are none yet. An unknown circle gives an empty
    // string.
    std::string roomOf(const std::string& circle) {
        const Json list = call("getProjectList", Json::object(), kCreator);
        for (const Json& row : list["PROJECTLIST"]) {
            if (row["CIRCLE_ID"] == circle)
                return row["GROUP_ID"];
        }
        return "";
    }
    // Picks one room's notices out of the journal in the order it holds them, so tests can compare
    // them by index. A wrong sender is reported as a failure but its body is still returned.
    std::vector<std::string> saidIn(const std::string& room) {
        std::vector<std::string> out;
        for (auto& said : context->rooms.said()) {
            if (said.room == room) {
                EXPECT_EQ(said.nick, "900");
                out.push_back(said.body);
            }
        }
        return out;
    }
    // Runs one step on a task of P1 and gives back only its status text. An empty reason is left
    // out of the body altogether, not sent as an empty field.
    std::string operate(const std::string& task, const std::string& code, const std::string& phone,
                        const std::string& reason = "") {
        Json body = {{"task_id", task}, {"pro_circle_id", "P1"}, {"oper_type", code}};
        if (!reason.empty())
            body["reason"] = reason;
        return call("operateTask", body, phone)["STATUS"];
    }

    // The notices' operation times, read as the phone reads them: as numbers.
    static std::vector<double> optimes(const std::vector<std::string>& said) {
        // A notice without the field counts as 0, so a check that times rise fails on it anywhere
        // after the first. Reading as double matters: times that differ only past a double's
        // precision would come out equal and fail too.
        std::vector<double> out;
        for (const auto& body : said) {
            // The separator is part of the search, so a longer key that merely ends in "optime" is
            // not matched. The text is 10 characters long, hence the offset below, and strtod
            // stops at the next separator.
            const auto at = body.find("|||optime=");
            out.push_back(at == std::string::npos ? 0 : std::strtod(body.c_str() + at + 10, nullptr));
        }
        return out;
    }

    RestTable rest;
};

// The path is "0" to "1" to "2" by a receiver, then to "3" by the creator, or back to "1" on a
// rejection. Someone holding both roles may make either's steps, but still only from the right
// status.
TEST(ProjectTaskSteps, EachRoleMakesOnlyItsOwnStepsFromTheirStatus) {
    struct Case {
        const char* code;
        const char* from;
        bool creator, receiver;
        std::optional<std::string> to;
    } cases[] = {
        {"1", "0", false, true, "1"},
        {"1", "0", true, false, std::nullopt},
        {"1", "1", false, true, std::nullopt},
        {"2", "1", false, true, "2"},
        {"2", "1", true, false, std::nullopt},
        {"2", "0", false, true, std::nullopt},
        {"3", "2", true, false, "3"},
        {"3", "2", false, true, std::nullopt},
        {"3", "1", true, true, std::nullopt},
        {"5", "2", true, false, "1"},
        {"5", "3", true, false, std::nullopt},
        {"1", "0", true, true, "1"},
        {"3", "2", true, true, "3"},
        {"4", "2", true, true, std::nullopt},
        {"1", "0", false, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskStatusAfter(c.code, c.from, c.creator, c.receiver), c.to)
            << c.code << " from " << c.from << " creator " << c.creator << " receiver "
            << c.receiver;
    // The notice state follows the operation, not the new status: receiving and rejecting both
    // lead to status "1", yet the room must be told "10" for one and "13" for the other.
    EXPECT_EQ(taskNoticeState("1"), "10");
    EXPECT_EQ(taskNoticeState("5"), "13");
}

// With --long-texts the seeded circles come with long names and
// 1,000-character descriptions.
TEST_F(ProjectServiceTest, LongTextsGiveTheSeededCirclesLongNames) {
    // Must be set before the first project call, because the circles are seeded once and keep the
    // names they were given then.
    context->config.longTexts = true;
    const Json mine = call("getProjectList", Json::object(), kCreator);
    ASSERT_EQ(mine["PROJECTLIST"].size(), 2u) << mine.dump();
    EXPECT_EQ(mine["PROJECTLIST"][0]["CIRCLE_NAME"], longtexts::title("智慧园区"));
    const Json detail = call("getProjectDetails", {{"circle_id", "P1"}}, kCreator);
    // Searches the whole dumped reply, so the test does not depend on which field carries the
    // description.
    EXPECT_NE(detail.dump().find(longtexts::text(longtexts::title("智慧园区") + "项目的交付与支撑")),
              std::string::npos)
        << detail.dump().substr(0, 400);
}

TEST_F(ProjectServiceTest, EachCallerListsTheCirclesTheyBelongToWithTheirRooms) {
    // A look at the work items before any project call leaves the seeding
    // of the demo circles to that call.
    EXPECT_TRUE(workItemList(context->business, "circle").value("circles", Json::array()).empty());
    // This is the call that seeds the circles.
    const Json mine = call("getProjectList", Json::object(), kCreator);
    ASSERT_EQ(mine["STATUS"], "0");
    ASSERT_EQ(mine["PROJECTLIST"].size(), 2u);
    const Json& first = mine["PROJECTLIST"][0];
    const std::string room = first["GROUP_ID"];
    EXPECT_TRUE(room.starts_with("dorva_5_p1_")) << room;
    EXPECT_EQ(first["BUSINESS_DETAILS"][0]["CREATOR_PHONE"], kCreator);
    EXPECT_EQ(first["PROJECT_STATUS"], "1");
    // Staff see the same two circles as the creator. An outsider gets an empty list, not an error
    // status.
    EXPECT_EQ(call("getProjectList", Json::object(), kOtherMember)["PROJECTLIST"].size(), 2u);
    EXPECT_TRUE(call("getProjectList", Json::object(), kOutsider)["PROJECTLIST"].empty());

    // The room exists once, with the creator as owner and the staff as members.
    EXPECT_EQ(roomOf("P1"), room);
    const Json members = context->users.roomMembers(room);
    // Three counts the owner as well as the two staff members.
    EXPECT_EQ(members.size(), 3u) << members.dump();
}

// Two refusals are kept apart: "2" for a caller who is not a member, "1" for a circle that is
// missing from the request or unknown.
TEST_F(ProjectServiceTest, DetailsAndTasksAreForMembersOnly) {
    const Json detail = call("getProjectDetails", {{"circle_id", "P1"}}, kMember);
    ASSERT_EQ(detail["STATUS"], "0");
    EXPECT_EQ(detail["PROJECT_CREATE_PHONE"], kCreator);
    EXPECT_EQ(detail["PROJECT_STAFF"].size(), 3u);
    EXPECT_EQ(detail["PROJECT_DETAILS"][0]["STAFF_NUM"], "3");
    // The staff are given once, in PROJECT_STAFF; the record itself must not repeat them under
    // this key.
    EXPECT_FALSE(detail["PROJECT_DETAILS"][0].contains("MEMBERS"));
    EXPECT_EQ(call("getProjectDetails", {{"circle_id", "P1"}}, kOutsider)["STATUS"], "2");
    EXPECT_EQ(call("getProjectDetails", {{"circle_id", "P9"}}, kMember)["STATUS"], "1");
    EXPECT_EQ(call("getProjectDetails", Json::object(), kMember)["STATUS"], "1");

    const Json tasks = call("getTaskList", {{"circle_id", "P1"}, {"type", "A"}}, kMember);
    ASSERT_EQ(tasks["TASKLIST"].size(), 2u);
    EXPECT_EQ(tasks["TASKLIST"][0]["taskRECEIVER"][0]["PHONE_NO"], kMember);
    EXPECT_EQ(tasks["TASKLIST"][1]["TASK_TYPE"], "2");
    EXPECT_EQ(call("getTaskList", {{"circle_id", "P1"}}, kOutsider)["STATUS"], "2");

    // The method is found by this exact spelling, so correcting it here or in the service would
    // break the call.
    const Json task = call("getTaskDeatails", {{"task_id", "K1"}}, kCreator);
    ASSERT_EQ(task["STATUS"], "0");
    // The creator's mobile is named, so the task detail knows who may accept.
    EXPECT_EQ(task["TASKDETAILS"][0]["CREATE_PHONE"], kCreator);
    EXPECT_EQ(task["TASKSTAFF"][0]["PHONE_NO"], kMember);
    // The request names no circle, so the service has to work out from the task itself that this
    // caller has no access.
    EXPECT_EQ(call("getTaskDeatails", {{"task_id", "K1"}}, kOutsider)["STATUS"], "2");
}

TEST_F(ProjectServiceTest, ATaskGoesRoundItsRolesAndEachStepIsSaidInTheRoom) {
    // Read before the task is made, so the circles exist and the room is known.
    const std::string room = roomOf("P1");
    // No creator is given. The steps below that only a creator may make succeed for kCreator, the
    // circle's creator.
    const Json made = control("task", {{"circle_id", "P1"},
                                       {"receivers", Json::array({kMember})},
                                       {"desc", "安装核心交换机"},
                                       {"limit_time", "2027-02-01 18:00:00"}});
    ASSERT_EQ(made["status"], "0") << made.dump();
    const std::string id = made["task_id"];
    EXPECT_EQ(call("getTaskDeatails", {{"task_id", id}}, kMember)["TASKDETAILS"][0]["TASK_DESC"],
              "安装核心交换机");  // a task of its own, not a seeded one

    EXPECT_EQ(operate(id, "2", kMember), "2");   // not received yet
    EXPECT_EQ(operate(id, "1", kCreator), "2");  // only a receiver receives
    EXPECT_EQ(operate(id, "1", kMember), "0");
    EXPECT_EQ(operate(id, "2", kMember), "0");
    EXPECT_EQ(operate(id, "3", kMember), "2");  // only the creator accepts
    // The task stands at "2" and the caller is its creator, so the step itself is allowed; the "1"
    // is for the request, where "2" would mean a step not permitted.
    EXPECT_EQ(call("operateTask", {{"task_id", id}, {"oper_type", "5"}}, kCreator)["STATUS"],
              "1");  // a rejection needs its reason
    EXPECT_EQ(operate(id, "5", kCreator, "缺少验收报告"), "0");
    // A rejected task is back at "1", not "0", so the receiver reports it done again without
    // receiving it again.
    EXPECT_EQ(operate(id, "2", kMember), "0");
    EXPECT_EQ(operate(id, "3", kCreator), "0");
    EXPECT_EQ(call("getTaskDeatails", {{"task_id", id}}, kMember)["TASKDETAILS"][0]["TASK_STATUS"],
              "3");

    const auto said = saidIn(room);
    // One assignment and five accepted steps. The four refused attempts above must leave nothing
    // in the room.
    ASSERT_EQ(said.size(), 6u);
    // "11" comes twice because the work is reported done once before the rejection and once after
    // it.
    const char* states[] = {"9", "10", "11", "13", "11", "12"};
    for (std::size_t i = 0; i < said.size(); ++i) {
        EXPECT_TRUE(said[i].starts_with("m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1006")) << i;
        EXPECT_TRUE(has(said[i], "subtype=2")) << said[i];
        EXPECT_TRUE(has(said[i], std::string("state=") + states[i])) << said[i];
        EXPECT_TRUE(has(said[i], "cid=P1")) << said[i];
        EXPECT_TRUE(has(said[i], "bizid=" + id)) << said[i];
    }
    EXPECT_TRUE(has(said[0], "message=安装核心交换机"));
    EXPECT_TRUE(has(said[0], "deadline=2027-02-01 18:00:00"));
    // Index 3 is the rejection, the notice that must carry the reason given by the creator.
    EXPECT_NE(said[3].find("缺少验收报告"), std::string::npos);
    // Steps made one right after another must still get rising times; equal ones would fail here.
    const auto times = optimes(said);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]) << i;
}

TEST_F(ProjectServiceTest, ControlsRefuseWhatNoOfficeWouldSend) {
    // The refusals in order: no receivers, a receiver outside the circle, an unknown circle, a
    // stage past "7", and a state other than "3" or "4".
    EXPECT_EQ(control("task", {{"circle_id", "P1"}, {"desc", "x"}})["status"], "1");
    EXPECT_EQ(control("task", {{"circle_id", "P1"},
                               {"desc", "x"},
                               {"receivers", Json::array({kOutsider})}})["status"],
              "1");
    EXPECT_EQ(control("task", {{"circle_id", "P9"},
                               {"desc", "x"},
                               {"receivers", Json::array({kMember})}})["status"],
              "1");
    EXPECT_EQ(control("stage", {{"circle_id", "P1"}, {"stage", "8"}})["status"], "1");
    EXPECT_EQ(control("state", {{"circle_id", "P1"}, {"state", "2"}})["status"], "1");
    // The text is valid JSON but an array, not an object. It is turned away with HTTP code 400,
    // which is why the pair is read directly here.
    EXPECT_EQ(projectControl(*context, "task", "[1]").first, 400);
    EXPECT_EQ(control("nothing", {{"circle_id", "P1"}})["status"], "1");
}

TEST_F(ProjectServiceTest, AStageMovesTheLifeCycleAndIsSaidAsAStageRow) {
    const std::string room = roomOf("P1");
    ASSERT_EQ(
        control("stage", {{"circle_id", "P1"}, {"stage", "3"}, {"handlers", "张工"}})["status"],
        "0");
    EXPECT_EQ(call("getProjectList", Json::object(), kMember)["PROJECTLIST"][0]["PRO_LIFECIRCLE"],
              "3");
    const auto said = saidIn(room);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(has(said[0], "subtype=6"));
    EXPECT_TRUE(has(said[0], "task_status=3"));
    // A stage notice names the circle under `groupid`, where a task notice uses `cid`.
    EXPECT_TRUE(has(said[0], "groupid=P1"));
    EXPECT_TRUE(has(said[0], "deal_names=张工"));
    EXPECT_TRUE(has(said[0], "message=项目进入发货阶段"));
    // Reaching a stage also appends a row to the task list, so the newest stage is the last entry.
    const Json tasks = call("getTaskList", {{"circle_id", "P1"}}, kMember)["TASKLIST"];
    EXPECT_EQ(tasks.back()["LIFECIRCLE"], "3");
}

TEST_F(ProjectServiceTest, OnlyTheCreatorRatesAClosedProjectAndTheRatingEndsIt) {
    const std::string room = roomOf("P1");
    // A valid rating, sent unchanged several times below, so each different status comes from the
    // project's state or the caller, not from the request.
    const Json rating = {{"oper_type", "4"},
                         {"com_level", "5"},
                         {"business_id", "B1"},
                         {"pro_circle_id", "P1"},
                         {"question_id", "Q0"}};
    EXPECT_EQ(call("applyClosureAndClosure", rating, kCreator)["STATUS"], "3");  // still open

    // Moves the project to stage "3" first, so the "7" read after closing can only come from the
    // closing.
    ASSERT_EQ(control("stage", {{"circle_id", "P1"}, {"stage", "3"}})["status"], "0");
    ASSERT_EQ(control("state", {{"circle_id", "P1"}, {"state", "3"}})["status"], "0");
    // Closed, the project has no current stage: every stage shows done.
    for (const char* list : {"getProjectList", "getProjectDetails"}) {
        const Json reply = call(list, {{"circle_id", "P1"}}, kMember);
        const Json& record = reply.contains("PROJECTLIST") ? reply["PROJECTLIST"][0]
                                                           : reply["PROJECT_DETAILS"][0];
        EXPECT_EQ(record["PRO_LIFECIRCLE"], "7") << list;
    }
    // The project is closed now, so the time is right and only the caller is wrong: "2", not "3".
    EXPECT_EQ(call("applyClosureAndClosure", rating, kMember)["STATUS"], "2");
    // "5" is accepted and "6" is not. The refused rating must not use up the one allowed, since
    // the creator's valid one succeeds next.
    Json bad = rating;
    bad["com_level"] = "6";
    EXPECT_EQ(call("applyClosureAndClosure", bad, kCreator)["STATUS"], "1");
    EXPECT_EQ(call("applyClosureAndClosure", rating, kCreator)["STATUS"], "0");
    EXPECT_EQ(call("applyClosureAndClosure", rating, kCreator)["STATUS"], "3");  // once
    // No control call set this state: the accepted rating itself took the project from "3" to "4".
    EXPECT_EQ(call("getProjectList", Json::object(), kMember)["PROJECTLIST"][0]["PROJECT_STATUS"],
              "4");

    auto said = saidIn(room);
    // Stage, closing and finish. The four refused ratings say nothing in the room.
    ASSERT_EQ(said.size(), 3u);
    said.erase(said.begin());  // the stage
    EXPECT_TRUE(has(said[0], "subtype=1"));
    // The notice numbers its states differently from the control route: "3" closed is said as "1",
    // and "4" finished as "2".
    EXPECT_TRUE(has(said[0], "state=1"));  // closed: the rating is due
    EXPECT_TRUE(has(said[1], "subtype=1"));
    EXPECT_TRUE(has(said[1], "state=2"));  // finished
    // The phone keeps a room's item from its latest notice: each one is later,
    // within the same second too.
    const auto times = optimes(said);
    // Also fails when the first notice has no time at all, since that reads as 0, which the
    // comparison below would let through.
    EXPECT_GT(times[0], 1e12);
    EXPECT_GT(times[1], times[0]);
}

TEST_F(ProjectServiceTest, AResetMakesTheCirclesAndTheirRoomsAnew) {
    const std::string before = roomOf("P1");
    // Finishes the project first, so that status "1" at the end proves a fresh circle and not the
    // old one kept.
    ASSERT_EQ(control("state", {{"circle_id", "P1"}, {"state", "4"}})["status"], "0");
    // Drops the business state, where the circles live. The next project call finds none and seeds
    // them again, with a new room name.
    context->business.clear();
    const std::string after = roomOf("P1");
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.starts_with("dorva_5_p1_"));
    EXPECT_EQ(call("getProjectList", Json::object(), kCreator)["PROJECTLIST"][0]["PROJECT_STATUS"],
              "1");
}

TEST(ProjectFeedbackTexts, OneMonthKeyAndStrictScores) {
    // A key needs a four-digit year, a dot and a month from 1 to 12 in one or two digits. "2016.3"
    // and "2016.03" must give one key, or a month's feedback would be split in two.
    struct Month {
        const char* in;
        std::optional<std::string> key;
    } months[] = {{"2016.3", "2016.03"}, {"2016.03", "2016.03"}, {"2016.12", "2016.12"},
                  {"2016.13", std::nullopt}, {"2016.0", std::nullopt}, {"2016-03", std::nullopt},
                  {"16.03", std::nullopt}, {"2016.003", std::nullopt}, {"", std::nullopt},
                  {"2016.3a", std::nullopt}};
    for (const auto& m : months)
        EXPECT_EQ(feedbackMonthKey(m.in), m.key) << m.in;
    // The whole text must be the number. " 42" and "42abc" are refused although a lenient parser
    // would read 42 from them, and so is "0100", although it would read as 100.
    struct Score {
        const char* in;
        std::optional<int> value;
    } scores[] = {{"0", 0},           {"100", 100},          {"42", 42},
                  {"101", std::nullopt}, {"-1", std::nullopt}, {" 42", std::nullopt},
                  {"42abc", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                  {"0100", std::nullopt}};
    for (const auto& c : scores)
        EXPECT_EQ(feedbackScore(c.in), c.value) << c.in;
}

// The virtual clock stands in January 2026: the month written into, with
// December still open for amending and grading.
TEST_F(ProjectServiceTest, MembersWriteAmendAndTheManagerGrades) {
    // Lists P1's feedback for one month as seen by `phone`; the flags in the reply depend on that
    // caller.
    auto list = [this](const std::string& month, const std::string& phone) {
        return feedback("monthlyFeedBackList", {{"pro_circle_id", "P1"}, {"month", month}}, phone);
    };
    Json mine = list("2026.01", kMember);
    ASSERT_EQ(mine["STATUS"], "0");
    EXPECT_EQ(mine["IS_FEEDBAKC"], "0");
    EXPECT_EQ(mine["IS_CUSMANAGER"], "0");
    EXPECT_EQ(mine["SCORE_PERMISSI"], "1");
    EXPECT_TRUE(mine["FEEDBACKLIST"].empty());

    // No month is sent, because a new feedback goes into the current month, here 2026.01.
    ASSERT_EQ(feedback("memberMonthlyFeedBack", {{"pro_circle_id", "P1"}, {"context", "完成机房勘察"}},
                       kMember)["STATUS"],
              "0");
    EXPECT_EQ(feedback("memberMonthlyFeedBack", {{"pro_circle_id", "P1"}, {"context", "再写一条"}},
                       kMember)["STATUS"],
              "3");  // one a month
    mine = list("2026.1", kMember);  // both month forms name one month
    ASSERT_EQ(mine["FEEDBACKLIST"].size(), 1u);
    const Json row = mine["FEEDBACKLIST"][0];
    EXPECT_EQ(mine["IS_FEEDBAKC"], "1");
    // Relative to the caller: "1" for the author here, "0" when the manager lists the same row
    // below.
    EXPECT_EQ(row["IS_USER"], "1");
    EXPECT_EQ(row["COM_STATUS"], "0");
    EXPECT_EQ(row["FEEDBACK_INFO"], "完成机房勘察");
    const std::string id = row["FEEDBACK_ID"];

    // A feedback_id turns the call into an amendment. kOtherMember has written nothing this month,
    // so the refusal is about whose feedback it is and not about the limit of one a month.
    EXPECT_EQ(feedback("memberMonthlyFeedBack",
                       {{"pro_circle_id", "P1"}, {"context", "完成机房勘察与布线"}, {"feedback_id", id}},
                       kOtherMember)["STATUS"],
              "1");  // not the author's
    ASSERT_EQ(feedback("memberMonthlyFeedBack",
                       {{"pro_circle_id", "P1"}, {"context", "完成机房勘察与布线"}, {"feedback_id", id}},
                       kMember)["STATUS"],
              "0");

    // The score is valid, so this "2" is for the role alone. The next two come from the manager,
    // and their "1" is for the score alone.
    EXPECT_EQ(feedback("cusManagerScore", {{"feedback_id", id}, {"score", "90"}}, kMember)["STATUS"], "2");
    EXPECT_EQ(feedback("cusManagerScore", {{"feedback_id", id}, {"score", "101"}}, kCreator)["STATUS"], "1");
    EXPECT_EQ(feedback("cusManagerScore", {{"feedback_id", id}, {"score", "9x"}}, kCreator)["STATUS"], "1");
    ASSERT_EQ(feedback("cusManagerScore", {{"feedback_id", id}, {"score", "90"}}, kCreator)["STATUS"], "0");

    const Json managers = list("2026.01", kCreator);
    EXPECT_EQ(managers["IS_CUSMANAGER"], "1");
    ASSERT_EQ(managers["FEEDBACKLIST"].size(), 1u);
    EXPECT_EQ(managers["FEEDBACKLIST"][0]["GRADE"], "90");
    EXPECT_EQ(managers["FEEDBACKLIST"][0]["COM_STATUS"], "1");
    EXPECT_EQ(managers["FEEDBACKLIST"][0]["IS_USER"], "0");
    // The manager sees the amended text, so the amendment replaced the first version and added no
    // second row.
    EXPECT_EQ(managers["FEEDBACKLIST"][0]["FEEDBACK_INFO"], "完成机房勘察与布线");
    EXPECT_EQ(feedback("memberMonthlyFeedBack",
                       {{"pro_circle_id", "P1"}, {"context", "改"}, {"feedback_id", id}}, kMember)["STATUS"],
              "3");  // graded: no more amending

    // November lies before the two open months. IS_FEEDBAKC is "1" here although kMember wrote
    // nothing then, so that flag alone does not prove that a feedback exists.
    const Json older = list("2025.11", kMember);
    EXPECT_EQ(older["SCORE_PERMISSI"], "0");
    EXPECT_EQ(older["IS_FEEDBAKC"], "1");
    // The month before January 2026 is in the year before, so the window has to carry across the
    // year's end.
    EXPECT_EQ(list("2025.12", kMember)["SCORE_PERMISSI"], "1");
    EXPECT_EQ(list("2026-01", kMember)["STATUS"], "1");
    EXPECT_EQ(list("2026.01", kOutsider)["STATUS"], "2");
}

TEST_F(ProjectServiceTest, TheTaskDetailCarriesItsCreatorReceiversAndAttachments) {
    const Json detail = call("getTaskDeatails", {{"task_id", "K1"}}, kMember);
    ASSERT_EQ(detail["STATUS"], "0");
    const Json task = detail["TASKDETAILS"][0];
    EXPECT_EQ(task["CREATE_PHONE"], kCreator);
    // Counts the receivers as text; the creator is not among them.
    EXPECT_EQ(task["STAFF_NUM"], "1");
    EXPECT_TRUE(task["ATTACHES"].is_array());
    ASSERT_EQ(detail["TASKSTAFF"].size(), 1u);
    EXPECT_EQ(detail["TASKSTAFF"][0]["PHONE_NO"], kMember);
}

TEST_F(ProjectServiceTest, AStageCarriesItsHandlersAndFiles) {
    // Refused for the address: it is a file path, while the accepted request below differs in
    // giving an http address.
    EXPECT_EQ(control("stage", {{"circle_id", "P1"}, {"stage", "3"},
                                {"files", Json::array({{{"name", "x"}, {"address", "/etc/passwd"}}})}})["status"],
              "1");
    // Handlers must belong to the circle, like a task's receivers.
    EXPECT_EQ(control("stage", {{"circle_id", "P1"}, {"stage", "3"}, {"handler_phones", Json::array({kOutsider})}})
                  ["status"],
              "1");
    // Neither `handlers` nor `attaches` is given, so the names checked below have to be derived
    // from the phones and the files.
    ASSERT_EQ(control("stage", {{"circle_id", "P1"},
                                {"stage", "3"},
                                {"handler_phones", Json::array({kMember})},
                                {"files", Json::array({{{"name", "发货单.pdf"},
                                                        {"address", "http://127.0.0.1:1/f/1.pdf"}}})}})["status"],
              "0");
    const Json tasks = call("getTaskList", {{"circle_id", "P1"}}, kMember)["TASKLIST"];
    const Json stage = tasks.back();
    EXPECT_EQ(stage["LIFECIRCLE"], "3");
    EXPECT_EQ(stage["ALLATTACHES_NAME"], "发货单.pdf");
    // Only checked for being filled in, since the name comes from the member's account and not
    // from this request.
    EXPECT_FALSE(stage["ALLAUDITOR_NAME"].get<std::string>().empty());
    // A stage row has a TASK_ID like a task, so the same detail call opens it, with its files as
    // ATTACHES and its handlers as TASKSTAFF.
    const Json detail = call("getTaskDeatails", {{"task_id", stage["TASK_ID"]}}, kMember);
    ASSERT_EQ(detail["TASKDETAILS"][0]["ATTACHES"].size(), 1u);
    EXPECT_EQ(detail["TASKDETAILS"][0]["ATTACHES"][0]["attache_address"], "http://127.0.0.1:1/f/1.pdf");
    ASSERT_EQ(detail["TASKSTAFF"].size(), 1u);
    EXPECT_EQ(detail["TASKSTAFF"][0]["PHONE_NO"], kMember);
}

}  // namespace
}  // namespace devserver
