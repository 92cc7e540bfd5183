/*
 * Serves the project circles of the development server: their lists, tasks, stages, ratings and
 * monthly feedback. REST methods are registered under two service names, and the routes under
 * /_control/project/ play the office's side by adding tasks, moving stages and closing projects.
 * All of them first call ensureCircles, which seeds the circles and tasks and gives each circle
 * its room, and then work on one shared JSON document inside context.business.update. Steps that
 * have something to tell a room build the notice body during the update and queue it as a Saying.
 * sayAll speaks the queue after the update has returned, so no room call is made from inside a
 * handler.
 */
#include "tools/devserver/ProjectService.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "platform/foundation/BoundedJson.h"
#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/BusinessService.h"
#include "tools/devserver/LongTexts.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemText.h"

namespace devserver {

using foundation::Json;
using namespace business;

namespace {

// The nick under which sayAll speaks the notices in a circle's room.
constexpr std::string_view kSystemNick = "900";
// Creates both seeded circles and is their customer manager as well, so this one account may both
// rate the project and score the feedback.
constexpr std::string_view kCreator = "13800000001";
// The members of both seeded circles besides the creator; the first of them is also the receiver
// of the open seeded task K1.
constexpr std::array<std::string_view, 2> kStaff = {"13800000002", "13800000004"};
// Business stages 1 to 7, as the stage notices name them.
constexpr std::array<std::string_view, 7> kStages = {"方案报价", "合同",     "发货",    "实施",
                                                     "竣工验收", "财务到账", "奖励发放"};

// The seeded circles: one drawn with the stage strip (type "0"), one with the
// progress card.
Json seededCircles(bool longTexts) {
    // Builds a circle without GROUP_ID, as no room exists yet. ensureCircles adds that key once
    // the room is open, and getProjectList relies on it being there.
    auto circle = [longTexts](const char* id, const char* seedName, const char* type,
                              const char* business) {
        const std::string name = longTexts ? longtexts::title(seedName) : seedName;
        // Built from the name as already lengthened, so with long texts the description is made of
        // a long name and then lengthened itself.
        const std::string desc = name + "项目的交付与支撑";
        Json members = Json::array();
        // The creator is left out of MEMBERS on purpose: isMember tests the creator apart, and
        // getProjectDetails puts the creator in front of the members, so an entry here would show
        // the same person twice.
        for (std::string_view mobile : kStaff)
            members.push_back(std::string(mobile));
        return Json{{"CIRCLE_ID", id},
                    {"CIRCLE_NAME", name},
                    {"CIRCLE_DESC", longTexts ? longtexts::text(desc) : desc},
                    {"CIRCLE_LOGO", ""},
                    {"PROJECT_TYPE", type},
                    {"PRO_LIFECIRCLE", "1"},
                    {"PROJECT_STATUS", "1"},
                    {"BUSINESS_ID", business},
                    {"PROJECT_BUSINESS_ID", std::string("SJ") + business},
                    {"QUESTION_ID", "Q0"},
                    {"PROJECT_CREATE_PHONE", std::string(kCreator)},
                    {"SJ_CREATEPHONE", std::string(kCreator)},
                    {"CUS_MANAGER", std::string(kCreator)},
                    {"MEMBERS", members}};
    };
    return Json::array(
        {circle("P1", "智慧园区", "0", "B1"), circle("P2", "视频会议升级", "1", "B2")});
}

// One task of each type, both in circle P1. K1 is an ordinary task (type "1") that nobody has
// accepted yet. K2 is the record of a finished stage (type "2"), which operateTask refuses to
// touch.
Json seededTasks(bool longTexts) {
    auto title = [longTexts](const char* seed) { return longTexts ? longtexts::title(seed) : seed; };
    auto text = [longTexts](const char* seed) { return longTexts ? longtexts::text(seed) : seed; };
    return Json::array({{{"TASK_ID", "K1"},
                         {"CIRCLE_ID", "P1"},
                         {"TASK_TYPE", "1"},
                         {"TASK_NAME", title("需求调研")},
                         {"TASK_DESC", text("走访园区各部门，整理网络需求")},
                         {"LIMIT_TIME", "2027-01-15 18:00:00"},
                         {"TASK_STATUS", "0"},
                         {"CREATE_PHONE", std::string(kCreator)},
                         {"RECEIVERS", Json::array({std::string(kStaff[0])})}},
                        {{"TASK_ID", "K2"},
                         {"CIRCLE_ID", "P1"},
                         {"TASK_TYPE", "2"},
                         {"TASK_NAME", title("方案报价")},
                         {"TASK_DESC", text("方案与报价")},
                         {"LIFECIRCLE", "1"},
                         {"FINISH_TIME", "2026-12-01 10:00:00"},
                         {"ALLAUDITOR_NAME", ""},
                         {"ALLATTACHES_NAME", ""},
                         {"TASK_STATUS", "1"},
                         {"CREATE_PHONE", std::string(kCreator)},
                         {"RECEIVERS", Json::array()}}});
}

// Falls back to the number itself when there is no account or the account has no nickname, so rows
// and notices still show something for a member who never registered.
std::string nameOf(const Accounts& accounts, std::string_view mobile) {
    const Account* account = accounts.findByMobile(mobile);
    return account && !account->nickname.empty() ? account->nickname : std::string(mobile);
}

// The creator counts as a member without being listed in MEMBERS. Both the REST methods and the
// control routes decide access and valid receivers by this test.
bool isMember(const Json& circle, std::string_view mobile) {
    if (textField(circle, "PROJECT_CREATE_PHONE") == mobile)
        return true;
    // value() returns a copy, so it is kept in a local: begin() and end() taken from two separate
    // calls would belong to two different arrays.
    const Json members = circle.value("MEMBERS", Json::array());
    // Compares as JSON strings, so an entry of another type never matches a number.
    return std::find(members.begin(), members.end(), Json(std::string(mobile))) != members.end();
}

// Unlike isMember, this gives the task's creator no special standing: a creator who should act as
// receiver has to be listed in RECEIVERS.
bool isReceiver(const Json& task, std::string_view mobile) {
    const Json receivers = task.value("RECEIVERS", Json::array());
    return std::find(receivers.begin(), receivers.end(), Json(std::string(mobile))) !=
           receivers.end();
}

// The circles of the document, made with their rooms on first use. One maker
// at a time, so two first calls never make two rooms for a circle.
std::mutex makingCircles;

// Returns nothing on success and the failure text otherwise. The work is split in three: look in
// the document, make the rooms outside it, then store. A failure returns before the store, so the
// next call finds no circles and starts again from the first one.
std::optional<std::string> ensureCircles(ServerContext& context) {
    std::lock_guard making(makingCircles);
    const bool longTexts = context.config.longTexts;
    // This update changes nothing; it only asks whether seeding is needed, and null means no. The
    // presence of the "circles" key alone decides, so code that stores a circle of its own must
    // call ensureProjectCircles before, or the seeded ones are never made.
    Json missing = context.business.update([longTexts](Json& data) -> Json {
        if (data.contains("circles"))
            return Json();
        return seededCircles(longTexts);
    });
    if (missing.is_null())
        return std::nullopt;
    auto accounts = context.accounts.snapshot();
    for (Json& circle : missing) {
        const Account* creator = accounts->findByMobile(textField(circle, "PROJECT_CREATE_PHONE"));
        // The room is opened in the creator's username, so a creator without a usable account
        // stops the whole setup. A member with the same trouble is merely not invited below.
        if (!creator || !isSafeNode(creator->username))
            return "项目创建人不存在";
        const std::string room = context.rooms.newProjectRoomId(textField(circle, "CIRCLE_ID"));
        if (auto opened =
                context.rooms.open(room, creator->username, textField(circle, "CIRCLE_NAME"));
            !opened)
            return "项目群组创建失败: " + opened.message();
        std::vector<std::string> jids;
        for (const Json& mobile : circle["MEMBERS"]) {
            const Account* member = accounts->findByMobile(mobile.get<std::string>());
            // A member skipped here stays in MEMBERS, and so still passes isMember.
            if (member && isSafeNode(member->username))
                jids.push_back(context.rooms.userJid(member->username));
        }
        // The members' apps learn the circle's room as a real server tells
        // them: the creator hears it was made, the members are invited (a
        // member signing in later gets both from offline storage and joins).
        const std::string creatorJid = context.rooms.userJid(creator->username);
        context.rooms.announceCreated(room, creatorJid);
        if (auto added = context.rooms.invite(room, creatorJid, jids); !added)
            return "项目群组创建失败: " + added.message();
        // Set on the local copy only after the room is open and the invitations went out, so a
        // stored circle has a room to speak in.
        circle["GROUP_ID"] = room;
    }
    // Stores circles and tasks in one update, so no reader sees circles without their tasks. Both
    // collections are overwritten whole, which is harmless only while nothing else has been stored
    // in them; hence this runs before any other project work.
    context.business.update([&missing, longTexts](Json& data) {
        data["circles"] = missing;
        collection(data, "projectTasks") = seededTasks(longTexts);
        return Json();
    });
    return std::nullopt;
}

// A task id no task of the document has (the seeded ones included).
std::string newTaskId(Json& data) {
    // The seeded ids K1 and K2 are written out by hand and not drawn from nextId, so the counter
    // may come to them. If it gives "K1" while that task exists, the loop draws again. It relies
    // on nextId moving on with each call.
    for (;;) {
        std::string id = nextId(data, "projectTask", "K");
        if (!findById(collection(data, "projectTasks"), "TASK_ID", id))
            return id;
    }
}

// A project-flow notice of the system account.
std::string flowBody(std::string_view subtype,
                     std::initializer_list<std::pair<const char*, std::string>> fields) {
    // The body is a flat text: with subtype "6" the extension is followed by
    // "|||type=1006|||subtype=6", then by "|||key=value" for each field in the order given. Just
    // the values pass through bodyValue; the subtype and the keys go in as they are, so they have
    // to be plain literals without the separator.
    std::string body = std::string(kNoticeExtension) + "|||type=1006|||subtype=" + std::string(subtype);
    for (const auto& [key, value] : fields)
        body += std::string("|||") + key + "=" + bodyValue(value);
    return body;
}

// A notice's operation time: milliseconds, later than the circle's notice
// before, as the phone keeps a room's item from the latest notice only.
std::string noticeTime(Json& circle) {
    // Callers hand in the stored circle itself, inside an update, and not a copy: nextNoticeTime
    // takes it writable to keep this circle's notices in order.
    return std::to_string(nextNoticeTime(circle, ServerContext::nowSeconds()));
}

// Builds the notice of a task operation. It does not carry TASK_STATUS: what happened is told by
// state, which comes from taskNoticeState or is "9" for a new task. Building it also draws a
// notice time from the circle, so call it once for each notice that is sent.
std::string taskNotice(Json& circle, const Json& task, std::string_view state,
                       const std::string& actor, const std::string& receivers,
                       const std::string& message) {
    return flowBody("2", {{"cid", textField(circle, "CIRCLE_ID")},
                          {"bizid", textField(task, "TASK_ID")},
                          {"cname", textField(circle, "CIRCLE_NAME")},
                          {"state", std::string(state)},
                          {"operator", actor},
                          {"processor", receivers},
                          {"deadline", textField(task, "LIMIT_TIME")},
                          {"task_cr_time", now()},
                          {"task_code", ""},
                          {"optime", noticeTime(circle)},
                          {"from_phone_no", ""},
                          {"message", message}});
}

// Builds the notice about the circle as a whole, tied to the business and not to a task: bizid and
// task_code come from the circle's business ids. Here state "1" goes with the request to rate and
// "2" with the end of the project.
std::string projectNotice(Json& circle, std::string_view state, const std::string& message) {
    return flowBody("1", {{"cid", textField(circle, "CIRCLE_ID")},
                          {"bizid", textField(circle, "BUSINESS_ID")},
                          {"cname", textField(circle, "CIRCLE_NAME")},
                          {"state", std::string(state)},
                          {"operator", ""},
                          {"processor", ""},
                          {"task_cr_time", now()},
                          {"task_code", textField(circle, "PROJECT_BUSINESS_ID")},
                          {"optime", noticeTime(circle)},
                          {"from_phone_no", ""},
                          {"message", message}});
}

// Joins the names in stored order with commas between them, so receivers named A and B give "A,B"
// and an empty list gives an empty text.
std::string receiverNames(const Accounts& accounts, const Json& task) {
    std::string names;
    for (const Json& mobile : task.value("RECEIVERS", Json::array())) {
        if (!names.empty())
            names += ",";
        names += nameOf(accounts, mobile.is_string() ? mobile.get<std::string>() : "");
    }
    return names;
}

// Turns a stored task into an answer row. It works on a copy, so the stored RECEIVERS, which
// isReceiver needs as bare numbers, stay as they are, while the row carries number and name pairs
// under taskRECEIVER.
Json taskRow(const Accounts& accounts, const Json& task) {
    Json row = task;
    row.erase("RECEIVERS");
    row["CREATOR_NAME"] = nameOf(accounts, textField(task, "CREATE_PHONE"));
    Json receivers = Json::array();
    for (const Json& mobile : task.value("RECEIVERS", Json::array())) {
        const std::string phone = mobile.is_string() ? mobile.get<std::string>() : "";
        receivers.push_back({{"PHONE_NO", phone}, {"RECEIVER_NAME", nameOf(accounts, phone)}});
    }
    row["taskRECEIVER"] = receivers;
    return row;
}

// The month of today and the one before, as feedback keys.
std::string thisMonth() {
    // For example "2027-01-15 18:00:00" gives "2027.01": four characters from the start and two
    // from position 5.
    const std::string today = now();  // yyyy-MM-dd HH:mm:ss
    return today.substr(0, 4) + "." + today.substr(5, 2);
}

// Needs a key in the padded form of thisMonth and feedbackMonthKey, as it reads the month at a
// fixed position. "2027.10" gives "2027.09".
std::string monthBefore(const std::string& key) {
    int year = std::stoi(key.substr(0, 4));
    int month = std::stoi(key.substr(5, 2)) - 1;
    // January steps back over the year: "2027.01" leaves month 0, which becomes "2026.12".
    if (month == 0) {
        month = 12;
        --year;
    }
    return std::to_string(year) + (month < 10 ? ".0" : ".") + std::to_string(month);
}

// Grading and amending are open for the current month and the one before.
bool feedbackOpen(const std::string& key) {
    // The month is read once, so both comparisons use the same one even if it turns in between.
    // Plain text comparison works because keys are padded: during "2027.01" the open keys are
    // "2027.01" and "2026.12", while "2026.11" and later months are closed.
    const std::string current = thisMonth();
    return key == current || key == monthBefore(current);
}

// What a step said and where, said once the document is let go.
struct Saying {
    std::string room;
    std::string body;
};

// Speaks in the order queued. The result of each call is dropped because the document has already
// changed and the reply is made; a notice that fails to go out does not undo the step.
void sayAll(ServerContext& context, const std::vector<Saying>& sayings) {
    for (const Saying& saying : sayings)
        (void)context.rooms.say(saying.room, std::string(kSystemNick), saying.body);
}

}  // namespace

// Gives code outside this namespace the same setup step, for use before it reads or adds circles.
std::optional<std::string> ensureProjectCircles(ServerContext& context) {
    return ensureCircles(context);
}

// Makes the record of a circle whose room the caller has already opened; storing it is left to the
// caller. The raiser becomes creator and customer manager, so rating and scoring fall to the
// raiser, while the administrator is the one listed member. Its keys have to stay in step with
// seededCircles, since getProjectList reads them without a default.
Json businessPackageCircle(const std::string& circleId, const std::string& name,
                           const std::string& businessId, const std::string& serial,
                           const std::string& raiser, const std::string& administrator,
                           const std::string& room) {
    return Json{{"CIRCLE_ID", circleId},
                {"CIRCLE_NAME", name},
                {"CIRCLE_DESC", name},
                {"CIRCLE_LOGO", ""},
                {"PROJECT_TYPE", "1"},
                {"PRO_LIFECIRCLE", "1"},
                {"PROJECT_STATUS", "1"},
                {"BUSINESS_ID", businessId},
                {"PROJECT_BUSINESS_ID", serial},
                {"QUESTION_ID", ""},
                {"PROJECT_CREATE_PHONE", raiser},
                {"SJ_CREATEPHONE", raiser},
                {"CUS_MANAGER", raiser},
                {"MEMBERS", Json::array({administrator})},
                {"GROUP_ID", room}};
}

// Returns the body alone; the caller has to say it in the circle's room. The circle is writable
// because the notice time is drawn from it.
std::string projectCircleNotice(Json& circle, std::string_view state,
                                const std::string& message) {
    return projectNotice(circle, state, message);
}

// Decides a task operation without touching the document. An unknown code, a status the code does
// not start from or a caller in the wrong role all give nothing. The status belongs to the whole
// task: once one receiver has accepted it with code "1", a second receiver's "1" finds status "1"
// and is refused.
std::optional<std::string> taskStatusAfter(std::string_view operCode, std::string_view status,
                                           bool creator, bool receiver) {
    struct Step {
        std::string_view code, from, to;
        bool byCreator;  // otherwise by a receiver
    };
    // The rows lead from "0" through "1" and "2" to "3". Code "5" is the way back: a creator who
    // rejects at "2" returns the task to "1", from where a receiver can hand it in again with code
    // "2". Code "4" has no row, as it is the rating code of applyClosureAndClosure.
    static constexpr Step kSteps[] = {{"1", "0", "1", false},
                                      {"2", "1", "2", false},
                                      {"3", "2", "3", true},
                                      {"5", "2", "1", true}};
    for (const Step& step : kSteps) {
        if (step.code == operCode && step.from == status && (step.byCreator ? creator : receiver))
            return std::string(step.to);
    }
    return std::nullopt;
}

// Brings a month to the one padded form under which feedback is stored, so that later comparisons
// can be plain text: "2027.1" and "2027.01" both give "2027.01". Anything else gives nothing.
std::optional<std::string> feedbackMonthKey(std::string_view month) {
    const auto point = month.find('.');
    // A text without a point fails here too, as npos is not 4. With the point at 4 and a length of
    // 6 or 7, one or two characters are left for the month.
    if (point != 4 || month.size() < 6 || month.size() > 7)
        return std::nullopt;
    // Also catches a second point, such as in "2027.1.", since only the first one is exempt.
    for (std::size_t i = 0; i < month.size(); ++i) {
        if (i != point && (month[i] < '0' || month[i] > '9'))
            return std::nullopt;
    }
    const std::string_view m = month.substr(5);
    // Both characters are known to be digits by now, so the subtraction gives their values: "12"
    // is 1 * 10 + 2.
    const int value = m.size() == 1 ? m[0] - '0' : (m[0] - '0') * 10 + (m[1] - '0');
    if (value < 1 || value > 12)
        return std::nullopt;
    // Keeps the year with its point and pads the month, so "2027.3" becomes "2027." and "03".
    std::string key(month.substr(0, 5));
    key += value < 10 ? "0" + std::to_string(value) : std::to_string(value);
    return key;
}

// Takes whole numbers from 0 to 100 in digits alone, so a sign, a space or a decimal point gives
// nothing. Leading zeros pass: "007" is 7.
std::optional<int> feedbackScore(std::string_view score) {
    // Three digits are enough for 100, and the cap keeps the sum below at 999 at most, so it
    // cannot overflow.
    if (score.empty() || score.size() > 3)
        return std::nullopt;
    int value = 0;
    for (char c : score) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 100)
        return std::nullopt;
    return value;
}

