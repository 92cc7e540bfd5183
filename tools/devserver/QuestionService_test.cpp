// The question service through its tables and its control step, on a context
// with the seed's accounts, a virtual clock and no messaging server: the rooms
// live in the user state, what the server says in them in the room service's
// journal.

#include "tools/devserver/QuestionService.h"
#include "tools/devserver/WorkItemList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tools/devserver/testing/NoticeBody.h"
#include "tools/devserver/testing/SeededAccountsTest.h"

namespace devserver {
namespace {

using foundation::Json;

// Each number is the person's whole identity in these tests: the phone_no of a call, the expert of
// a control step, the nick of a said message and, with "@kovara.local" after it, the member of a
// room.
constexpr const char* kAlice = "13800000001";  // not an expert
constexpr const char* kBob = "13800000002";    // the first expert: the dispatcher
constexpr const char* kCarol = "13800000003";  // a plain user: the asker
constexpr const char* kDan = "13800000004";    // another expert

// Each test gets a fixture of its own, so questions, rooms and balances start from the seed every
// time. Within one test the state carries on from call to call, and several tests below depend on
// that.
class QuestionServiceTest : public testing::SeededAccountsTest {
  protected:
    // Registration happens in the constructor, so the base class must have made the context in its
    // own constructor; one made in SetUp would come too late. Both sets of methods are needed,
    // since the tests also call methods outside the question service, such as the expert groups
    // and the gift list.
    QuestionServiceTest() {
        addBusinessRestMethods(rest, *context);
        addQuestionMethods(rest, *context);
    }

    // Signs the body with a newly issued token for the given phone and sends it through the table
    // as serialized text, so the methods parse it as they would a request body. A phone_no or
    // token already in the body is overwritten, and just the reply part of the dispatch result is
    // returned.
    Json call(const std::string& service, const std::string& method, Json body,
              const std::string& phone = kCarol) {
        body["phone_no"] = phone;
        body["token"] = context->tokens.issue(phone).value();
        return rest.dispatch(service, method, body.dump(), context->tokens, context->jsonLimits())
            .reply;
    }
    // The default text ends in a space on purpose: the reward test expects the same space in the
    // packet's title, so the text has to be stored untrimmed.
    Json ask(Json body = {{"question_content", "打印机不能用 "}, {"is_urgent", "N"}}) {
        return call("questionservice", "newquestion", std::move(body));
    }
    // The owner id is filled with the caller's phone, not with the real asker's. A call made as
    // kAlice therefore claims the question as hers and must still be refused, which shows that the
    // stored asker decides and not this field.
    Json handle(const std::string& id, const std::string& op, Json extra = Json::object(),
                const std::string& phone = kCarol) {
        extra["question_id"] = id;
        extra["question_operation"] = op;
        extra["question_owner_id"] = phone;
        return call("questionservice", "handlequestion", std::move(extra), phone);
    }
    // Calls the control route's function directly, without a token or the method table. The pair
    // holds the HTTP status first and the reply second; the id and the step name are set last, so
    // they win over the same keys in extra.
    std::pair<int, Json> step(const std::string& id, const std::string& name, Json extra = {}) {
        // The default {} builds a null Json, not an empty object, so it is replaced before the
        // fields are set.
        if (!extra.is_object())
            extra = Json::object();
        extra["question_id"] = id;
        extra["step"] = name;
        return controlStep(*context, extra.dump());
    }
    // The journal covers all rooms, so it is filtered here. Its order is kept, and the tests rely
    // on that when they take said[0] as the first notice and said.back() as the latest message.
    std::vector<SaidMessage> saidIn(const std::string& room) {
        std::vector<SaidMessage> out;
        for (auto& said : context->rooms.said()) {
            if (said.room == room)
                out.push_back(said);
        }
        return out;
    }

