// The short-process service through its table and its control step, on a
// context with the seed's accounts and no messaging server: rooms live in the
// user state, what the server says in them in the room service's journal.

#include "tools/devserver/ProcessService.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/devserver/LongTexts.h"
#include "tools/devserver/testing/SeededAccountsTest.h"

namespace devserver {
namespace {

using foundation::Json;

// The tests lean on what these seed accounts are: kBob receives the submissions of SP01 because
// his profile lists that process, kAlice does not handle it and so stands for the outsider or the
// person it is passed to, and kCarol submits. Changing one of them in the seed changes who may
// read, close or receive a process here.
constexpr const char* kAlice = "13800000001";  // handles 会议室预订
constexpr const char* kBob = "13800000004";    // handles 电脑报修, out of business mode
constexpr const char* kCarol = "13800000003";  // the submitter, out of business mode

class ProcessServiceTest : public testing::SeededAccountsTest {
  protected:
    // One table holds both sets of methods, so that call() can reach "spservice" and, for the
    // business mode test, "questionservice" by name alone.
    ProcessServiceTest() {
        addBusinessRestMethods(rest, *context);
        addProcessMethods(rest, *context);
    }

    // Sends a request as the given person. The body is a copy, and the caller's three identifying
    // members are written over whatever it held, with a token issued anew for that phone, so a
    // test cannot send one person's number with another's token through here. The body travels as
    // text and is parsed again by dispatch under the context's limits; of the result only the
    // reply is kept.
    Json call(const std::string& method, Json body, const std::string& phone = kCarol,
              const std::string& service = "spservice") {
        body["phone_no"] = phone;
        body["user_id"] = phone;
        body["token"] = context->tokens.issue(phone).value();
        return rest.dispatch(service, method, body.dump(), context->tokens, context->jsonLimits())
            .reply;
    }
    // Starts from a submission the service accepts and lets `extra` replace whole top-level
    // members of it. A test that changes one member therefore knows that a refusal is due to that
    // member. It goes out as kCarol, the default of call().
    Json submit(Json extra = Json::object()) {
        Json body = {{"sp_id", "SP01"},
                     {"sp_note", "电脑蓝屏"},
                     {"need_done_date", "2026-12-20"},
                     {"camera_list", Json::array({{{"type", "image"}, {"value", "http://f/1.jpg"}}})},
                     {"scancode_list", Json::array()}};
        body.update(extra);
        return call("addSpInfo", body);
    }
    // Plays the handler without naming one: the body has no "handler" member, and "handle" is
    // still accepted for a process that already has its handler. Tests that pass a process to
    // somebody else call processControlStep themselves to add the name.
    std::pair<int, Json> step(const std::string& sid, const std::string& name,
                              const std::string& text = "") {
        return processControlStep(*context,
                                  Json{{"sid", sid}, {"step", name}, {"text", text}}.dump());
    }
    Json detail(const std::string& sid) { return call("querySpInfo", {{"sid", sid}}); }
    // Tag "0" lists the processes still open, tag "1" those that have ended, whether closed ("3")
    // or withdrawn ("4").
    Json list(const std::string& tag, const std::string& phone = kCarol) {
        return call("queryMySpInfoList", {{"page_no", "1"}, {"sp_tag", tag}}, phone);
    }
    // Collects, in the order they were said, the states of the short-process notices in one room.
    // Entries of other rooms, of other types or without a state are passed over, so a test can
    // compare the whole sequence and notice a missing or a doubled notice.
    std::vector<std::string> statesSaidIn(const std::string& room) {
        std::vector<std::string> out;
        for (const auto& said : context->rooms.said()) {
            // "|||state=" is 9 characters long, hence the 9s below. In "|||state=1|||" the next
            // "|||" stands at `at` + 10, which leaves a length of 1 and yields "1". When nothing
            // follows the state, find gives npos and substr stops at the end of the text.
            const auto at = said.body.find("|||state=");
            if (said.room == room && said.body.find("|||type=1002") != std::string::npos &&
                at != std::string::npos)
                out.push_back(said.body.substr(at + 9, said.body.find("|||", at + 9) - at - 9));
        }
        return out;
    }