// Maps an operation to the state its notice carries. operateTask calls it after taskStatusAfter
// has accepted the code, so it never meets the last line there; that "9" is the value
// projectControl writes for a new task.
std::string taskNoticeState(std::string_view operCode) {
    if (operCode == "1")
        return "10";
    if (operCode == "2")
        return "11";
    if (operCode == "3")
        return "12";
    if (operCode == "5")
        return "13";
    return "9";
}

// Registers the project methods. The stored handlers keep a reference to the context, so it has to
// outlive the table. A handler runs inside the document's update and leaves what it wants said in
// the list it is given.
void addProjectMethods(RestTable& table, ServerContext& context) {
    // Each method makes the circles first; a circle whose room could not be
    // made answers nothing but the failure.
    auto method =
        [&table, &context](
            const char* name,
            std::function<Json(const RestCall&, Json& data, std::vector<Saying>& said)> handler) {
            table.add("businessService", name, RestTable::Token::kRequired,
                      [&context, handler = std::move(handler)](const RestCall& call) {
                          if (auto failed = ensureCircles(context))
                              return failUpper("1", *failed);
                          // Belongs to this one call. Handlers add to it only after their checks
                          // have passed, so a refused step says nothing.
                          std::vector<Saying> said;
                          Json reply = context.business.update(
                              [&](Json& data) { return handler(call, data, said); });
                          sayAll(context, said);
                          return reply;
                      });
        };
    auto phoneOf = [](const RestCall& call) { return textField(call.body, "phone_no"); };
    // Gives a pointer into the document: null for an unknown id, and otherwise a way to change the
    // stored circle in place. It must not be kept beyond the update.
    auto circleOf = [](Json& data, const std::string& id) {
        return findById(collection(data, "circles"), "CIRCLE_ID", id);
    };

    // A phone that belongs to no circle gets an empty list and not a failure.
    method("getProjectList", [phoneOf](const RestCall& call, Json& data, auto&) {
        Json rows = Json::array();
        for (const Json& circle : collection(data, "circles")) {
            if (!isMember(circle, phoneOf(call)))
                continue;
            // The circle is const here, and reading a const record by key needs the key to exist.
            // A new way of making circles therefore has to fill in all the keys named below,
            // GROUP_ID included.
            rows.push_back({{"GROUP_ID", circle["GROUP_ID"]},
                            {"CIRCLE_ID", circle["CIRCLE_ID"]},
                            {"CIRCLE_NAME", circle["CIRCLE_NAME"]},
                            {"CIRCLE_LOGO", circle["CIRCLE_LOGO"]},
                            {"PROJECT_TYPE", circle["PROJECT_TYPE"]},
                            {"PRO_LIFECIRCLE", circle["PRO_LIFECIRCLE"]},
                            {"PROJECT_STATUS", circle["PROJECT_STATUS"]},
                            {"QUESTION_ID", circle["QUESTION_ID"]},
                            {"BUSINESS_DETAILS",
                             Json::array({{{"BUSINESS_ID", circle["BUSINESS_ID"]},
                                           {"CREATOR_PHONE", circle["PROJECT_CREATE_PHONE"]}}})}});
        }
        return okUpper({{"PROJECTLIST", rows}});
    });
    method("getProjectDetails", [&context, phoneOf, circleOf](const RestCall& call, Json& data,
                                                              auto&) {
        if (auto name = lacking(call.body, {"circle_id"}))
            return missingUpper(*name);
        const Json* circle = circleOf(data, textField(call.body, "circle_id"));
        if (!circle)
            return failUpper("1", "项目不存在");
        if (!isMember(*circle, phoneOf(call)))
            return failUpper("2", "您不是该项目的成员");
        auto accounts = context.accounts.snapshot();
        const std::string creator = textField(*circle, "PROJECT_CREATE_PHONE");
        // The creator comes first and is counted in STAFF_NUM, so a seeded circle with its two
        // members answers "3".
        Json staff = Json::array({{{"PHONE_NO", creator}, {"NAME", nameOf(*accounts, creator)}}});
        for (const Json& mobile : (*circle)["MEMBERS"])
            staff.push_back(
                {{"PHONE_NO", mobile}, {"NAME", nameOf(*accounts, mobile.get<std::string>())}});
        // Works on a copy, since erasing MEMBERS from the stored circle would shut its members
        // out.
        Json record = *circle;
        record.erase("MEMBERS");
        record["STAFF_NUM"] = std::to_string(staff.size());
        return okUpper({{"PROJECT_DETAILS", Json::array({record})},
                        {"PROJECT_CREATE_PHONE", creator},
                        {"PROJECT_STAFF", staff}});
    });
    // Lists ordinary tasks and stage records together, in stored order; TASK_TYPE tells them
    // apart.
    method("getTaskList", [&context, phoneOf, circleOf](const RestCall& call, Json& data, auto&) {
        if (auto name = lacking(call.body, {"circle_id"}))
            return missingUpper(*name);
        const std::string id = textField(call.body, "circle_id");
        const Json* circle = circleOf(data, id);
        if (!circle)
            return failUpper("1", "项目不存在");
        if (!isMember(*circle, phoneOf(call)))
            return failUpper("2", "您不是该项目的成员");
        auto accounts = context.accounts.snapshot();
        Json rows = Json::array();
        for (const Json& task : collection(data, "projectTasks")) {
            if (textField(task, "CIRCLE_ID") == id)
                rows.push_back(taskRow(*accounts, task));
        }
        return okUpper({{"TASKLIST", rows}});
    });
    // The request names just the task, so membership is checked through the circle the task points
    // to. A task whose circle is gone is answered like one of a foreign circle.
    method("getTaskDeatails",
           [&context, phoneOf, circleOf](const RestCall& call, Json& data, auto&) {
               if (auto name = lacking(call.body, {"task_id"}))
                   return missingUpper(*name);
               const Json* task = findById(collection(data, "projectTasks"), "TASK_ID",
                                           textField(call.body, "task_id"));
               if (!task)
                   return failUpper("1", "任务不存在");
               const Json* circle = circleOf(data, textField(*task, "CIRCLE_ID"));
               if (!circle || !isMember(*circle, phoneOf(call)))
                   return failUpper("2", "您不是该项目的成员");
               auto accounts = context.accounts.snapshot();
               Json row = taskRow(*accounts, *task);
               // The same list is given twice, in the row and as TASKSTAFF. STAFF_NUM counts
               // receivers only, unlike the number in getProjectDetails, which includes the
               // creator.
               Json staff = row["taskRECEIVER"];
               row["STAFF_NUM"] = std::to_string(staff.size());
               // Stage records bring ATTACHES along in the copied row; this gives the tasks stored
               // without it an empty list.
               row["ATTACHES"] = task->value("ATTACHES", Json::array());
               return okUpper({{"TASKDETAILS", Json::array({row})}, {"TASKSTAFF", staff}});
           });
    method("operateTask", [&context, phoneOf, circleOf](const RestCall& call, Json& data,
                                                        std::vector<Saying>& said) {
        if (auto name = lacking(call.body, {"task_id", "oper_type"}))
            return missingUpper(*name);
        Json* task =
            findById(collection(data, "projectTasks"), "TASK_ID", textField(call.body, "task_id"));
        // A stage record has no accept and finish steps, so it is answered as if there were no
        // such task.
        if (!task || textField(*task, "TASK_TYPE") == "2")
            return failUpper("1", "任务不存在");
        Json* circle = circleOf(data, textField(*task, "CIRCLE_ID"));
        if (!circle)
            return failUpper("1", "项目不存在");
        const std::string phone = phoneOf(call);
        const std::string code = textField(call.body, "oper_type");
        const std::string reason = textField(call.body, "reason");
        // Only a rejection needs a reason, as its notice quotes it. The check stands before the
        // status change, so a missing reason leaves the task alone.
        if (code == "5" && reason.empty())
            return missingUpper("reason");
        // Being creator or receiver is what counts here; there is no separate membership check.
        // Someone who is both may take the steps of either role.
        const auto next =
            taskStatusAfter(code, textField(*task, "TASK_STATUS"),
                            textField(*task, "CREATE_PHONE") == phone, isReceiver(*task, phone));
        if (!next)
            return failUpper("2", "当前任务状态下不能进行此操作");
        (*task)["TASK_STATUS"] = *next;
        auto accounts = context.accounts.snapshot();
        const std::string actor = nameOf(*accounts, phone);
        const std::string desc = textField(*task, "TASK_DESC");
        // taskStatusAfter lets through "1", "2", "3" and "5" alone, so the last branch below is
        // the rejection. A code added to its table needs a branch of its own here.
        std::string message;
        if (code == "1")
            message = actor + "已接收任务：" + desc;
        else if (code == "2")
            message = actor + "已完成任务，申请验收：" + desc;
        else if (code == "3")
            message = actor + "已验收任务：" + desc;
        else
            message = actor + "驳回了任务：" + desc + "，理由：" + reason;
        said.push_back({textField(*circle, "GROUP_ID"),
                        taskNotice(*circle, *task, taskNoticeState(code), actor,
                                   receiverNames(*accounts, *task), message)});
        return okUpper();
    });
    // Records the creator's rating and ends the project. It is open only in status "3", which
    // projectControl sets, and moves the project to "4", so a second rating is refused.
    method("applyClosureAndClosure", [&context, phoneOf, circleOf](const RestCall& call, Json& data,
                                                         std::vector<Saying>& said) {
        if (auto name = lacking(call.body, {"oper_type", "com_level", "pro_circle_id"}))
            return missingUpper(*name);
        // The level is checked and stored as text: one character from '1' to '5', so "05" or "10"
        // is refused.
        const std::string level = textField(call.body, "com_level");
        if (textField(call.body, "oper_type") != "4" || level.size() != 1 || level[0] < '1' ||
            level[0] > '5')
            return failUpper("1", "评价参数错误");
        Json* circle = circleOf(data, textField(call.body, "pro_circle_id"));
        if (!circle)
            return failUpper("1", "项目不存在");
        if (textField(*circle, "PROJECT_CREATE_PHONE") != phoneOf(call))
            return failUpper("2", "只有项目创建人可以评价");
        if (textField(*circle, "PROJECT_STATUS") != "3")
            return failUpper("3", "项目当前不能评价");
        (*circle)["PROJECT_STATUS"] = "4";
        (*circle)["COM_LEVEL"] = level;
        said.push_back({textField(*circle, "GROUP_ID"),
                        projectNotice(*circle, "2",
                                      textField(*circle, "CIRCLE_NAME") + "已完成评价，项目结束")});
        // A business package's rating ends the opportunity's item too.
        if (auto desk = endBusinessItem(context, data, textField(*circle, "CIRCLE_ID"),
                                        phoneOf(call), level))
            said.push_back({desk->first, desk->second});
        return okUpper();
    });
}