    // Declared in the derived class, the table is destroyed before the base and so before the
    // context its methods were registered with.
    RestTable rest;
};

using testing::has;

// The statuses can be read off the table: "0" waits for a handler, "1" is being handled, "3" is
// closed, "4" was given back, "5" is cancelled and "6" waits for the asker to confirm the close.
// Urging and replying leave the status as it is. The functions are pure, so no fixture is needed.
TEST(QuestionSteps, EachStepLeadsFromTheStatusesItIsAllowedIn) {
    using S = QuestionStep;
    struct Case {
        S step;
        const char* from;
        // An empty value means that the step is refused from that status.
        std::optional<std::string> to;
    } cases[] = {
        {S::kUrge, "1", "1"},          {S::kUrge, "6", "6"},         {S::kUrge, "4", std::nullopt},
        {S::kRateClose, "6", "3"},     {S::kRateClose, "4", "3"},    {S::kRateClose, "3", std::nullopt},
        {S::kReopen, "6", "0"},        {S::kReopen, "3", "0"},       {S::kReopen, "4", "0"},
        {S::kReopen, "1", std::nullopt}, {S::kReopen, "5", std::nullopt},
        {S::kCancel, "0", "5"},        {S::kCancel, "4", "5"},       {S::kCancel, "5", std::nullopt},
        {S::kAssign, "0", "1"},        {S::kAssign, "4", "1"},       {S::kAssign, "3", std::nullopt},
        {S::kReply, "1", "1"},         {S::kReply, "5", std::nullopt},
        {S::kApplyClose, "1", "6"},    {S::kApplyClose, "4", std::nullopt},
        {S::kReturn, "1", "4"},        {S::kReturn, "3", std::nullopt},
        {S::kClose, "1", "3"},         {S::kClose, "5", std::nullopt},
    };
    // An enum class has no stream output of its own, so a failing row is named by the step's
    // number followed by the starting status: reopening from "1" prints as 21.
    for (const auto& c : cases)
        EXPECT_EQ(statusAfterStep(c.step, c.from), c.to) << static_cast<int>(c.step) << c.from;

    // Operation codes are not statuses. "6" is a status, and in the trail it marks the request to
    // close, but handlequestion knows no such operation. In the same way "reopen" is no control
    // step, because reopening belongs to the asker and comes in as "8".
    EXPECT_EQ(stepOfOperation("5"), S::kUrge);
    EXPECT_EQ(stepOfOperation("7"), S::kRateClose);
    EXPECT_EQ(stepOfOperation("8"), S::kReopen);
    EXPECT_EQ(stepOfOperation("9"), S::kCancel);
    EXPECT_EQ(stepOfOperation("6"), std::nullopt);
    EXPECT_EQ(stepOfControlName("apply_close"), S::kApplyClose);
    EXPECT_EQ(stepOfControlName("reopen"), std::nullopt);
}

// Parts are what the underscores separate, and the prefix decides which counts are taken. Under
// dorva_1 four and six parts pass while three and five fail, and dorva_0 refuses five as well.
// Under dorva_5 and dorva_7 five parts are taken, so the count cannot be checked without looking
// at the prefix.
TEST(QuestionRoomIds, MembersTakeIdsOfFourOrSixPartsButNotOfThreeOrFive) {
    struct Case {
        const char* id;
        bool taken;
    } cases[] = {{"dorva_1_13800000003_17", true},
                 {"dorva_1_13800000003", false},
                 {"dorva", false},
                 {"dorva_0_13800000003_0_1", false},
                 {"dorva_1_13800000003_0_4_17", true},
                 {"dorva_1_13800000003_0_17", false},
                 {"dorva_5_a_b_c", true},
                 {"dorva_7_a_b_c", true}};
    for (const auto& c : cases)
        EXPECT_EQ(membersTakeRoomId(c.id), c.taken) << c.id;
    // Ties the digits of the rows above to the kinds of work item, so that a changed prefix shows
    // up here and not just as a room id that is no longer taken.
    EXPECT_EQ(roomPrefix(WorkItem::kQuestion), "dorva_1");
    EXPECT_EQ(roomPrefix(WorkItem::kShortProcess), "dorva_0");
    EXPECT_EQ(roomPrefix(WorkItem::kProject), "dorva_5");
    EXPECT_EQ(roomPrefix(WorkItem::kBusinessItem), "dorva_7");
}

TEST_F(QuestionServiceTest, ANewQuestionKeepsEveryAttachmentAndOpensItsRoom) {
    Json asked = ask({{"question_content", "打印机不能用 "},
                      {"question_title", ""},
                      {"is_urgent", "N"},
                      {"camera", Json::array({{{"type", "image"}, {"value", "http://h/a.jpg"}},
                                              {{"type", "image"}, {"value", "http://h/b.jpg"}},
                                              {{"type", "video"}, {"value", "http://h/v.mp4"}}})},
                      {"voices", Json::array({{{"attachmentUrl", "http://h/r.caf"},
                                               {"voice_index", "voice0"}}})},
                      {"scan_code", Json::array({{{"type", "text"}, {"value", "SN-0042"}},
                                                 {{"type", "image"}, {"value", "http://h/s.jpg"}}})}});
    ASSERT_EQ(asked["status"], "0") << asked.dump();
    const std::string room = asked["td_groupid"];
    // Six parts: the question prefix, the asker's mobile and "0" (the room
    // she made, counted among her own), the question and a serial; the
    // dispatcher's and the handler's apps take a six-part room as well.
    const std::string id = asked["question_id"];
    // substr(1) drops the letter in front of the id, since the room carries the bare number:
    // question Q7 asked by kCarol would give a room starting with dorva_1_13800000003_0_7_, and
    // the serial follows.
    EXPECT_TRUE(room.starts_with(std::string("dorva_1_") + kCarol + "_0_" + id.substr(1) + "_"))
        << room;
    // Five separators make six parts. This holds only while neither the mobile, the question
    // number nor the serial contains an underscore.
    EXPECT_EQ(std::count(room.begin(), room.end(), '_'), 5) << room;
    EXPECT_TRUE(membersTakeRoomId(room));
    EXPECT_EQ(asked["td_dispatcher"], kBob);
    EXPECT_FALSE(asked.value("td_qno", "").empty());

    Json detail = call("questionservice", "qryquestion", {{"question_id", asked["question_id"]}});
    ASSERT_EQ(detail["status"], "0");
    const std::string created = detail["question"].value("create_date", "");
    EXPECT_EQ(created.size(), 19u) << created;  // yyyy-MM-dd HH:mm:ss
    // The whole object is compared, so an extra or missing key fails too. The creation time and
    // the department are copied from the reply because their values are not fixed here, and they
    // are checked apart by length and for being non-empty. A missing department becomes "?" on the
    // expected side and fails the comparison.
    EXPECT_EQ(detail["question"],
              (Json{{"question_id", asked["question_id"]}, {"status", "0"}, {"current_no", ""},
                    {"current_phone_no", ""}, {"create_phone_no", kCarol}, {"hasRcpj", "0"},
                    {"applyclose_expert", ""}, {"reason", ""},
                    {"question_desc", "打印机不能用 "}, {"create_date", created},
                    {"creater_dept", detail["question"].value("creater_dept", "?")}}));
    EXPECT_FALSE(detail["question"].value("creater_dept", "").empty());
    // The same upload is answered twice: images holds just the two pictures, without a type, while
    // camera holds all three entries with theirs, the video included. Keys sent in lower or camel
    // case come back in upper case.
    EXPECT_EQ(detail["images"], (Json::array({{{"ATTACHMENT_URL", "http://h/a.jpg"}},
                                              {{"ATTACHMENT_URL", "http://h/b.jpg"}}})));
    EXPECT_EQ(detail["camera"],
              (Json::array({{{"TYPE", "image"}, {"VALUE", "http://h/a.jpg"}},
                            {{"TYPE", "image"}, {"VALUE", "http://h/b.jpg"}},
                            {{"TYPE", "video"}, {"VALUE", "http://h/v.mp4"}}})));
    EXPECT_EQ(detail["voices"],
              (Json::array({{{"ATTACHMENT_URL", "http://h/r.caf"}, {"VOICE_INDEX", "voice0"}}})));
    EXPECT_EQ(detail["scanCodes"], (Json::array({{{"TYPE", "text"}, {"VALUE", "SN-0042"}},
                                                 {{"TYPE", "image"}, {"VALUE", "http://h/s.jpg"}}})));

    // The asker owns the room, the dispatcher is in it, and the first notice
    // was said there by the system account.
    EXPECT_EQ(context->users.roomMembers(room),
              (Json::array({std::string(kCarol) + "@kovara.local",
                            std::string(kBob) + "@kovara.local"})));
    const auto said = saidIn(room);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].nick, "900");
    EXPECT_TRUE(said[0].body.starts_with("m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=51"));
    EXPECT_TRUE(has(said[0].body, "state=0"));
    EXPECT_TRUE(has(said[0].body, "message=您的问题已提交成功，等待分派处理人"));
}