    RestTable rest;
};

TEST(ProcessSteps, EachStepLeadsFromTheStatusesItIsAllowedIn) {
    using S = ProcessStep;
    // An empty `to` means the step is refused from that status. Urging is the one step in the
    // table that keeps the status ("2" stays "2"), and "9" shows that an unknown status is refused
    // rather than treated as waiting.
    struct Case {
        S step;
        const char* from;
        std::optional<std::string> to;
    } cases[] = {
        {S::kHandle, "0", "1"},      {S::kHandle, "5", "1"},       {S::kHandle, "1", std::nullopt},
        {S::kApplyDone, "1", "2"},   {S::kApplyDone, "0", std::nullopt},
        {S::kReturn, "1", "5"},      {S::kReturn, "5", std::nullopt},
        {S::kUrge, "2", "2"},        {S::kUrge, "3", std::nullopt},
        {S::kRetreat, "0", "4"},     {S::kRetreat, "5", "4"},      {S::kRetreat, "4", std::nullopt},
        {S::kEnd, "2", "3"},         {S::kEnd, "1", "3"},          {S::kEnd, "0", std::nullopt},
        {S::kEnd, "3", std::nullopt}, {S::kHandle, "9", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processStatusAfterStep(c.step, c.from), c.to)
            << static_cast<int>(c.step) << " from " << c.from;
    EXPECT_EQ(processStepOfControlName("apply_done"), S::kApplyDone);
    // The control route speaks for the handler only. Closing belongs to the submitter and goes
    // through endSpInfo, so "end" must not be a name the route understands.
    EXPECT_FALSE(processStepOfControlName("end"));
}

TEST_F(ProcessServiceTest, TheCatalogueIsATreeOfCodedCategoriesAndProcesses) {
    const Json reply = call("findAllCatAndSp", Json::object());
    ASSERT_EQ(reply["status"], "0");
    ASSERT_TRUE(reply["results"].is_array());
    int depth = 0;
    // Held in a std::function because the lambda calls itself by name. `level` counts the "childs"
    // lists passed on the way down and `depth` keeps the deepest category that holds a process:
    // one directly in a top category would give 1, one two "childs" lists further down gives 3.
    std::function<void(const Json&, int)> walk = [&](const Json& cats, int level) {
        for (const Json& cat : cats) {
            EXPECT_TRUE(cat["cat_code"].is_string());
            // Top categories need the parent code as a string too; a null or absent member fails
            // here.
            EXPECT_EQ(cat["cat_parent_code"].is_string(), true);
            for (const Json& sp : cat["sps"]) {
                EXPECT_TRUE(sp["sp_code"].is_string());
                EXPECT_TRUE(sp["timelimit"].is_string());
                depth = std::max(depth, level + 1);
            }
            walk(cat["childs"], level + 1);
        }
    };
    walk(reply["results"], 0);
    EXPECT_EQ(depth, 3);  // a process three levels below its top category

    EXPECT_EQ(call("querySpConfig", {{"sp_id", "SP01"}})["sp_desc"],
              "电脑无法开机、运行缓慢或外设故障，由IT支持上门处理。");
    // An id that belongs to no process is answered with a failure status, not with an empty
    // description.
    EXPECT_EQ(call("querySpConfig", {{"sp_id", "C10"}})["status"], "1");
}

TEST_F(ProcessServiceTest, ASubmissionMakesTheSubmittersRoomAndSaysTheFirstNotice) {
    const Json reply = submit();
    ASSERT_EQ(reply["status"], "0") << reply.dump();
    const std::string room = reply["im_group_id"];
    // Five parts: the process prefix, the submitter's mobile and "0", the
    // room the submitter made, so only the submitter's app takes and counts it.
    EXPECT_EQ(room.rfind("dorva_0_13800000003_0_", 0), 0u) << room;
    // Four underscores make the five parts "dorva", "0", the mobile, "0" and the serial. The
    // serial itself must therefore hold no underscore.
    EXPECT_EQ(std::count(room.begin(), room.end(), '_'), 4) << room;
    EXPECT_FALSE(membersTakeRoomId(room));
    // The handler is already assigned at this point, yet the submitter is the room's only member.
    EXPECT_EQ(context->users.roomMembers(room),
              Json::array({context->rooms.userJid(kCarol)}));
    EXPECT_EQ(statesSaidIn(room), std::vector<std::string>{"0"});

    const Json shown = detail(reply["sid"]);
    EXPECT_EQ(shown["sp_status"], "0");
    EXPECT_EQ(shown["current_handler_id"], kBob);
    EXPECT_EQ(shown["sp_content"], "电脑蓝屏");
    EXPECT_EQ(shown["need_done_date"], "2026-12-20");
    // Pictures are submitted with the key "value" and come back with "VALUE"; the detail does not
    // echo the submitted object.
    EXPECT_EQ(shown["camera_list"][0]["VALUE"], "http://f/1.jpg");
    EXPECT_EQ(shown["im_group_id"], room);
    // The submitter lists it among the open ones; its handler, whose rows
    // the phone would title with the handler's own name, does not.
    EXPECT_EQ(list("0")["sp_info_list"][0]["sid"], reply["sid"]);
    EXPECT_EQ(list("0", kBob)["sp_info_list"].size(), 0u);
    EXPECT_EQ(list("0", kAlice)["sp_info_list"].size(), 0u);
}

// With --long-texts the catalogue's names and descriptions are long, and a
// process still reaches the person whose (long) process names list it.
TEST_F(ProcessServiceTest, LongTextsLengthenTheCatalogueAndKeepItsHandlers) {
    // The switch is set after the fixture has registered the methods, so this holds only while
    // they read the configuration when called and do not keep a catalogue built at registration.
    context->config.longTexts = true;
    // The accounts have to be lengthened along with the catalogue. A handler is found by the
    // process name in the profile, so with only one side changed the names would no longer match
    // and the process would fall to the first expert instead.
    context->accounts.replace(
        Accounts::fromJson(longtexts::accounts(
                               Json::parse(std::ifstream(context->config.seedDir / "accounts.json"))))
            .value());
    const Json cat = call("findAllCatAndSp", Json::object())["results"];
    // Positions are fixed here: the second top category, its first child and that child's first
    // process. Reordering the catalogue means changing these indexes.
    const Json& it = cat[1];
    EXPECT_EQ(it["cat_name"], longtexts::title("IT服务"));
    const Json& sp = it["childs"][0]["sps"][0];
    EXPECT_EQ(sp["sp_name"], longtexts::title("电脑报修"));
    EXPECT_EQ(longtexts::characters(sp["sp_desc"].get<std::string>()), 1000u);
    const Json reply = submit();
    ASSERT_EQ(reply["status"], "0") << reply.dump();
    EXPECT_EQ(detail(reply["sid"])["current_handler_id"], kBob);
}

TEST_F(ProcessServiceTest, MalformedSubmissionsAreRefusedWithoutARoom) {
    // This counts what has been said, not rooms. An accepted submission says its first notice at
    // once, so an unchanged count shows that none of the refused ones got that far.
    const std::size_t rooms = context->rooms.said().size();
    EXPECT_EQ(submit({{"sp_id", "NOPE"}})["status"], "1");
    EXPECT_EQ(submit({{"need_done_date", "20261220"}})["status"], "1");
    EXPECT_EQ(submit({{"camera_list", Json::array({{{"type", "exe"}, {"value", "x"}}})}})["status"],
              "1");
    EXPECT_EQ(submit({{"sp_note", ""}})["status"], "1");
    EXPECT_EQ(context->rooms.said().size(), rooms);
}

TEST_F(ProcessServiceTest, AProcessWalksToItsClosingAndEveryStateIsSaidInTheRoom) {
    const Json reply = submit();
    const std::string sid = reply["sid"];
    const std::string room = reply["im_group_id"];
    EXPECT_EQ(step(sid, "handle").second["sp_status"], "1");
    // Urging leaves the status at "1" but is still said in the room, which is why "1" stands twice
    // in the sequence expected below.
    EXPECT_EQ(call("urgeSpInfo", {{"sid", sid}})["status"], "0");
    EXPECT_EQ(step(sid, "apply_done", "已更换内存").second["sp_status"], "2");
    EXPECT_EQ(detail(sid)["done_content"], "已更换内存");
    // The process is in "2", from which closing is allowed, and the rating is valid, so the
    // refusal can only come from the caller being the handler. The next call has the right caller
    // and a rating level out of range.
    EXPECT_EQ(call("endSpInfo", {{"sid", sid}, {"estimate_level", "3"}, {"score", "5"}}, kBob)["status"],
              "1");  // only the submitter closes
    EXPECT_EQ(call("endSpInfo", {{"sid", sid}, {"estimate_level", "9"}, {"score", "5"}})["status"],
              "1");
    EXPECT_EQ(call("endSpInfo", {{"sid", sid}, {"estimate_level", "3"}, {"score", "5"}})["sp_status"],
              "3");
    // The two refused closings have left no notice behind.
    EXPECT_EQ(statesSaidIn(room), (std::vector<std::string>{"0", "1", "1", "2", "3"}));
    // The phone keeps the state of the notice with the latest time: every
    // step's time is later than the one before, even within one second.
    long long last = 0;
    for (const auto& said : context->rooms.said()) {
        const auto at = said.body.find("|||optime=");
        ASSERT_NE(at, std::string::npos);
        // "|||optime=" is 10 characters long; stoll reads the digits after it and stops at the
        // first other character. The comparison is strict, so two steps that share a time fail the
        // test.
        const long long time = std::stoll(said.body.substr(at + 10));
        EXPECT_GT(time, last);
        last = time;
    }
    EXPECT_EQ(list("0")["sp_info_list"].size(), 0u);
    EXPECT_EQ(list("1")["sp_info_list"][0]["sp_status"], "3");
    EXPECT_EQ(step(sid, "handle").second["status"], "1");

    const Json trail = call("queryShortFlowTrack", {{"sid", sid}});
    // An entry with PRE_STATUS "0" is the creation; the others are told apart by OPR_TYPE. These
    // codes are not the statuses: "5" is an urging here, while status "5" means returned. Taking
    // the process on adds no entry, so five events give four.
    std::vector<std::string> ops;
    for (const Json& s : trail["FLOWLOCUS"])
        ops.push_back(s["PRE_STATUS"] == "0" ? "created" : s["OPR_TYPE"].get<std::string>());
    // Newest first.
    EXPECT_EQ(ops, (std::vector<std::string>{"3", "2", "5", "created"}));
    EXPECT_EQ(trail["FLOWLOCUS"][1]["REASON"], "已更换内存");
    // 19 is the length of a full date and time such as "2026-12-20 09:30:00".
    EXPECT_EQ(trail["FLOWLOCUS"][0]["FLOW_TIME"].get<std::string>().size(), 19u);
}

// Both steps are made while the status is still "0". Since a reader takes PRE_STATUS "0" for the
// creation, their entries must carry something else, or the trail would show the process as
// created three times.
TEST_F(ProcessServiceTest, StepsWhileTheProcessWaitsAreNotTakenForItsCreation) {
    const std::string sid = submit()["sid"];
    EXPECT_EQ(call("urgeSpInfo", {{"sid", sid}})["status"], "0");
    EXPECT_EQ(call("retreatSpInfo", {{"sid", sid}, {"retreat_content", "自己修好了"}})["sp_status"], "4");
    const Json trail = call("queryShortFlowTrack", {{"sid", sid}});
    std::vector<std::string> ops;
    for (const Json& s : trail["FLOWLOCUS"])
        ops.push_back(s["PRE_STATUS"] == "0" ? "created" : s["OPR_TYPE"].get<std::string>());
    EXPECT_EQ(ops, (std::vector<std::string>{"4", "5", "created"}));
}

TEST_F(ProcessServiceTest, AReturnedProcessCannotBeUrgedAndIsRetreatedWithoutAReason) {
    const Json reply = submit();
    const std::string sid = reply["sid"];
    // The return is accepted straight after the submission, without the handler having taken the
    // process on first.
    EXPECT_EQ(step(sid, "return", "不属于本部门").second["sp_status"], "5");
    // Returning empties the current handler, and that is what the urging is refused for in the
    // next check.
    EXPECT_EQ(detail(sid)["current_handler_id"], "");
    EXPECT_EQ(call("urgeSpInfo", {{"sid", sid}})["desc"], "当前尚未分配处理人不能催单");
    const Json retreat = call("retreatSpInfo", {{"sid", sid}, {"retreat_content", ""}});
    EXPECT_EQ(retreat["sp_status"], "4") << retreat.dump();
    EXPECT_EQ(list("1")["sp_info_list"][0]["sp_status"], "4");
    // The process is in "4" by now, which is final: a second withdrawal is refused.
    EXPECT_EQ(call("retreatSpInfo", {{"sid", sid}})["status"], "1");
}

TEST_F(ProcessServiceTest, AHandlerWhoTakesAProcessOverIsNotMadeAMemberOfItsRoom) {
    const Json reply = submit();
    const std::string sid = reply["sid"];
    const std::string room = reply["im_group_id"];
    EXPECT_EQ(step(sid, "return", "转交").second["sp_status"], "5");
    // Called directly because step() cannot name a handler. The return before it left the process
    // with none, and naming kAlice puts her in.
    const auto [code, taken] = processControlStep(
        *context, Json{{"sid", sid}, {"step", "handle"}, {"handler", kAlice}}.dump());
    EXPECT_EQ(taken["sp_status"], "1") << taken.dump();
    EXPECT_EQ(detail(sid)["current_handler_id"], kAlice);
    EXPECT_EQ(context->users.roomMembers(room),
              Json::array({context->rooms.userJid(kCarol)}));
    EXPECT_EQ(statesSaidIn(room), (std::vector<std::string>{"0", "5", "1"}));
}

// Process ids follow one another, so being signed in is no reason to read
// one: its submitter, its handlers and its room's members read its detail and
// its trail; anyone else is refused and learns nothing of it.
TEST_F(ProcessServiceTest, OnlyThoseInTheProcessReadItsDetailAndTrail) {
    constexpr const char* kExpert = "13800000002";  // handles 电脑报修 too, in business mode
    // `before` runs on the process just submitted, with its real id and room, and brings about the
    // relation that the row is named after; `reader` then asks for the detail and the trail.
    struct Case {
        const char* who;
        std::function<void(const std::string& sid, const std::string& room)> before;
        const char* reader;
        bool reads;
    };
    const auto nothing = [](const std::string&, const std::string&) {};
    // Hands the process from kBob, who got it at submission, to kAlice. A failing ASSERT leaves
    // only this lambda, so the reads of that case are still made and reported.
    const auto handOn = [this](const std::string& sid, const std::string&) {
        const auto [code, taken] = processControlStep(
            *context, Json{{"sid", sid}, {"step", "handle"}, {"handler", kAlice}}.dump());
        ASSERT_EQ(taken["status"], "0") << taken.dump();
    };
    const Case cases[] = {
        {"the submitter", nothing, kCarol, true},
        {"its handler", nothing, kBob, true},
        {"the handler it was handed on to", handOn, kAlice, true},
        {"the handler it was taken from", handOn, kBob, true},
        {"the handler who gave it back",
         [this](const std::string& sid, const std::string&) {
             // After this the process has no current handler, so kBob can read it only because he
             // once had it.
             ASSERT_EQ(step(sid, "return", "不归我处理").second["sp_status"], "5");
         },
         kBob, true},
        {"someone the submitter invited into its room",
         [this](const std::string&, const std::string& room) {
             // The invitation alone makes the difference: the same person, handling the same kind
             // of process, is refused in the last row without it.
             ASSERT_TRUE(context->rooms
                             .invite(room, context->rooms.userJid(kCarol),
                                     {context->rooms.userJid(kExpert)})
                             .isOk());
         },
         kExpert, true},
        {"a user signed in who has nothing to do with it", nothing, kAlice, false},
        {"a handler of its kind it was never given to", nothing, kExpert, false},
    };
    // Each case submits a process of its own. kAlice is given one in an earlier case and must
    // still be refused for another, so the right to read hangs on the process and not on the
    // person.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const Json submitted = submit();
        ASSERT_EQ(submitted["status"], "0") << submitted.dump();
        const std::string sid = submitted["sid"];
        c.before(sid, submitted["im_group_id"]);
        const Json info = call("querySpInfo", {{"sid", sid}}, c.reader);
        const Json trail = call("queryShortFlowTrack", {{"sid", sid}}, c.reader);
        if (c.reads) {
            EXPECT_EQ(info["status"], "0") << info.dump();
            EXPECT_EQ(info["sid"], sid);
            EXPECT_EQ(trail["status"], "0") << trail.dump();
            EXPECT_FALSE(trail["FLOWLOCUS"].empty());
        } else {
            // Checking the status is not enough: a refusal that still carried the content, the
            // pictures or the trail would give away what it refuses.
            for (const Json& refused : {info, trail}) {
                EXPECT_EQ(refused["status"], "1") << refused.dump();
                EXPECT_EQ(refused["desc"], "无权查看该流程");
                EXPECT_FALSE(refused.contains("sp_content") || refused.contains("camera_list") ||
                             refused.contains("FLOWLOCUS"))
                    << refused.dump();
            }
        }
    }
}

TEST_F(ProcessServiceTest, BusinessModeIsTheAccountsOwn) {
    // The two functions answer in opposite ways for each account, so a reply fixed for everybody
    // would fail for one of them.
    auto authority = [&](const char* phone, const char* function) {
        return call("queryCityAuthority", {{"function_name", function}}, phone, "questionservice")
            ["authority"];
    };
    EXPECT_EQ(authority(kAlice, "cc_business_require"), "0");
    EXPECT_EQ(authority(kAlice, "circle"), "1");
    EXPECT_EQ(authority(kCarol, "cc_business_require"), "1");
    EXPECT_EQ(authority(kCarol, "circle"), "0");
}

}  // namespace
}  // namespace devserver