// Registers the feedback methods, with the same setup step and the same need for a long-lived
// context as addProjectMethods. Feedback sends no notices, so its handlers get no list to fill.
void addFeedbackMethods(RestTable& table, ServerContext& context) {
    auto method = [&table, &context](const char* name,
                                     std::function<Json(const RestCall&, Json& data)> handler) {
        table.add("HdBusinessService", name, RestTable::Token::kRequired,
                  [&context, handler = std::move(handler)](const RestCall& call) {
                      if (auto failed = ensureCircles(context))
                          return failUpper("1", *failed);
                      return context.business.update([&](Json& data) { return handler(call, data); });
                  });
    };
    auto phoneOf = [](const RestCall& call) { return textField(call.body, "phone_no"); };

    method("monthlyFeedBackList", [&context, phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"pro_circle_id", "month"}))
            return missingUpper(*name);
        const Json* circle =
            findById(collection(data, "circles"), "CIRCLE_ID", textField(call.body, "pro_circle_id"));
        if (!circle)
            return failUpper("1", "项目不存在");
        const std::string phone = phoneOf(call);
        if (!isMember(*circle, phone))
            return failUpper("2", "您不是该项目的成员");
        // Without this, a request for "2027.1" would miss the records stored under "2027.01".
        const auto month = feedbackMonthKey(textField(call.body, "month"));
        if (!month)
            return failUpper("1", "月份格式不正确");
        const std::string circleId = textField(*circle, "CIRCLE_ID");
        auto accounts = context.accounts.snapshot();
        Json rows = Json::array();
        bool written = false;
        // One pass collects the month's rows and notes on the way whether the caller has written
        // one of them.
        for (const Json& feedback : collection(data, "projectFeedback")) {
            if (textField(feedback, "CIRCLE_ID") != circleId || textField(feedback, "MONTH") != *month)
                continue;
            const std::string author = textField(feedback, "PHONE_NO");
            written = written || author == phone;
            Json row = feedback;
            row.erase("CIRCLE_ID");
            row.erase("MONTH");
            row["IS_USER"] = author == phone ? "1" : "0";
            row["NAME"] = nameOf(*accounts, author);
            row["DEPT"] = "项目组";
            rows.push_back(row);
        }
        const bool manager = textField(*circle, "CUS_MANAGER") == phone;
        // SCORE_PERMISSI speaks of the month alone and IS_CUSMANAGER of the caller;
        // cusManagerScore asks for both. IS_FEEDBAKC is "0" just when the month is the current one
        // and the caller has written nothing. For an earlier month it is "1" even without a
        // record, which fits memberMonthlyFeedBack: new feedback goes into the current month only.
        return okUpper({{"SCORE_PERMISSI", feedbackOpen(*month) ? "1" : "0"},
                        {"IS_CUSMANAGER", manager ? "1" : "0"},
                        {"IS_FEEDBAKC", *month == thisMonth() && !written ? "0" : "1"},
                        {"FEEDBACKLIST", rows}});
    });
    // Does two jobs: with a feedback_id it amends that record, without one it adds a record for
    // the current month.
    method("memberMonthlyFeedBack", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"pro_circle_id", "context"}))
            return missingUpper(*name);
        const std::string circleId = textField(call.body, "pro_circle_id");
        const Json* circle = findById(collection(data, "circles"), "CIRCLE_ID", circleId);
        if (!circle)
            return failUpper("1", "项目不存在");
        const std::string phone = phoneOf(call);
        if (!isMember(*circle, phone))
            return failUpper("2", "您不是该项目的成员");
        const std::string text = textField(call.body, "context");
        Json& all = collection(data, "projectFeedback");
        if (const std::string id = textField(call.body, "feedback_id"); !id.empty()) {
            // A record of another circle or another author is answered like one that does not
            // exist.
            Json* feedback = findById(all, "FEEDBACK_ID", id);
            if (!feedback || textField(*feedback, "CIRCLE_ID") != circleId ||
                textField(*feedback, "PHONE_NO") != phone)
                return failUpper("1", "反馈不存在");
            // Scoring sets COM_STATUS to "1" and so freezes the text. An unscored record freezes
            // as well once its month is neither the current one nor the one before.
            if (textField(*feedback, "COM_STATUS") != "0" ||
                !feedbackOpen(textField(*feedback, "MONTH")))
                return failUpper("3", "该反馈已不能修改");
            (*feedback)["FEEDBACK_INFO"] = text;
            return okUpper();
        }
        const std::string month = thisMonth();
        // Keeps to one record for each member, circle and month. The search and the insertion
        // share one update, so two requests at once cannot both find the place free.
        for (const Json& feedback : all) {
            if (textField(feedback, "CIRCLE_ID") == circleId && textField(feedback, "MONTH") == month &&
                textField(feedback, "PHONE_NO") == phone)
                return failUpper("3", "本月已提交反馈");
        }
        // Starts ungraded and with COM_STATUS "0", the state in which the author may still amend
        // it.
        all.push_back({{"FEEDBACK_ID", nextId(data, "projectFeedback", "F")},
                       {"CIRCLE_ID", circleId},
                       {"MONTH", month},
                       {"FEEDBACK_INFO", text},
                       {"GRADE", ""},
                       {"COM_STATUS", "0"},
                       {"PHONE_NO", phone},
                       {"CREATE_TIME", now()}});
        return okUpper();
    });
    // Sets the score and thereby closes the text to its author. COM_STATUS is not tested, so the
    // manager may score again while the month is open, and the last score stands.
    method("cusManagerScore", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"feedback_id", "score"}))
            return missingUpper(*name);
        Json* feedback =
            findById(collection(data, "projectFeedback"), "FEEDBACK_ID", textField(call.body, "feedback_id"));
        if (!feedback)
            return failUpper("1", "反馈不存在");
        // The request carries no circle; the manager's right is judged by the circle the feedback
        // belongs to.
        const Json* circle =
            findById(collection(data, "circles"), "CIRCLE_ID", textField(*feedback, "CIRCLE_ID"));
        if (!circle || textField(*circle, "CUS_MANAGER") != phoneOf(call))
            return failUpper("2", "只有客户经理可以评分");
        // The number is stored and not the text sent, so "007" is kept as "7".
        const auto score = feedbackScore(textField(call.body, "score"));
        if (!score)
            return failUpper("1", "请输入0-100以内的分数");
        if (!feedbackOpen(textField(*feedback, "MONTH")))
            return failUpper("3", "该月已不能评分");
        (*feedback)["GRADE"] = std::to_string(*score);
        (*feedback)["COM_STATUS"] = "1";
        return okUpper();
    });
}