TEST_F(QuestionServiceTest, MalformedAttachmentsAndUnknownQuestionsAreRefused) {
    // One fault per row: an unknown camera type, a camera that is not a list, an entry that is not
    // an object, a voice without its address, a scan entry of type video (which camera would
    // accept), and an empty text.
    const Json bad[] = {
        {{"question_content", "x"}, {"camera", Json::array({{{"type", "exe"}, {"value", "v"}}})}},
        {{"question_content", "x"}, {"camera", "http://h/a.jpg"}},
        {{"question_content", "x"}, {"camera", Json::array({"http://h/a.jpg"})}},
        {{"question_content", "x"}, {"voices", Json::array({{{"voice_index", "voice0"}}})}},
        {{"question_content", "x"}, {"scan_code", Json::array({{{"type", "video"}, {"value", "v"}}})}},
        {{"question_content", ""}},
    };
    for (const Json& body : bad)
        EXPECT_EQ(ask(body)["status"], "1") << body.dump();
    // The refusals come before anything is said, so a rejected question leaves no notice behind in
    // any room.
    EXPECT_TRUE(context->rooms.said().empty());

    EXPECT_EQ(handle("Q404", "5")["desc"], "问题不存在");
    EXPECT_EQ(step("Q404", "assign").second, (Json{{"status", "1"}, {"desc", "问题不存在"}}));
    // A real question from here on, so that the refusals below come from the step itself and not
    // from an unknown id.
    const std::string id = ask()["question_id"];
    EXPECT_EQ(step(id, "dance").second["status"], "1");
    EXPECT_EQ(step(id, "reply").second["status"], "1");  // a reply without its words
    EXPECT_EQ(handle(id, "6")["desc"], "未知的问题操作");
    // "[1]" is valid JSON but not an object. A body of the wrong shape is refused through the HTTP
    // status, whereas a step that cannot be taken is refused through status "1" in the reply.
    EXPECT_EQ(controlStep(*context, "[1]").first, 400);
    // The refused steps above have left the question usable: it can still be assigned.
    EXPECT_EQ(step(id, "assign").second, (Json{{"status", "0"}, {"question_status", "1"}}));
}

