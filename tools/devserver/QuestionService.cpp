/*
 * Runs the life of a question put to experts: asking, assigning, replying, closing, rating,
 * reopening and cancelling, with urgent quotas, lists and rewards beside it. Questions are JSON
 * records in the "questions" collection, and stored ones are read and changed inside
 * context.business.update(). The app's handlequestion and the operator's controlStep() both end in
 * runStep(), which asks statusAfterStep() for the next status, saves the change and then speaks in
 * the question's room. A new question gets its room before its record is stored, so the later
 * steps can count on one.
 */
#include "tools/devserver/QuestionService.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/foundation/BoundedJson.h"
#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/BusinessService.h"
#include "tools/devserver/RedPackets.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemText.h"

namespace devserver {

using foundation::Json;
using namespace business;

namespace {

// Notices of steps are spoken under this nick; an expert's reply goes out under the expert's own
// username.
constexpr std::string_view kSystemNick = "900";
// Last resort of controlStep() when the request, the question and the expert list give nobody.
// runStep() still demands that an account with this number exists.
constexpr std::string_view kDefaultExpert = "13800000002";
// 86400 seconds, counted from the CREATE_SECONDS of the asker's latest urgent question.
constexpr std::int64_t kUrgentPeriod = 24 * 3600;
constexpr int kRewardBalance = 50;  // yuan each asker starts with
// A read of someone else's question; the detail and the trail show it as
// they show any failure.
constexpr const char* kNotYours = "无权查看该问题";
// Only shown to the user; the rule itself is enforced through urgentWait().
constexpr const char* kUrgentRule = "每24小时可提交一个加急问题，加急问题将优先分派处理。";

// ----- Statuses -----

// No step leaves these.
bool isFinal(std::string_view status) {
    // "3" is set by the two closing steps and "5" by cancelling. kReopen does not ask this
    // function and takes "3" back to "0", so "5" is the one status that no step leaves.
    return status == "3" || status == "5";
}
// The closed statuses of the lists.
bool isClosed(std::string_view status) {
    // "4" is a question its expert gave back. It is listed with the closed ones and bars urging,
    // applying to close and returning, but it can still be assigned, answered, closed, cancelled
    // or reopened.
    return isFinal(status) || status == "4";
}

// ----- People -----

struct Person {
    // The number is what OWNER, DISPATCHER and HANDLER hold and what access checks compare.
    std::string mobile;
    // Names the person to the messaging server: userJid() is given it, and replies are spoken
    // under it.
    std::string username;
    std::string name;
    std::string department;
};

// Copies what a step needs out of the account. An account whose username fails isSafeNode() is
// treated as absent, since the username goes on to build a JID. A person without a nickname is
// shown by number, and the department stays empty unless the profile is an object that has one.
std::optional<Person> personOf(const Accounts& accounts, std::string_view mobile) {
    const Account* account = accounts.findByMobile(mobile);
    if (!account || !isSafeNode(account->username))
        return std::nullopt;
    Person person{account->mobile, account->username, account->nickname, ""};
    if (person.name.empty())
        person.name = person.mobile;
    if (account->profile.is_object())
        person.department = textField(account->profile, "department");
    return person;
}

// ----- Who reads a question -----

// Its asker, its dispatcher, its handler and whoever its room holds: every
// expert it was assigned to (one it was taken from stays in the room) and
// anyone the asker invited in. Question ids follow one another, so being
// signed in is no reason to read one.
bool mayRead(ServerContext& context, const Json& q, const std::string& mobile) {
    // Must come first: a question without a dispatcher or handler stores "" there, which an empty
    // number would match.
    if (mobile.empty())
        return false;
    // The record's own fields settle the usual cases; the room's members are asked only when none
    // of them matches.
    for (const char* key : {"OWNER", "DISPATCHER", "HANDLER"}) {
        if (textField(q, key) == mobile)
            return true;
    }
    return inItemRoom(context, textField(q, "TD_GROUPID"), mobile);
}

// ----- Room texts -----

// The system account's notice of a step, with the status it leads to.
std::string noticeBody(const Json& question, const std::string& state, const Person& actor,
                       bool actorIsExpert, const std::string& message) {
    // The body is a row of key=value fields parted by "|||". The actor's name and the message pass
    // through bodyValue(), the other values go in as they are. `question` must already hold the
    // step's changes, because chiefexpert is read from its HANDLER; after an assignment that is
    // the new expert.
    return std::string(kNoticeExtension) + "|||type=1001|||subtype=51|||bizid=" +
           textField(question, "QUESTION_ID") + "|||qno=" + textField(question, "TD_QNO") +
           "|||qcname=|||state=" + state + "|||sid=" + actor.mobile +
           "|||sname=" + bodyValue(actor.name) + "|||stype=" + (actorIsExpert ? "1" : "0") +
           "|||operator=" + actor.mobile + "|||optime=" + now() +
           "|||chiefexpert=" + textField(question, "HANDLER") + "|||message=" + bodyValue(message);
}

// The expert's words as the room relays the expert's question text message.
std::string replyBody(const Json& question, const std::string& text) {
    // Subtype 1 marks a spoken text, where noticeBody() uses 51 for a step.
    return std::string(kNoticeExtension) + "|||type=1001|||subtype=1|||bizid=" +
           textField(question, "QUESTION_ID") + "|||text=" + bodyValue(text);
}

// ----- The record -----

Json flowEntry(const char* code, const Person& performer) {
    // One line of the question's trail. REASON starts as null and is filled only by a rated
    // closing that gives a cause; kAssign replaces the performer's name with the dispatcher's.
    return {{"OPR_TYPE", code},
            {"QUESTION_DISPATHER_NAME", performer.name},
            {"REASON", Json()},
            {"SWITCH_DATA", now()}};
}

// Turns the stored upper-case names into those of the list reply. Rows made here carry
// is_busi_order "0"; the rows of business orders come ready-made from businessOrderListRows().
Json listRow(const Json& q) {
    return {{"question_id", textField(q, "QUESTION_ID")},
            {"serial_no", textField(q, "TD_QNO")},
            {"asker", textField(q, "OWNER_NAME")},
            {"group_id", textField(q, "TD_GROUPID")},
            {"question_status", textField(q, "STATUS")},
            {"handler", textField(q, "HANDLER_NAME")},
            {"handler_phone", textField(q, "HANDLER")},
            {"question_time", textField(q, "CREATE_TIME")},
            {"is_busi_order", "0"},
            {"question_hasRcpj", textField(q, "HAS_RCPJ")},
            {"applyclose_expert", textField(q, "APPLYCLOSE_EXPERT")}};
}

Json detailReply(const Json& q) {
    // A missing key or a value of another type becomes an empty array, so the reply has its lists
    // in any case. It returns by value; the loop below keeps that temporary alive while it runs.
    const auto listOf = [&q](const char* key) {
        const Json value = q.value(key, Json());
        return value.is_array() ? value : Json::array();
    };
    // The pictures alone, as the older detail views read them.
    Json images = Json::array();
    // Videos and texts in CAMERA are left out here but still go out in full under "camera".
    for (const Json& item : listOf("CAMERA")) {
        if (textField(item, "TYPE") == "image")
            images.push_back({{"ATTACHMENT_URL", textField(item, "VALUE")}});
    }
    return ok({{"question",
                {{"question_id", textField(q, "QUESTION_ID")},
                 {"status", textField(q, "STATUS")},
                 {"current_no", textField(q, "HANDLER_NAME")},
                 {"current_phone_no", textField(q, "HANDLER")},
                 {"create_phone_no", textField(q, "OWNER")},
                 {"hasRcpj", textField(q, "HAS_RCPJ")},
                 {"applyclose_expert", textField(q, "APPLYCLOSE_EXPERT")},
                 {"reason", textField(q, "REASON")},
                 {"question_desc", textField(q, "QUESTION_CONTENT")},
                 {"create_date", textField(q, "CREATE_TIME")},
                 {"creater_dept", textField(q, "OWNER_DEPT")}}},
               {"camera", listOf("CAMERA")},
               {"images", images},
               {"voices", listOf("VOICES")},
               {"scanCodes", listOf("SCAN_CODES")}});
}

// A missing or non-integer time counts as 0, that is 1970, so such a question never looks recent
// to the urgent or weekly checks.
std::int64_t secondsOf(const Json& q, const char* key) {
    const auto it = q.find(key);
    return it != q.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Days since 1970-01-01 in China time; Monday is 0 of its week.
std::int64_t chinaWeekOf(std::int64_t unixSeconds) {
    // The result is the number of a week, with days only as a step towards it. Eight hours are
    // added so that days change at midnight in China. Day 0 was a Thursday, the fourth day of a
    // week that starts on Monday, hence the 3: Sunday, day 3, gives 6 / 7 = 0 and Monday, day 4,
    // gives 7 / 7 = 1.
    const std::int64_t days = (unixSeconds + 8 * 3600) / 86400;
    return (days + 3) / 7;  // 1970-01-01 was a Thursday
}

// Seconds until the asker may mark a question urgent again.
std::int64_t urgentWait(Json& data, const std::string& mobile, std::int64_t nowSeconds) {
    // -1 stands for no urgent question so far. It is kept apart from 0, which secondsOf() gives
    // for a question without a usable time.
    std::int64_t last = -1;
    for (const Json& q : collection(data, "questions")) {
        if (q.value("OWNER", "") == mobile && q.value("IS_URGENT", "") == "Y")
            last = std::max(last, secondsOf(q, "CREATE_SECONDS"));
    }
    // With the last urgent question at 1000 and now at 2000, 1000 + 86400 - 2000 leaves 85400
    // seconds. Once the period has passed the sum is zero or negative and the result is 0, meaning
    // allowed.
    return last < 0 ? 0 : std::max<std::int64_t>(0, last + kUrgentPeriod - nowSeconds);
}

// ----- Steps -----

struct StepRequest {
    // Besides the step itself, `text` is used only by kReply and `rating` only by kRateClose;
    // callers leave them empty otherwise.
    QuestionStep step;
    std::string questionId;
    std::string actor;   // who asks: the asker's phone_no, or the expert
    std::string text;    // the expert's reply
    Json rating;         // the closing rating's members
    bool byAsker = false;  // an operation of handlequestion: only the asker's own
};

struct StepOutcome {
    // Starts as a failure; "0" is the only value that means the step was done. questionStatus is
    // filled only then.
    std::string status = "1";
    std::string desc;
    std::string questionStatus;
};

struct RoomWork {
    // Filled inside the update callback and used after it has returned, so the calls to the
    // messaging server are not made from within the update.
    std::string room;
    std::string ownerUsername;
    std::string nick;
    std::string body;
    // Set only when an assigned expert is not yet in the room.
    std::optional<std::string> newMemberJid;
};

// Codes of the trail's entries. The four steps open to the asker have the same codes that
// stepOfOperation() reads. Null means that the step leaves no entry, which holds for a reply.
const char* flowCodeOf(QuestionStep step) {
    switch (step) {
        case QuestionStep::kUrge:
            return "5";
        case QuestionStep::kRateClose:
        case QuestionStep::kClose:
            return "7";
        case QuestionStep::kReopen:
            return "8";
        case QuestionStep::kCancel:
            return "9";
        case QuestionStep::kAssign:
            return "1";
        case QuestionStep::kApplyClose:
            return "6";
        case QuestionStep::kReturn:
            return "10";
        case QuestionStep::kReply:
            return nullptr;
    }
    return nullptr;
}

// Carries out one step for the asker or an expert. Account, question, ownership and status are
// checked first, then the record is changed within a single update, and last the room hears of it.
// Returns status "0" with the new question status, or a refusal with its text.
StepOutcome runStep(ServerContext& context, const StepRequest& request) {
    const auto accounts = context.accounts.snapshot();
    const auto actor = personOf(*accounts, request.actor);
    if (!actor)
        return {"1", "操作人帐号不存在", ""};
    RoomWork work;
    // The callback answers with an array: code, text and, on success, the new status. The refusals
    // come before the first assignment to the question, so a refused step leaves it as it was.
    const Json result = context.business.update([&](Json& data) -> Json {
        Json* q = findById(collection(data, "questions"), "QUESTION_ID", request.questionId);
        if (!q)
            return Json::array({"1", "问题不存在"});
        const std::string status = textField(*q, "STATUS");
        // Applies to the app's operations only; controlStep() passes byAsker as false and acts for
        // an expert.
        if (request.byAsker && textField(*q, "OWNER") != actor->mobile)
            return Json::array({"1", "只有提问人可以进行该操作"});
        const auto next = statusAfterStep(request.step, status);
        if (!next)
            return Json::array({"1", "问题当前状态不能进行该操作"});
        // statusAfterStep() sees only the status, so the need for a handler is tested here. A
        // fresh question in "0" has none and cannot be urged.
        if (request.step == QuestionStep::kUrge && textField(*q, "HANDLER").empty())
            return Json::array({"1", "当前尚未分配处理人不能催单"});

        (*q)["STATUS"] = *next;
        std::string message;
        // Stays null for kReply. The cases below that write into `flow` belong to steps with a
        // code, so they find an object.
        Json flow = flowCodeOf(request.step) ? flowEntry(flowCodeOf(request.step), *actor) : Json();
        switch (request.step) {
            case QuestionStep::kUrge:
                (*q)["URGES"].push_back({{"LOGIN_NAME", actor->name}, {"OPR_TIME", now()}});
                message = actor->name + "催单，请尽快处理";
                break;
            case QuestionStep::kRateClose:
                // Stored under upper-case names, "estimate_level" as "ESTIMATE_LEVEL", the form
                // restartGradeCause also writes.
                for (const char* key : {"estimate_level", "score", "solve_type", "cause_content",
                                        "cause_option", "expert"}) {
                    std::string upper(key);
                    // The unsigned char parameter matters: std::toupper() is undefined for
                    // negative values.
                    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
                        return static_cast<char>(std::toupper(c));
                    });
                    (*q)["RATING"][upper] = textField(request.rating, key);
                }
                // Without a cause REASON stays null rather than becoming an empty text.
                if (!textField(request.rating, "cause_content").empty())
                    flow["REASON"] = textField(request.rating, "cause_content");
                message = "问题已结案";
                break;
            case QuestionStep::kClose:
                message = "问题已结案";
                break;
            // Takes back the expert's request to close. The handler stays on the record, although
            // the status returns to "0".
            case QuestionStep::kReopen:
                (*q)["APPLYCLOSE_EXPERT"] = "";
                message = "问题已重新打开";
                break;
            case QuestionStep::kCancel:
                message = "问题已撤单";
                break;
            // The actor is the expert who receives the question, not the one who hands it out. So
            // the trail names the actor as the target and the stored dispatcher as the performer.
            case QuestionStep::kAssign: {
                (*q)["HANDLER"] = actor->mobile;
                (*q)["HANDLER_NAME"] = actor->name;
                flow["QUESTION_TO_NAME"] = actor->name;
                flow["QUESTION_TO_DEPT"] = actor->department;
                flow["QUESTION_DISPATHER_NAME"] = textField(*q, "DISPATCHER_NAME");
                const std::string jid = context.rooms.userJid(actor->username);
                const Json members = context.users.roomMembers(textField(*q, "TD_GROUPID"));
                // An expert who had the question before is still in the room, and inviting again
                // would be pointless. The previous handler is not removed on a reassignment.
                if (std::find(members.begin(), members.end(), Json(jid)) == members.end())
                    work.newMemberJid = jid;
                message = "问题已分派给" + actor->name + "处理";
                break;
            }
            // Remembers who asked for the closing; the status becomes "6" until the asker closes
            // or reopens the question, or another step moves it on.
            case QuestionStep::kApplyClose:
                (*q)["APPLYCLOSE_EXPERT"] = actor->mobile;
                message = "已处理完毕，请确认并结案";
                break;
            // The question has no handler after this, so a later urge is refused until it is
            // assigned again.
            case QuestionStep::kReturn:
                (*q)["HANDLER"] = "";
                (*q)["HANDLER_NAME"] = "";
                message = "问题已退单";
                break;
            case QuestionStep::kReply:
                break;
        }
        // Entries are appended, so the stored trail runs from oldest to newest; queryFlowLocus
        // turns it round for display.
        if (!flow.is_null())
            (*q)["FLOWLOCUS"].push_back(std::move(flow));
        work.room = textField(*q, "TD_GROUPID");
        work.ownerUsername = textField(*q, "OWNER_USERNAME");
        // Built last, from the changed record, so that the notice shows the new handler. A reply
        // is the expert's own speech, while the other steps are announced by the system account.
        if (request.step == QuestionStep::kReply) {
            work.nick = actor->username;
            work.body = replyBody(*q, request.text);
        } else {
            work.nick = std::string(kSystemNick);
            work.body = noticeBody(*q, *next, *actor, !request.byAsker, message);
        }
        return Json::array({"0", "成功", *next});
    });
    // A refusal has only two elements, so the third reads as empty text instead of reaching past
    // the end.
    const auto part = [&result](std::size_t i) {
        return i < result.size() && result[i].is_string() ? result[i].get<std::string>()
                                                          : std::string();
    };
    const StepOutcome outcome{part(0), part(1), part(2)};
    if (outcome.status != "0")
        return outcome;
    // The invitation goes first, so that the new expert is asked in before the notice is spoken.
    // The record is already saved by now, so a failure of either call does not undo the step or
    // change the outcome.
    if (work.newMemberJid)
        (void)context.rooms.invite(work.room, context.rooms.userJid(work.ownerUsername),
                                   {*work.newMemberJid});
    (void)context.rooms.say(work.room, work.nick, work.body);
    return outcome;
}

using Handler = std::function<Json(const RestCall&, Json& data)>;

}  // namespace