// Carries out one control request and returns the HTTP status with the reply. Only a body that is
// no JSON object within the limits gives 400. Other refusals are 200 with code "1" in the reply,
// so callers have to look at the code.
std::pair<int, Json> projectControl(ServerContext& context, std::string_view what,
                                    std::string_view text) {
    auto body = foundation::parseBoundedJson(text, context.jsonLimits());
    if (!body || !body->is_object())
        return {400, rpcReply("1", "the body is a JSON object")};
    if (auto failed = ensureCircles(context))
        return {200, rpcReply("1", *failed)};
    const std::string id = textField(*body, "circle_id");
    auto accounts = context.accounts.snapshot();
    std::vector<Saying> said;
    // Each branch checks all its input before its first change to a circle or task, so a refusal
    // leaves them as they were. Keep new checks above the first write.
    Json reply = context.business.update([&](Json& data) -> Json {
        Json* circle = findById(collection(data, "circles"), "CIRCLE_ID", id);
        if (!circle)
            return rpcReply("1", "no such circle_id");
        const std::string room = textField(*circle, "GROUP_ID");
        if (what == "task") {
            // Without a creator the task is the circle creator's, who then accepts or rejects the
            // result in operateTask.
            std::string creator = textField(*body, "creator");
            if (creator.empty())
                creator = textField(*circle, "PROJECT_CREATE_PHONE");
            const std::string desc = textField(*body, "desc");
            const Json receivers = body->value("receivers", Json::array());
            // The test for an array stands before the size tests, so they are asked of a list
            // only. The limit on desc counts bytes, and a Chinese character takes three in UTF-8.
            if (desc.empty() || desc.size() > kMaxTextBytes || !receivers.is_array() ||
                receivers.empty() || receivers.size() > kMaxListItems)
                return rpcReply("1", "a task needs desc and receivers");
            // A receiver from outside the circle would get a task that getTaskList and
            // getTaskDeatails refuse to show. The circle's creator passes, as isMember counts the
            // creator.
            for (const Json& mobile : receivers) {
                if (!mobile.is_string() || !isMember(*circle, mobile.get<std::string>()))
                    return rpcReply("1", "every receiver is a member of the circle");
            }
            if (!isMember(*circle, creator))
                return rpcReply("1", "the creator is a member of the circle");
            Json task = {
                {"TASK_ID", newTaskId(data)}, {"CIRCLE_ID", id},
                {"TASK_TYPE", "1"},           {"TASK_NAME", desc},
                {"TASK_DESC", desc},          {"LIMIT_TIME", textField(*body, "limit_time")},
                {"TASK_STATUS", "0"},         {"CREATE_PHONE", creator},
                {"RECEIVERS", receivers}};
            collection(data, "projectTasks").push_back(task);
            // Built from the local task, whose stored copy was pushed above. The state "9" marks a
            // new task.
            said.push_back({room, taskNotice(*circle, task, "9", nameOf(*accounts, creator),
                                             receiverNames(*accounts, task), desc)});
            Json ok = rpcReply("0", "成功");
            ok["task_id"] = task["TASK_ID"];
            return ok;
        }
        if (what == "stage") {
            const std::string stage = textField(*body, "stage");
            // Stages may be set in any order, also backwards. The range matters further down,
            // where the digit becomes an index into kStages.
            if (stage.size() != 1 || stage[0] < '1' || stage[0] > '7')
                return rpcReply("1", "stage is 1 to 7");
            // The stage's handlers (members) and its files (a name and the
            // address the office keeps it under).
            const Json phones = body->value("handler_phones", Json::array());
            const Json files = body->value("files", Json::array());
            if (!phones.is_array() || !files.is_array() || phones.size() > kMaxListItems ||
                files.size() > kMaxListItems)
                return rpcReply("1", "handler_phones and files are lists");
            // A handlers text in the request wins over names; the phones then still become the
            // record's RECEIVERS.
            std::string handlers = textField(*body, "handlers");
            for (const Json& mobile : phones) {
                if (!mobile.is_string() || !isMember(*circle, mobile.get<std::string>()))
                    return rpcReply("1", "every handler is a member of the circle");
                // Asks the request again and not the handlers variable: that one is filled after
                // the first name, and testing it would drop the names that follow. Two phones of A
                // and B give "A,B".
                if (textField(*body, "handlers").empty())
                    handlers += (handlers.empty() ? "" : ",") + nameOf(*accounts, mobile.get<std::string>());
            }
            std::string attaches = textField(*body, "attaches");
            Json attachRecords = Json::array();
            for (const Json& file : files) {
                const std::string fileName = textField(file, "name");
                const std::string address = textField(file, "address");
                // A name is 1 to 255 bytes without a slash, and an address needs its scheme in
                // lower case, as the comparison is exact.
                if (fileName.empty() || fileName.size() > 255 ||
                    fileName.find('/') != std::string::npos ||
                    !(address.starts_with("http://") || address.starts_with("https://")))
                    return rpcReply("1", "a file is {name, address} with a web address");
                attachRecords.push_back({{"attache_name", fileName}, {"attache_address", address}});
                // Built like the handlers above: the attaches text of the request wins, otherwise
                // the file names are joined with commas.
                if (textField(*body, "attaches").empty())
                    attaches += (attaches.empty() ? "" : ",") + fileName;
            }
            (*circle)["PRO_LIFECIRCLE"] = stage;
            // Stage "1" is index 0, 方案报价, and "7" is index 6, 奖励发放.
            const std::string name(kStages[static_cast<std::size_t>(stage[0] - '1')]);
            // Each stage said adds a record of type "2" with its finish time, so a stage set twice
            // is listed twice. The phones go into RECEIVERS, which makes getTaskDeatails show the
            // handlers as TASKSTAFF.
            Json task = {{"TASK_ID", newTaskId(data)},
                         {"CIRCLE_ID", id},
                         {"TASK_TYPE", "2"},
                         {"TASK_NAME", name},
                         {"TASK_DESC", name},
                         {"LIFECIRCLE", stage},
                         {"FINISH_TIME", now()},
                         {"ALLAUDITOR_NAME", handlers},
                         {"ALLATTACHES_NAME", attaches},
                         {"ATTACHES", attachRecords},
                         {"TASK_STATUS", "1"},
                         {"CREATE_PHONE", textField(*circle, "PROJECT_CREATE_PHONE")},
                         {"RECEIVERS", phones}};
            collection(data, "projectTasks").push_back(task);
            // Here groupid holds the circle's id; the room's own id is used just to address the
            // notice.
            said.push_back({room, flowBody("6", {{"groupid", id},
                                                 {"task_id", textField(task, "TASK_ID")},
                                                 {"circle_name", textField(*circle, "CIRCLE_NAME")},
                                                 {"task_status", stage},
                                                 {"finish_time", now()},
                                                 {"appendix_names", attaches},
                                                 {"deal_names", handlers},
                                                 {"optime", noticeTime(*circle)},
                                                 {"from_phone_no", ""},
                                                 {"message", "项目进入" + name + "阶段"}})});
            return rpcReply("0", "成功");
        }
        if (what == "state") {
            const std::string state = textField(*body, "state");
            // "3" opens the project for the creator's rating in applyClosureAndClosure, while "4"
            // ends it without one, and no COM_LEVEL is written.
            if (state != "3" && state != "4")
                return rpcReply("1", "state is 3 (closed) or 4 (finished)");
            (*circle)["PROJECT_STATUS"] = state;
            // A closed project has gone through its stages: none is current
            // any more, whichever stage was said last.
            (*circle)["PRO_LIFECIRCLE"] = "7";
            const std::string name = textField(*circle, "CIRCLE_NAME");
            // The notice's state is not the project's: status "3" is announced as "1" and status
            // "4" as "2", the same state the rating sends.
            said.push_back({room, state == "3"
                                      ? projectNotice(*circle, "1", name + "已结项，请评价")
                                      : projectNotice(*circle, "2", name + "项目结束")});
            return rpcReply("0", "成功");
        }
        return rpcReply("1", "unknown project control");
    });
    sayAll(context, said);
    return {200, reply};
}

// Adds one POST route for each control word. The handlers keep a reference to the context, which
// has to live as long as the server. The word is captured as a pointer, which stays valid after
// the loop because it points to a string literal.
void addProjectControlRoutes(httplib::Server& http, ServerContext& context) {
    for (const char* what : {"task", "stage", "state"}) {
        http.Post(std::string("/_control/project/") + what,
                  [&context, what](const httplib::Request& request, httplib::Response& response) {
                      const auto [code, reply] = projectControl(context, what, request.body);
                      response.status = code;
                      response.set_content(reply.dump(), "application/json");
                  });
    }
}

}  // namespace devserver