// The rows are one story told on one question, so their order matters and a row cannot be moved or
// removed alone. The status runs 0, 1 on assignment, 6 when the close is asked for, 3 on the
// rating, 0 on reopening, 4 on the return and 5 on cancelling; refused rows leave it unchanged.
// Urging before a handler exists has a refusal text of its own.
TEST_F(QuestionServiceTest, HandleQuestionAnswersTheNewStatusOfEachCode) {
    const Json asked = ask();
    const std::string id = asked["question_id"];
    // Sent by the "7" row alone. Cause "8" is one of those offered for level "3", as the test of
    // the rating levels shows.
    const Json rating = {{"estimate_level", "3"}, {"score", "5"}, {"solve_type", "1"},
                         {"cause_content", "很好"}, {"cause_option", "8"}};
    struct Case {
        const char* by;  // "asker", "other" or a control step
        const char* op;
        Json extra;
        const char* status;
        const char* questionStatus;  // or the refusal's desc
    } cases[] = {
        {"asker", "5", {}, "1", "当前尚未分配处理人不能催单"},
        {"assign", "", {{"expert", kDan}}, "0", "1"},
        {"asker", "5", {}, "0", "1"},
        {"other", "5", {}, "1", "只有提问人可以进行该操作"},
        {"other", "9", {}, "1", "只有提问人可以进行该操作"},
        {"reply", "", {{"expert", kDan}, {"text", "请重启打印机"}}, "0", "1"},
        {"apply_close", "", {{"expert", kDan}}, "0", "6"},
        {"asker", "7", rating, "0", "3"},
        {"asker", "9", {}, "1", "问题当前状态不能进行该操作"},
        {"asker", "5", {}, "1", "问题当前状态不能进行该操作"},
        {"asker", "8", {}, "0", "0"},
        {"return", "", {}, "0", "4"},
        {"asker", "9", {}, "0", "5"},
        {"close", "", {}, "1", "问题当前状态不能进行该操作"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Names the failing row by its index, actor and code, for example "7 asker7" for the
        // rating. The code is empty for control steps, where the actor column is the step's name.
        SCOPED_TRACE(std::to_string(n++) + " " + c.by + c.op);
        Json reply;
        const std::string by = c.by;
        if (by == "asker" || by == "other") {
            reply = handle(id, c.op, c.extra.is_object() ? c.extra : Json::object(),
                           by == "asker" ? kCarol : kAlice);
        } else {
            reply = step(id, by, c.extra).second;
        }
        EXPECT_EQ(reply["status"], c.status) << reply.dump();
        // The expected status picks the key to read: the new question status after success, the
        // reason after a refusal. If the key is missing the value is an empty string, which
        // matches no row.
        EXPECT_EQ(reply.value(std::string(c.status) == "0" ? "question_status" : "desc", ""),
                  c.questionStatus)
            << reply.dump();
    }
    // The last status, as the detail and the lists read it.
    const Json detail = call("questionservice", "qryquestion", {{"question_id", id}});
    EXPECT_EQ(detail["question"]["status"], "5");
    // Tag "1" lists finished questions, and a cancelled one counts as finished just as a closed
    // one does; tag "0" lists those still open.
    const Json closed = call("questionservice", "qryquestionlistwithtag",
                             {{"page_no", "1"}, {"sp_tag", "1"}, {"page_size", "15"}});
    ASSERT_EQ(closed["sp_info_list"].size(), 1u);
    EXPECT_EQ(closed["sp_info_list"][0]["question_status"], "5");
    EXPECT_EQ(closed["sp_info_list"][0]["group_id"], asked["td_groupid"]);
    EXPECT_TRUE(call("questionservice", "qryquestionlistwithtag",
                     {{"page_no", "1"}, {"sp_tag", "0"}})["sp_info_list"]
                    .empty());

    // The trail, newest first: cancelled, returned, reopened, closed,
    // apply-closed, urged, assigned, created.
    std::vector<std::string> codes;
    const Json trail = call("questionservice", "queryFlowLocus", {{"question_id", id}});
    for (const Json& entry : trail["FLOWLOCUS"])
        codes.push_back(entry.value("OPR_TYPE", ""));
    // Eight of the fourteen rows are accepted, but the reply leaves no entry in the trail, so
    // seven steps and the creation make these eight codes. Refused steps leave none either.
    EXPECT_EQ(codes, (std::vector<std::string>{"9", "10", "8", "7", "6", "5", "1", "0"}));
}

TEST_F(QuestionServiceTest, EveryStepIsSaidInTheRoom) {
    const Json asked = ask();
    const std::string id = asked["question_id"];
    const std::string room = asked["td_groupid"];
    ASSERT_EQ(step(id, "assign", {{"expert", kDan}}).first, 200);
    ASSERT_EQ(step(id, "reply", {{"expert", kDan}, {"text", "先试试|||重启"}}).first, 200);
    ASSERT_EQ(step(id, "apply_close", {{"expert", kDan}}).first, 200);

    const auto said = saidIn(room);
    // One message each for the creation, the assignment, the reply and the request to close, in
    // that order; the indexes below count on it.
    ASSERT_EQ(said.size(), 4u);
    // The expert joined the room as a member.
    const Json members = context->users.roomMembers(room);
    EXPECT_NE(std::find(members.begin(), members.end(), Json(std::string(kDan) + "@kovara.local")),
              members.end());
    EXPECT_EQ(said[1].nick, "900");
    EXPECT_TRUE(has(said[1].body, "state=1"));
    EXPECT_TRUE(has(said[1].body, std::string("chiefexpert=") + kDan));
    EXPECT_TRUE(has(said[1].body, std::string("sid=") + kDan));
    // The reply is the expert's own question text, its field kept whole.
    EXPECT_EQ(said[2].nick, kDan);
    // "|||" separates the fields of a message, so the same three bars inside the expert's words
    // would end the text field early and make a new field of the rest. They are sent as "| |"
    // instead, and the words on both sides survive.
    EXPECT_EQ(said[2].body, "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=1|||bizid=" +
                                id + "|||text=先试试| |重启");
    EXPECT_TRUE(has(said[3].body, "state=6"));
    EXPECT_TRUE(has(said[3].body, "message=已处理完毕，请确认并结案"));
    // The request to close records who made it, while the handler stays in place. Despite its
    // name, current_no holds the handler's name; the number is in current_phone_no.
    const Json detail = call("questionservice", "qryquestion", {{"question_id", id}});
    EXPECT_EQ(detail["question"]["applyclose_expert"], kDan);
    EXPECT_EQ(detail["question"]["current_phone_no"], kDan);
    EXPECT_EQ(detail["question"]["current_no"], "刘洋");
}

// Without an expert named, the step's actor is an expert other than the
// asker (the first expert asks too), then the question's handler.
TEST_F(QuestionServiceTest, AStepWithoutAnExpertIsTakenByAnExpertWhoDidNotAsk) {
    struct Case {
        const char* asker;
        const char* handler;
    };
    // With kCarol asking, the first expert kBob takes the question. When kBob asks himself he is
    // passed over, and kDan is next.
    for (const Case c : {Case{kCarol, kBob}, Case{kBob, kDan}}) {
        SCOPED_TRACE(c.asker);
        const Json asked = call("questionservice", "newquestion",
                                {{"question_content", "打印机不能用"}, {"is_urgent", "N"}}, c.asker);
        const std::string id = asked["question_id"];
        const std::string room = asked["td_groupid"];
        ASSERT_EQ(step(id, "assign").second["status"], "0");
        ASSERT_EQ(step(id, "reply", {{"text", "请重启"}}).second["status"], "0");
        const auto said = saidIn(room);
        // The index size() - 2 is unsigned and would wrap round with fewer than two messages, so
        // the test has to stop here in that case.
        ASSERT_GE(said.size(), 2u);
        // Counted from the end: the last message is the reply and the one before it the notice of
        // the assignment, whatever was said earlier in the room.
        EXPECT_TRUE(has(said[said.size() - 2].body, std::string("chiefexpert=") + c.handler));
        EXPECT_EQ(said.back().nick, c.handler);
        const Json detail = call("questionservice", "qryquestion", {{"question_id", id}}, c.asker);
        EXPECT_EQ(detail["question"]["current_phone_no"], c.handler);
    }
}

// Question ids follow one another, so being signed in is no reason to read
// one: its asker, its dispatcher, its handlers and its room's members read
// its detail and its trail; anyone else is refused and learns nothing of it.
TEST_F(QuestionServiceTest, OnlyThoseInTheQuestionReadItsDetailAndTrail) {
    const auto jid = [this](const char* mobile) { return context->rooms.userJid(mobile); };
    struct Case {
        const char* who;
        // Brings a newly asked question into the situation the row describes, before the reader
        // tries it.
        std::function<void(const std::string& id, const std::string& room)> before;
        const char* reader;
        bool reads;
    };
    const auto nothing = [](const std::string&, const std::string&) {};
    // The returned function outlives this call, so it captures the expert's pointer by value; the
    // numbers are string literals and stay valid. A failed ASSERT inside it leaves just that
    // function, and the row then goes on to its reads.
    const auto assign = [this](const char* expert) {
        return [this, expert](const std::string& id, const std::string&) {
            ASSERT_EQ(step(id, "assign", {{"expert", expert}}).second["status"], "0");
        };
    };
    const auto invite = [this, jid](const std::string&, const std::string& room) {
        ASSERT_TRUE(context->rooms.invite(room, jid(kCarol), {jid(kAlice)}).isOk());
    };
    // Two kinds of access differ in time. Having handled the question once is enough, so the
    // expert it was taken from still reads it, while room membership counts only as long as it
    // lasts. Being an expert gives no access by itself, as the last row shows.
    const Case cases[] = {
        {"the asker", nothing, kCarol, true},
        {"the dispatcher", nothing, kBob, true},
        {"its handler", assign(kDan), kDan, true},
        {"the expert it was handed on to",
         [&](const std::string& id, const std::string& room) {
             assign(kDan)(id, room);
             assign(kAlice)(id, room);
         },
         kAlice, true},
        {"the expert it was taken from",
         [&](const std::string& id, const std::string& room) {
             // The same hand-over as in the row before, this time read by the earlier handler.
             assign(kDan)(id, room);
             assign(kAlice)(id, room);
         },
         kDan, true},
        {"someone the asker invited into its room", invite, kAlice, true},
        {"someone who left its room",
         [&](const std::string& id, const std::string& room) {
             invite(id, room);
             ASSERT_TRUE(context->users.removeMember(room, jid(kAlice)));
         },
         kAlice, false},
        {"a user signed in who has nothing to do with it", nothing, kAlice, false},
        {"an expert it was never given to", assign(kBob), kDan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // Every row asks a question of its own, so that an invitation or assignment from an
        // earlier row gives nobody access here. The picture is there so that a refused detail
        // would have something to give away.
        const Json asked = ask({{"question_content", "打印机不能用"},
                                {"camera", Json::array({{{"type", "image"}, {"value", "http://h/a.jpg"}}})}});
        ASSERT_EQ(asked["status"], "0") << asked.dump();
        const std::string id = asked["question_id"];
        c.before(id, asked["td_groupid"]);
        const Json detail = call("questionservice", "qryquestion", {{"question_id", id}}, c.reader);
        const Json trail = call("questionservice", "queryFlowLocus", {{"question_id", id}}, c.reader);
        if (c.reads) {
            EXPECT_EQ(detail["status"], "0") << detail.dump();
            EXPECT_EQ(detail["question"]["question_id"], id);
            EXPECT_EQ(trail["status"], "0") << trail.dump();
            EXPECT_FALSE(trail["FLOWLOCUS"].empty());
        } else {
            for (const Json& refused : {detail, trail}) {
                EXPECT_EQ(refused["status"], "1") << refused.dump();
                EXPECT_EQ(refused["desc"], "无权查看该问题");
                // The refusal's text alone would not show that the data was left out, so the keys
                // themselves must be absent, not merely empty.
                EXPECT_FALSE(refused.contains("question") || refused.contains("camera") ||
                             refused.contains("FLOWLOCUS"))
                    << refused.dump();
            }
        }
    }
}

// Assignment is what puts a question on the handler's list, and closing moves it from tag "0" to
// tag "1". The asker has it on her list as well, without having to be its handler.
TEST_F(QuestionServiceTest, TheHandlersListsHoldTheQuestionsTheyHandle) {
    const std::string id = ask()["question_id"];
    const auto listOf = [this](const char* phone, const char* tag) {
        return call("questionservice", "qryquestionlistwithtag",
                    {{"page_no", "1"}, {"sp_tag", tag}, {"page_size", "15"}}, phone)["sp_info_list"];
    };
    EXPECT_TRUE(listOf(kDan, "0").empty());
    ASSERT_EQ(step(id, "assign", {{"expert", kDan}}).first, 200);
    const Json open = listOf(kDan, "0");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]["question_id"], id);
    EXPECT_EQ(open[0]["handler_phone"], kDan);
    EXPECT_EQ(listOf(kCarol, "0").size(), 1u);
    ASSERT_EQ(step(id, "close", {{"expert", kDan}}).first, 200);
    EXPECT_TRUE(listOf(kDan, "0").empty());
    EXPECT_EQ(listOf(kDan, "1").size(), 1u);
    // Neither asker nor handler: nothing.
    EXPECT_TRUE(listOf(kAlice, "1").empty());
}