// These are the operations an asker may send. "7" leads to kRateClose and never to kClose, and the
// experts' steps have no code here, so handlequestion cannot reach them.
std::optional<QuestionStep> stepOfOperation(std::string_view code) {
    if (code == "5")
        return QuestionStep::kUrge;
    if (code == "7")
        return QuestionStep::kRateClose;
    if (code == "8")
        return QuestionStep::kReopen;
    if (code == "9")
        return QuestionStep::kCancel;
    return std::nullopt;
}

std::optional<QuestionStep> stepOfControlName(std::string_view name) {
    // The operator's side has no names for urging, rated closing or reopening, which belong to the
    // asker.
    static constexpr std::pair<std::string_view, QuestionStep> kSteps[] = {
        {"assign", QuestionStep::kAssign},
        {"reply", QuestionStep::kReply},
        {"apply_close", QuestionStep::kApplyClose},
        {"return", QuestionStep::kReturn},
        {"close", QuestionStep::kClose},
        {"cancel", QuestionStep::kCancel}};
    for (const auto& [stepName, step] : kSteps) {
        if (stepName == name)
            return step;
    }
    return std::nullopt;
}

// The whole table of moves, without access to the record. No value means that the step is refused.
// For example, kAssign takes "0" to "1", kReturn takes that to "4", a second kReturn is refused
// because "4" counts as closed, and kReopen leads back to "0". A step that does not move the
// question returns the status it was given.
std::optional<std::string> statusAfterStep(QuestionStep step, std::string_view status) {
    const std::string same(status);
    switch (step) {
        case QuestionStep::kUrge:
            // A question that was given back cannot be urged, as nobody is handling it.
            return isClosed(status) ? std::nullopt : std::optional(same);
        case QuestionStep::kReply:
            // Looser than urging: a question in "4" can still be answered.
            return isFinal(status) ? std::nullopt : std::optional(same);
        case QuestionStep::kRateClose:
        case QuestionStep::kClose:
            // Closing does not wait for an expert's request; it works from "0", "1", "4" and "6"
            // alike.
            return isFinal(status) ? std::nullopt : std::optional<std::string>("3");
        case QuestionStep::kReopen:
            // Awaiting the asker's closing, closed or given back: open again,
            // waiting to be handled.
            return status == "3" || status == "4" || status == "6"
                       ? std::optional<std::string>("0")
                       : std::nullopt;
        case QuestionStep::kCancel:
            return isFinal(status) ? std::nullopt : std::optional<std::string>("5");
        case QuestionStep::kAssign:
            // Also allowed when the status is "1" already, which is how a question passes to
            // another expert, and from "4" after a return.
            return isFinal(status) ? std::nullopt : std::optional<std::string>("1");
        case QuestionStep::kApplyClose:
            return isClosed(status) ? std::nullopt : std::optional<std::string>("6");
        case QuestionStep::kReturn:
            return isClosed(status) ? std::nullopt : std::optional<std::string>("4");
    }
    return std::nullopt;
}