TEST_F(QuestionServiceTest, ExpertGroupsAreListedByTagForTheirMembers) {
    // The groups keep the server's China time, not the phone's create_time.
    constexpr const char* kServerNow = "2026-01-05 17:30:00";
    // Seventeen groups with a page size of 15 give a full page and a second one of two. The member
    // list is written as name:number pairs joined by commas.
    for (int i = 0; i < 17; ++i) {
        const Json saved = call("staffservice", "saveExpertGroup",
                                {{"group_id", "dv_2_" + std::string(kCarol) + "_" + std::to_string(i)},
                                 {"creator", kCarol},
                                 {"title", "讨论组" + std::to_string(i)},
                                 {"mlist", std::string("王芳:") + kCarol + ",刘洋:" + kDan},
                                 {"create_time", "2026-12-13 10:00:00"}});
        ASSERT_EQ(saved["status"], "0");
    }
    const auto groups = [this](const char* phone, const char* pageNo, const char* tag) {
        return call("staffservice", "findExpertGroup",
                    {{"page", pageNo}, {"tag", tag}, {"size", "15"}}, phone);
    };
    const Json first = groups(kCarol, "1", "0");
    ASSERT_EQ(first["status"], "0");
    ASSERT_EQ(first["result"].size(), 15u);
    // The last group saved comes first. The groups are saved without moving the virtual clock, so
    // the creation time cannot tell them apart and the order of saving has to.
    EXPECT_EQ(first["result"][0],
              (Json{{"GROUP_ID", "dv_2_" + std::string(kCarol) + "_16"}, {"CREATEOR", kCarol},
                    {"TITLE", "讨论组16"}, {"CREATE_TIME", kServerNow}, {"TAG", "0"}}));
    EXPECT_EQ(groups(kCarol, "2", "0")["result"].size(), 2u);
    EXPECT_EQ(groups(kDan, "1", "0")["result"].size(), 15u);  // a member sees them too
    EXPECT_TRUE(groups(kCarol, "1", "1")["result"].empty());  // none closed
    EXPECT_TRUE(groups(kAlice, "1", "0")["result"].empty());

    const Json track = call("expertService", "queryFindExpertTrack",
                            {{"group_id", "dv_2_" + std::string(kCarol) + "_3"}});
    // Newest first: the expert who came in, then the making.
    ASSERT_EQ(track["FLOWLOCUS"].size(), 2u);
    EXPECT_EQ(track["FLOWLOCUS"][0],
              (Json{{"TYPE", "1"}, {"NAME", "刘洋"}, {"ACCESS_TIME", kServerNow}}));
    EXPECT_EQ(track["FLOWLOCUS"][1]["TYPE"], "0");
}

// The reward methods answer with upper-case STATUS and DESC, unlike the question methods, and give
// amounts as strings.
TEST_F(QuestionServiceTest, ARewardIsPaidOncePerQuestion) {
    const std::string id = ask()["question_id"];
    const Json total = call("staffservice", "qryRewardTotal", Json::object());
    EXPECT_EQ(total["STATUS"], "0");
    EXPECT_EQ(total["TOTAL"], "50");
    EXPECT_EQ(total["REWARD_OPTIONS"], (Json::array({{{"OPTION_VALUE", "2"}},
                                                     {{"OPTION_VALUE", "5"}},
                                                     {{"OPTION_VALUE", "10"}}})));
    const Json reward = {{"operator", kCarol}, {"receiver", kBob}, {"money", "5"},
                         {"question_id", id}, {"type", "1"}};
    EXPECT_EQ(call("staffservice", "rewardOfRedPacket", reward)["STATUS"], "0");
    const Json again = call("staffservice", "rewardOfRedPacket", reward);
    // "2" is kept for a question already rewarded, apart from the general refusal "1". The total
    // below proves that nothing was taken the second time: 50 less one reward of 5 is 45.
    EXPECT_EQ(again["STATUS"], "2");
    EXPECT_EQ(again["DESC"], "该问题已经打赏过了");
    EXPECT_EQ(call("staffservice", "qryRewardTotal", Json::object())["TOTAL"], "45");

    // The expert holds one unopened question packet of 5 yuan.
    const Json mine = call("staffservice", "msErGiftMy", {{"pno", "1"}, {"psize", "20"}}, kBob);
    const Json& packets = mine["data"]["GIFT_LIST"];
    // Packets are picked out by the question's id, so that others in the expert's list do not
    // disturb the count.
    int found = 0;
    for (const Json& p : packets) {
        if (p.value("QUESTION_ID", "") == id) {
            ++found;
            EXPECT_EQ(p["TYPE"], "2");
            EXPECT_EQ(p["OPERATOR"], kCarol);
            // Named after the question, as the opened packet shows it.
            EXPECT_EQ(p["QUESTION_TITLE"], "打印机不能用 ");
        }
    }
    EXPECT_EQ(found, 1);
    // The expert paid nothing out; the asker paid out the reward.
    EXPECT_EQ(mine["data"]["TOTAL_PAYMONEY"], "0.00");
    EXPECT_EQ(call("staffservice", "msErGiftMy", {{"pno", "1"}, {"psize", "20"}}, kCarol)["data"]
                  ["TOTAL_PAYMONEY"],
              "5.00");

    // Refused: another's balance, oneself, an unknown question, a bad amount.
    Json other = reward;
    other["operator"] = kAlice;
    EXPECT_EQ(call("staffservice", "rewardOfRedPacket", other)["STATUS"], "1");
    Json self = reward;
    self["receiver"] = kCarol;
    EXPECT_EQ(call("staffservice", "rewardOfRedPacket", self)["STATUS"], "1");
    Json unknown = reward;
    unknown["question_id"] = "Q404";
    EXPECT_EQ(call("staffservice", "rewardOfRedPacket", unknown)["STATUS"], "1");
    Json big = reward;
    // Read as a number this is 51, above the 45 left, and it has a leading zero besides; the test
    // asks just that it is refused.
    big["money"] = "051";
    EXPECT_EQ(call("staffservice", "rewardOfRedPacket", big)["STATUS"], "1");
    // A stranger's reward on someone else's question would hand its title on.
    Json stranger = reward;
    // Here the operator and the caller are the same, so the rule on another's balance does not
    // apply. What refuses the reward is the rule that also guards the detail and the trail, with
    // the same text.
    stranger["operator"] = kAlice;
    const Json refused = call("staffservice", "rewardOfRedPacket", stranger, kAlice);
    EXPECT_EQ(refused["STATUS"], "1");
    EXPECT_EQ(refused["DESC"], "无权查看该问题");
    EXPECT_EQ(call("staffservice", "msErGiftMy", {{"pno", "1"}, {"psize", "20"}}, kAlice)["data"]
                  ["TOTAL_PAYMONEY"],
              "0.00");
}