// Registers the service's methods with the token required. The handlers keep a reference to
// `context`, which must outlive the table.
void addQuestionMethods(RestTable& table, ServerContext& context) {
    // The whole handler runs inside one update, so what it reads and what it writes belong
    // together. The handler is moved into the stored closure, since the parameter is gone when
    // calls arrive.
    auto stateful = [&table, &context](const char* service, const char* method, Handler handler) {
        table.add(service, method, RestTable::Token::kRequired,
                  [&context, handler = std::move(handler)](const RestCall& call) {
                      return context.business.update(
                          [&](Json& data) { return handler(call, data); });
                  });
    };
    // For handlers that need no data or open their own updates, for instance to call the messaging
    // server between two of them.
    auto plain = [&table](const char* service, const char* method,
                          std::function<Json(const RestCall&)> handler) {
        table.add(service, method, RestTable::Token::kRequired, std::move(handler));
    };
    auto phoneOf = [](const RestCall& call) { return textField(call.body, "phone_no"); };

    // Files a question in a fixed order: check the request, take an id, open the room, store the
    // record, announce it. A refusal on the way returns before the record is stored, so the lists
    // never show a question without its room.
    plain("questionservice", "newquestion", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"question_content"}))
            return missing(*name);
        const auto accounts = context.accounts.snapshot();
        const auto asker = personOf(*accounts, phoneOf(call));
        if (!asker)
            return fail("1", "提问人帐号不存在");
        const auto camera = attachmentList(call.body, "camera", {{"type", "TYPE"}, {"value", "VALUE"}},
                                           {"image", "video", "text"});
        const auto voices = attachmentList(call.body, "voices",
                                           {{"attachmentUrl", "ATTACHMENT_URL"},
                                            {"voice_index", "VOICE_INDEX"}},
                                           {});
        const auto scans = attachmentList(call.body, "scan_code",
                                          {{"type", "TYPE"}, {"value", "VALUE"}}, {"image", "text"});
        // A list that attachmentList() refuses is reported like a missing field, before an id is
        // taken or a room opened.
        if (!camera)
            return missing("camera");
        if (!voices)
            return missing("voices");
        if (!scans)
            return missing("scan_code");
        const bool urgent = textField(call.body, "is_urgent") == "Y";
        // Taken once, so that the urgent check, the question number and the stored creation time
        // agree on the same second.
        const std::int64_t created = ServerContext::nowSeconds();
        if (urgent && context.business.update([&](Json& data) {
                return Json(urgentWait(data, asker->mobile, created) > 0);
            }).get<bool>()) {
            return fail("2", "24小时内只能提交一个加急问题，请稍后再试");
        }

        // The dispatcher: the first expert who is not the asker.
        std::optional<Person> dispatcher;
        for (const Account* expert : experts(*accounts)) {
            // The assignment inside the condition is intended: an expert whose account personOf()
            // refuses leaves `dispatcher` empty and the search goes on. If nobody fits, the
            // question is accepted without a dispatcher.
            if (expert->mobile != asker->mobile && (dispatcher = personOf(*accounts, expert->mobile)))
                break;
        }

        // Only the id is taken here, and the record follows in a later update. If the room then
        // fails, the number stays used but no question appears. substr(1) drops the "Q", so for an
        // id "Q12" the question number is "TD", the time and "12".
        Json question = context.business.update([&](Json& data) {
            const std::string id = nextId(data, "question", "Q");
            return Json{{"QUESTION_ID", id},
                        {"TD_QNO", "TD" + chinaCompactTime(created) + id.substr(1)}};
        });
        const std::string id = question["QUESTION_ID"];
        const std::string qno = question["TD_QNO"];
        // The room comes first: a question whose room could not be made is
        // not accepted. Its id names the asker as the one who made it, so
        // the asker's app counts it among her own rooms (the question tab's
        // badge and its recount at a start), and has six parts, which the
        // expert's app takes too.
        const std::string room = context.rooms.newQuestionRoomId(asker->mobile, id.substr(1));
        if (auto opened = context.rooms.open(room, asker->username, asker->name + "[" + qno + "]");
            !opened)
            return fail("1", "问题群组创建失败: " + opened.message());
        if (dispatcher) {
            if (auto added =
                    context.rooms.addMembers(room, {context.rooms.userJid(dispatcher->username)});
                !added)
                return fail("1", "问题群组创建失败: " + added.message());
        }

        // Merged into the object that already holds QUESTION_ID and TD_QNO. DISPATCHER and HANDLER
        // are stored as empty text when unset, which mayRead() and the urging check count on.
        question.update({{"QUESTION_CONTENT", textField(call.body, "question_content")},
                         {"QUESTION_TITLE", textField(call.body, "question_title")},
                         {"OWNER", asker->mobile},
                         {"OWNER_USERNAME", asker->username},
                         {"OWNER_NAME", asker->name},
                         {"OWNER_DEPT", asker->department},
                         {"STATUS", "0"},
                         {"IS_URGENT", urgent ? "Y" : "N"},
                         {"CAMERA", *camera},
                         {"VOICES", *voices},
                         {"SCAN_CODES", *scans},
                         {"CREATE_TIME", chinaDateTime(created)},
                         {"CREATE_SECONDS", created},
                         {"TD_GROUPID", room},
                         {"DISPATCHER", dispatcher ? dispatcher->mobile : ""},
                         {"DISPATCHER_NAME", dispatcher ? dispatcher->name : ""},
                         {"HANDLER", ""},
                         {"HANDLER_NAME", ""},
                         {"APPLYCLOSE_EXPERT", ""},
                         {"REASON", ""},
                         {"HAS_RCPJ", "0"},
                         {"URGES", Json::array()}});
        // "0" marks the asking itself. flowCodeOf() has no such code, because asking is not a step
        // of runStep().
        Json created0 = flowEntry("0", *asker);
        created0["QUESTION_OWNER_NAME"] = asker->name;
        created0["QUESTION_OWNER_DEPT"] = asker->department;
        question["FLOWLOCUS"] = Json::array({created0});
        // Stored with its trail and room complete, so a reader never meets a half-filled question.
        // The notice comes afterwards, and its failure does not affect the reply.
        context.business.update([&](Json& data) {
            collection(data, "questions").push_back(question);
            return Json();
        });
        (void)context.rooms.say(room, std::string(kSystemNick),
                                noticeBody(question, "0", *asker, false,
                                           "您的问题已提交成功，等待分派处理人"));

        Json reply = ok({{"question_id", id}, {"td_groupid", room}, {"td_qno", qno}});
        // The key is absent, not empty, when no expert was found.
        if (dispatcher)
            reply["td_dispatcher"] = dispatcher->mobile;
        return reply;
    });

    stateful("questionservice", "qryquestion", [&context, phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"question_id"}))
            return missing(*name);
        // The pointer leads into `data` and is good only within this handler; detailReply() copies
        // out what it needs.
        const Json* q = findById(collection(data, "questions"), "QUESTION_ID",
                                 textField(call.body, "question_id"));
        if (!q)
            return fail("1", "问题不存在");
        if (!mayRead(context, *q, phoneOf(call)))
            return fail("1", kNotYours);
        return detailReply(*q);
    });

    plain("questionservice", "handlequestion", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"question_id", "question_operation"}))
            return missing(*name);
        const auto step = stepOfOperation(textField(call.body, "question_operation"));
        if (!step)
            return fail("1", "未知的问题操作");
        // The rating's level is demanded before the step runs, because runStep() would store a
        // missing one as empty text.
        if (*step == QuestionStep::kRateClose) {
            if (auto name = lacking(call.body, {"estimate_level"}))
                return missing(*name);
        }
        // The whole request body goes along as the rating, of which runStep() picks six named
        // members. The final `true` limits the operation to the question's owner.
        const StepOutcome outcome =
            runStep(context, {*step, textField(call.body, "question_id"), phoneOf(call), "",
                              call.body, true});
        if (outcome.status != "0")
            return fail(outcome.status, outcome.desc);
        return ok({{"question_status", outcome.questionStatus}});
    });

    // Replaces level, cause and option of the rating but leaves the question's status and trail
    // alone and announces nothing. Score and the other rating members stay as the closing stored
    // them.
    stateful("questionservice", "restartGradeCause", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"optype", "point", "qid"}))
            return missing(*name);
        Json* q = findById(collection(data, "questions"), "QUESTION_ID", textField(call.body, "qid"));
        if (!q)
            return fail("1", "问题不存在");
        if (textField(*q, "OWNER") != phoneOf(call))
            return fail("1", "只有提问人可以进行该操作");
        (*q)["RATING"]["ESTIMATE_LEVEL"] = textField(call.body, "point");
        (*q)["RATING"]["CAUSE_CONTENT"] = textField(call.body, "cause_content");
        (*q)["RATING"]["CAUSE_OPTION"] = textField(call.body, "cause_option");
        return ok();
    });

    plain("questionservice", "restartGradeCauseOptions", [](const RestCall& call) {
        if (auto name = lacking(call.body, {"sel_level"}))
            return missing(*name);
        // One cause per column of the evaluation panel and level: what went
        // wrong, how fast, how expert.
        static const std::array<std::array<std::pair<const char*, const char*>, 3>, 3> kCauses{{
            {{{"2", "答非所问"}, {"3", "回复太慢"}, {"16", "不够专业"}}},
            {{{"5", "回答一般"}, {"6", "回复较慢"}, {"17", "专业性一般"}}},
            {{{"8", "回答准确"}, {"9", "回复及时"}, {"18", "非常专业"}}},
        }};
        // The range must be tested before the array is used: level 1 reads row 0 and level 3 reads
        // row 2. The default 0 falls outside and is refused.
        const int level = number(call.body, "sel_level", 0);
        if (level < 1 || level > 3)
            return fail("1", "评价等级不正确");
        Json options = Json::array();
        for (const auto& [value, name] : kCauses[level - 1])
            options.push_back({{"OPTION_VALUE", value}, {"OPTION_NAME", name}});
        return ok({{"cause_option", options}});
    });

    // evaluationType has to be present, but the three levels are the same whatever it says.
    plain("evaluation", "queryEvaluationInfo", [](const RestCall& call) {
        if (auto name = lacking(call.body, {"evaluationType"}))
            return missing(*name);
        static constexpr std::pair<const char*, const char*> kLevels[] = {
            {"1", "不满意"}, {"2", "基本满意"}, {"3", "满意"}};
        Json levels = Json::array();
        for (const auto& [level, text] : kLevels)
            levels.push_back({{"ESTIMATE_LEVEL", level}, {"EVALUATION_MSG", text}, {"ISCANCLICK", "1"}});
        return ok({{"rule_score", "5"}, {"evaluations", levels}});
    });

    stateful("questionservice", "qryurgentinfo", [phoneOf](const RestCall& call, Json& data) {
        const std::int64_t nowSeconds = ServerContext::nowSeconds();
        // The same calculation that newquestion enforces. A wait of 0 gives is_urgent "Y", meaning
        // that the caller may ask urgently now; otherwise time_left holds the remaining seconds as
        // text.
        const std::int64_t wait = urgentWait(data, phoneOf(call), nowSeconds);
        // Who asked urgently this last week, newest first.
        Json persons = Json::array();
        const Json& questions = collection(data, "questions");
        // Questions are appended as they are asked, so walking backwards yields the newest first.
        // It stops at 20 rows, and a question of seven days or older (604800 seconds) is left out.
        for (auto it = questions.rbegin(); it != questions.rend() && persons.size() < 20; ++it) {
            if (it->value("IS_URGENT", "") == "Y" &&
                secondsOf(*it, "CREATE_SECONDS") > nowSeconds - 7 * 86400)
                persons.push_back({{"LOGIN_NAME", textField(*it, "OWNER_NAME")},
                                   {"OPR_TIME", textField(*it, "CREATE_TIME")}});
        }
        return ok({{"is_urgent", wait > 0 ? "N" : "Y"},
                   {"time_left", std::to_string(wait)},
                   {"urgent_persons", persons},
                   {"urgent_rule", kUrgentRule}});
    });

    stateful("questionservice", "isWeekFirstQuestion", [phoneOf](const RestCall& call, Json& data) {
        // Compares calendar weeks in China time, not the last seven days: a question asked on
        // Sunday does not count on the Monday after it.
        const std::int64_t week = chinaWeekOf(ServerContext::nowSeconds());
        bool asked = false;
        for (const Json& q : collection(data, "questions")) {
            asked = asked || (q.value("OWNER", "") == phoneOf(call) &&
                              chinaWeekOf(secondsOf(q, "CREATE_SECONDS")) == week);
        }
        // "0" makes the ask screen show the tip.
        return ok({{"flag", asked ? "1" : "0"},
                   {"tips", asked ? "" : "本周首次提问，问题结案后可获得10个积分奖励。"}});
    });

    stateful("questionservice", "addGroupMember", [](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"group_id", "question_id"}))
            return missing(*name);
        // Confirms that the group is the question's own room and changes nothing in the record.
        const Json* q = findById(collection(data, "questions"), "QUESTION_ID",
                                 textField(call.body, "question_id"));
        if (!q || textField(*q, "TD_GROUPID") != textField(call.body, "group_id"))
            return fail("1", "问题与群组不符");
        return ok();
    });

    plain("questionservice", "qryquestionlistwithtag", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"page_no", "sp_tag"}))
            return missing(*name);
        // "1" asks for the closed list, statuses "3", "4" and "5"; any other tag gives the open
        // one.
        const bool closed = textField(call.body, "sp_tag") == "1";
        const std::string me = phoneOf(call);
        // The business orders of the caller's circles are listed with the questions.
        const Json orders = closed ? Json::array() : businessOrderListRows(context, me);
        // The orders were fetched before this update and are appended behind the questions. Paging
        // is applied to the joined list, so the last-page flag covers both kinds.
        return context.business.update([&](Json& data) {
            Json rows = Json::array();
            const Json& questions = collection(data, "questions");
            for (auto it = questions.rbegin(); it != questions.rend(); ++it) {
                // The handler's own work shows beside what the caller asked.
                const bool mine = it->value("OWNER", "") == me || it->value("HANDLER", "") == me;
                if (mine && isClosed(it->value("STATUS", "")) == closed)
                    rows.push_back(listRow(*it));
            }
            for (const Json& order : orders)
                rows.push_back(order);
            const int pageNo = number(call.body, "page_no", 1);
            const int size = number(call.body, "page_size", 15);
            return ok({{"sp_info_list", page(rows, pageNo, size)},
                       {"is_last_page", isLastPage(rows, pageNo, size) ? "1" : "0"}});
        });
    });

    stateful("questionservice", "queryFlowLocus", [&context, phoneOf](const RestCall& call,
                                                                     Json& data) {
        if (auto name = lacking(call.body, {"question_id"}))
            return missing(*name);
        const Json* q = findById(collection(data, "questions"), "QUESTION_ID",
                                 textField(call.body, "question_id"));
        if (!q)
            return fail("1", "问题不存在");
        if (!mayRead(context, *q, phoneOf(call)))
            return fail("1", kNotYours);
        // Newest first: the trail marks its first row as where the question is now.
        Json steps = q->value("FLOWLOCUS", Json::array());
        // Works on a copy, so the stored trail keeps its order and runStep() can go on appending
        // to it.
        if (steps.is_array())
            std::reverse(steps.begin(), steps.end());
        return ok({{"FLOWLOCUS", steps}});
    });

    // ----- Rewards (upper-case replies) -----
    stateful("staffservice", "qryRewardTotal", [phoneOf](const RestCall& call, Json& data) {
        Json options = Json::array();
        for (const char* value : {"2", "5", "10"})
            options.push_back({{"OPTION_VALUE", value}});
        return okUpper({{"TOTAL", std::to_string(object(data, "rewards")
                                                      .value(phoneOf(call), kRewardBalance))},
                        {"REWARD_OPTIONS", options}});
    });

    // Moves yuan from the asker's or another participant's balance into a red packet for the
    // receiver. Balance, paid mark and packet change within one update; the notice to the receiver
    // follows after it.
    plain("staffservice", "rewardOfRedPacket", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"operator", "receiver", "money", "question_id"}))
            return missingUpper(*name);
        const std::string payer = textField(call.body, "operator");
        const std::string question = textField(call.body, "question_id");
        const std::string money = textField(call.body, "money");
        // The operator named in the request must be the caller, so nobody can spend another's
        // balance.
        if (payer != phoneOf(call))
            return failUpper("1", "只能从自己的余额打赏");
        // Plain digits without a leading zero: "10" passes, while "0", "007", "-5" and "1.5" do
        // not. Six digits at most means 999999, which fits an int.
        if (money.size() > 6 || money[0] == '0' ||
            !std::all_of(money.begin(), money.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return missingUpper("money");
        const auto accounts = context.accounts.snapshot();
        const Account* receiver = accounts->findByMobile(textField(call.body, "receiver"));
        // Paying oneself is refused with the same text as an unknown receiver.
        if (!receiver || receiver->mobile == payer)
            return failUpper("1", "打赏对象不存在");
        const int yuan = std::stoi(money);
        const Json paid = context.business.update([&](Json& data) -> Json {
            const Json* asked = findById(collection(data, "questions"), "QUESTION_ID", question);
            if (!asked)
                return failUpper("1", "问题不存在");
            // The packet carries the question's title: only someone in the
            // question pays a reward on it.
            if (!mayRead(context, *asked, payer))
                return failUpper("1", kNotYours);
            // The packet is named after the question as its asker wrote it.
            std::string title = textField(*asked, "QUESTION_TITLE");
            if (title.empty())
                title = textField(*asked, "QUESTION_CONTENT");
            if (title.empty())
                title = question;
            // One reward per asker and question: a retried request pays nothing more.
            Json& done = object(data, "rewardsPaid")[payer];
            // The first reward of a payer finds null here, since [] has just created the entry.
            if (!done.is_array())
                done = Json::array();
            // Tested before the balance, so a retry after a successful payment hears that it was
            // paid, even if the money is now used up.
            if (std::find(done.begin(), done.end(), Json(question)) != done.end())
                return failUpper("2", "该问题已经打赏过了");
            const int balance = object(data, "rewards").value(payer, kRewardBalance);
            if (balance < yuan)
                return failUpper("2", "余额不足");
            // From here on nothing refuses, so the three changes stay together. Paying 10 from an
            // untouched balance leaves 40, marks the question and books a packet of 10 * 100 =
            // 1000 in FEN.
            object(data, "rewards")[payer] = balance - yuan;
            done.push_back(question);
            packetsOf(data, receiver->mobile)
                .push_back({{"IS_GETED", "0"},
                            {"QUESTION_ID", question},
                            {"QUESTION_TITLE", title},
                            {"TYPE", "2"},
                            {"FEN", static_cast<std::int64_t>(yuan) * 100},
                            {"GIFT_TIME", now()},
                            {"OPERATOR", payer}});
            return okUpper();
        });
        // Sent only for a payment that went through. A failed notice is just logged, because the
        // packet is booked already and a retry would be refused as paid.
        if (textField(paid, "STATUS") == "0") {
            if (auto sent = sendPacketNotice(context, *receiver, question,
                                             static_cast<std::int64_t>(yuan) * 100);
                !sent)
                std::fprintf(stderr, "devserver: reward notice for %s: %s\n", question.c_str(),
                             sent.message().c_str());
        }
        return paid;
    });
}