TEST_F(QuestionServiceTest, RatingLevelsAndTheirCauses) {
    const Json info = call("evaluation", "queryEvaluationInfo",
                           {{"question_id", "Q1"}, {"evaluationType", "question"}});
    EXPECT_EQ(info["rule_score"], "5");
    ASSERT_EQ(info["evaluations"].size(), 3u);
    EXPECT_EQ(info["evaluations"][0],
              (Json{{"ESTIMATE_LEVEL", "1"}, {"EVALUATION_MSG", "不满意"}, {"ISCANCLICK", "1"}}));
    // One cause per column of the panel: values 2/5/8, 3/6/9, 16/17/18.
    const std::pair<const char*, std::vector<std::string>> levels[] = {
        {"1", {"2", "3", "16"}}, {"2", {"5", "6", "17"}}, {"3", {"8", "9", "18"}}};
    for (const auto& [level, values] : levels) {
        const Json reply = call("questionservice", "restartGradeCauseOptions", {{"sel_level", level}});
        std::vector<std::string> got;
        for (const Json& option : reply["cause_option"]) {
            got.push_back(option.value("OPTION_VALUE", ""));
            EXPECT_FALSE(option.value("OPTION_NAME", "").empty());
        }
        EXPECT_EQ(got, values) << level;
    }
    EXPECT_EQ(call("questionservice", "restartGradeCauseOptions", {{"sel_level", "4"}})["status"],
              "1");
}

// Flag "0" means that this week's first question is still to come and "1" that it has been asked.
// The urgent allowance is separate: one use turns it to "N" and gives a positive time left until
// the next.
TEST_F(QuestionServiceTest, TheWeeksFirstQuestionAndTheUrgentAllowance) {
    Json first = call("questionservice", "isWeekFirstQuestion", Json::object());
    EXPECT_EQ(first["flag"], "0");
    EXPECT_FALSE(first.value("tips", "").empty());
    Json urgent = call("questionservice", "qryurgentinfo", {{"user_id", kCarol}});
    EXPECT_EQ(urgent["is_urgent"], "Y");
    EXPECT_EQ(urgent["time_left"], "0");
    EXPECT_FALSE(urgent.value("urgent_rule", "").empty());

    ASSERT_EQ(ask({{"question_content", "急"}, {"is_urgent", "Y"}})["status"], "0");
    EXPECT_EQ(call("questionservice", "isWeekFirstQuestion", Json::object())["flag"], "1");
    urgent = call("questionservice", "qryurgentinfo", {{"user_id", kCarol}});
    EXPECT_EQ(urgent["is_urgent"], "N");
    EXPECT_GT(std::stoll(urgent.value("time_left", "0")), 0);
    ASSERT_EQ(urgent["urgent_persons"].size(), 1u);
    EXPECT_EQ(urgent["urgent_persons"][0]["LOGIN_NAME"], "李娜");
    // A second urgent question within the day is refused; a plain one is not.
    EXPECT_EQ(ask({{"question_content", "又急"}, {"is_urgent", "Y"}})["status"], "2");
    EXPECT_EQ(ask({{"question_content", "不急"}, {"is_urgent", "N"}})["status"], "0");
    // Another user may still.
    EXPECT_EQ(call("questionservice", "qryurgentinfo", {{"user_id", kAlice}}, kAlice)["is_urgent"],
              "Y");
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

// The list whoever plays the handler reads the question's id from, by the
// number and room the app shows.
TEST_F(QuestionServiceTest, TheItemListNamesANewQuestionByItsIdNumberAndRoom) {
    // Sixty characters are more than the forty a row shows, so the cut can be seen. An "x" is a
    // single byte, so this does not settle whether the limit counts bytes or characters.
    Json asked = ask({{"question_content", std::string(60, 'x')}, {"question_title", ""}, {"is_urgent", "N"}});
    ASSERT_EQ(asked["status"], "0") << asked.dump();

    // An empty kind gives all four lists. A named kind is in the singular, "question" for the list
    // "questions", and leaves the circles out; an unknown kind gives an empty result, as the last
    // check shows.
    const Json all = workItemList(context->business, "");
    for (const char* list : {"questions", "processes", "businesses", "circles"})
        EXPECT_TRUE(all.contains(list)) << list;
    const Json questions = workItemList(context->business, "question");
    EXPECT_FALSE(questions.contains("circles"));
    ASSERT_EQ(questions["questions"].size(), 1u);
    const Json& row = questions["questions"][0];
    EXPECT_EQ(row["id"], asked["question_id"]);
    EXPECT_EQ(row["number"], asked["td_qno"]);
    EXPECT_EQ(row["state"], "0");
    EXPECT_EQ(row["owner"], kCarol);
    EXPECT_EQ(row["room"], asked["td_groupid"]);
    EXPECT_EQ(row["text"], std::string(40, 'x') + "…");  // cut for a terminal line

    EXPECT_TRUE(workItemList(context->business, "bogus").empty());
}

}  // namespace
}  // namespace devserver