// Runs an expert's or operator's step and returns the HTTP status with the reply body. Only a body
// that is no JSON object gives 400.
std::pair<int, Json> controlStep(ServerContext& context, std::string_view requestBody) {
    const auto body = foundation::parseBoundedJsonObject(requestBody, context.jsonLimits());
    if (!body)
        return {400, rpcReply("1", "the body is not a JSON object")};
    const auto step = stepOfControlName(textField(*body, "step"));
    // Refusals answer 200 with status "1", as the operator's servers do.
    if (!step)
        return {200, rpcReply("1", "step is assign, reply, apply_close, return, close or cancel")};
    // An expert named in the request is taken as given; runStep() checks only that the account
    // exists, not that it is an expert's.
    std::string expert = textField(*body, "expert");
    if (expert.empty()) {
        // The question's handler acts once there is one; before, the first
        // expert who did not ask it (an expert asks questions too).
        const Json question = context.business.update([&](Json& data) -> Json {
            const Json* q =
                findById(collection(data, "questions"), "QUESTION_ID", textField(*body, "question_id"));
            // Hands out a copy, since a pointer into the data should not be used after the update.
            // An unknown question gives null here, and the refusal is left to runStep().
            return q ? *q : Json();
        });
        const std::string asker = textField(question, "OWNER");
        const std::string handler = textField(question, "HANDLER");
        // kAssign skips the present handler and looks through the expert list, so an assignment
        // without a named expert goes to the first one who is not the asker, even if someone else
        // holds the question.
        if (*step != QuestionStep::kAssign && !handler.empty()) {
            expert = handler;
        } else {
            for (const Account* candidate : experts(*context.accounts.snapshot())) {
                if (candidate->mobile != asker) {
                    expert = candidate->mobile;
                    break;
                }
            }
        }
        if (expert.empty())
            expert = std::string(kDefaultExpert);
    }
    const std::string text = textField(*body, "text");
    // Only a reply needs words, and they may not exceed kMaxTextBytes; with other steps the text
    // is ignored.
    if (*step == QuestionStep::kReply && (text.empty() || text.size() > kMaxTextBytes))
        return {200, rpcReply("1", "a reply needs its text")};
    // The final `false` skips the owner check and marks the actor as an expert in the room's
    // notice.
    const StepOutcome outcome =
        runStep(context, {*step, textField(*body, "question_id"), expert, text, Json(), false});
    if (outcome.status != "0")
        return {200, rpcReply(outcome.status, outcome.desc)};
    return {200, Json{{"status", "0"}, {"question_status", outcome.questionStatus}}};
}

// The route only carries controlStep()'s pair into the response; keeping the logic outside lets it
// be called without a server.
void addQuestionControlRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/_control/question/step", [&context](const httplib::Request& request,
                                                    httplib::Response& response) {
        const auto [code, reply] = controlStep(context, request.body);
        response.status = code;
        response.set_content(reply.dump(), "application/json");
    });
}

}  // namespace devserver
