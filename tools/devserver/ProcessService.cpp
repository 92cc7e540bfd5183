/*
 * Runs the short processes of the dev server: it serves the catalogue they are chosen from, takes
 * submissions, moves each process through its statuses and answers lists, details and trails. A
 * submission picks a handler, opens a room, stores a record in the business data and says a notice
 * in that room. Later steps from the submitter's app methods and from the operator's control route
 * meet in runStep, which checks who may act, asks processStatusAfterStep for the new status,
 * changes the record and then says the step in the room. The record is the shared state: its
 * status, current handler, past handlers and trail decide which steps are accepted and who may
 * read it.
 */
#include "tools/devserver/ProcessService.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/foundation/BoundedJson.h"
#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/LongTexts.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemText.h"

namespace devserver {

using foundation::Json;
using namespace business;

namespace {

constexpr std::string_view kSystemNick = "900";
// Key of the record collection in the business data. Submission appends to it and each lookup by
// sid goes through it, so records kept under another key would not be found.
constexpr const char* kProcesses = "shortProcesses";

// ----- The catalogue -----

Json process(const char* code, const char* name, const char* desc, int minutes) {
    // The limit goes out as text, not as a number: 4320 minutes, which is three days, becomes
    // "4320".
    return {{"sp_code", code}, {"sp_name", name}, {"sp_desc", desc}, {"timelimit", std::to_string(minutes)}};
}

// The parent code is written by hand and has to repeat the code of the category this one is nested
// in, or "-1" at the top. Childs defaults to an empty array, so a leaf still has the key:
// findProcess reads it through a const reference, where a missing key is not allowed.
Json category(const char* code, const char* name, const char* parent, const char* desc,
              Json sps, Json childs = Json::array()) {
    return {{"cat_code", code}, {"cat_name", name}, {"cat_parent_code", parent},
            {"cat_desc", desc}, {"sps", std::move(sps)}, {"childs", std::move(childs)}};
}

// Top-level categories with processes of their own, below them, three levels
// down, and none at all (the app lists those last).
Json seedCatalogue() {
    return Json::array({
        category("C30", "财务服务", "-1", "报销与付款", Json::array(),
                 Json::array({category("C31", "报销咨询", "C30", "报销政策咨询", Json::array())})),
        category("C10", "IT服务", "-1", "电脑、网络与账号", Json::array(),
                 Json::array({
                     category("C11", "终端与网络", "C10", "办公电脑和网络的故障",
                              Json::array({process("SP01", "电脑报修",
                                                   "电脑无法开机、运行缓慢或外设故障，由IT支持上门处理。", 4320),
                                           process("SP02", "网络故障", "有线或无线网络无法连接。", 1440)}),
                              Json::array({category("C111", "打印设备", "C11", "打印机与复印机",
                                                    Json::array({process("SP03", "打印机维修",
                                                                         "卡纸、缺粉或无法打印。", 2880)}))})),
                     category("C12", "账号权限", "C10", "系统账号与权限",
                              Json::array({process("SP04", "账号开通",
                                                   "新员工或新系统的账号开通与权限申请。", 1440)})),
                 })),
        category("C20", "行政服务", "-1", "会议、用品与场地",
                 Json::array({process("SP05", "会议室预订", "预订公司会议室，需写明时间与人数。", 1440),
                              process("SP06", "办公用品申领", "申领日常办公用品。", 4320)})),
        category("C40", "人事服务", "-1", "证明与档案", Json::array(),
                 Json::array({category(
                     "C41", "证明开具", "C40", "各类证明",
                     Json::array(),
                     Json::array({category("C411", "在职证明", "C41", "在职与收入证明",
                                           Json::array({process("SP07", "在职证明开具",
                                                                "开具在职证明，三个工作日内可领取。",
                                                                2880)}))}))})),
    });
}

// The catalogue with long names and descriptions, for --long-texts: each
// process name still equals the long name the handlers' profiles list.
void lengthenCatalogue(Json& categories) {
    // Works in place and goes down through childs, so nested categories are lengthened too. The
    // codes stay as they are, which lets the same sp_code find the same process in either
    // catalogue.
    for (Json& cat : categories) {
        cat["cat_name"] = longtexts::title(textField(cat, "cat_name"));
        cat["cat_desc"] = longtexts::title(textField(cat, "cat_desc"));
        for (Json& sp : cat["sps"]) {
            sp["sp_name"] = longtexts::title(textField(sp, "sp_name"));
            sp["sp_desc"] = longtexts::text(textField(sp, "sp_desc"));
        }
        lengthenCatalogue(cat["childs"]);
    }
}

// Both catalogues are built on the first call, whichever is asked for, and live until the program
// ends. That is why findProcess may hand out pointers into them and callers may hold on to those
// for a whole request.
const Json& catalogue(bool longTexts) {
    static const Json kCatalogue = seedCatalogue();
    static const Json kLongCatalogue = [] {
        Json out = seedCatalogue();
        lengthenCatalogue(out);
        return out;
    }();
    return longTexts ? kLongCatalogue : kCatalogue;
}

// Depth first, a category's own processes before its children. SP03 is found by passing C30 and
// C31, which hold none, then SP01 and SP02 of C11, then C111 at depth 2. Levels 0 to 8 are
// searched and anything deeper counts as not found. The first match wins, so a code must be unique
// in the whole tree.
const Json* findProcess(const Json& categories, const std::string& code, int depth = 0) {
    if (!categories.is_array() || depth > 8)
        return nullptr;
    for (const Json& cat : categories) {
        for (const Json& sp : cat["sps"]) {
            if (sp["sp_code"] == code)
                return &sp;
        }
        if (const Json* found = findProcess(cat["childs"], code, depth + 1))
            return found;
    }
    return nullptr;
}

// ----- People -----

struct Person {
    std::string mobile;
    std::string username;
    std::string name;
};

// Copies what the process code needs, so the result does not depend on the accounts snapshot
// staying alive. An account whose username fails isSafeNode counts as absent, since the
// submitter's username goes on to the room calls. An empty nickname gives way to the mobile
// number, so notices and trail steps have something to show.
std::optional<Person> personOf(const Accounts& accounts, std::string_view mobile) {
    const Account* account = accounts.findByMobile(mobile);
    if (!account || !isSafeNode(account->username))
        return std::nullopt;
    Person person{account->mobile, account->username, account->nickname};
    if (person.name.empty())
        person.name = person.mobile;
    return person;
}

// Who handles a process type: a person whose profile lists it under
// `shortFlow`, first one out of business mode (only there does the app offer
// the process list, so a handler in business mode could never reach the
// process), else the first expert; never the submitter.
std::optional<Person> handlerOf(const Accounts& accounts, const std::string& processName,
                                const std::string& submitter) {
    // A profile that is not an object, or a shortFlow that is not an array, lists nothing. The
    // object test has to come first because value() throws on any other kind of Json. The name
    // must match exactly.
    auto listsIt = [&](const Account& account) {
        if (account.mobile == submitter || !account.profile.is_object())
            return false;
        const Json flows = account.profile.value("shortFlow", Json::array());
        if (!flows.is_array())
            return false;
        return std::any_of(flows.begin(), flows.end(), [&](const Json& flow) {
            return flow.is_object() && textField(flow, "flowname") == processName;
        });
    };
    const Account* listed = nullptr;
    for (const Account& account : accounts.all()) {
        if (!listsIt(account))
            continue;
        // An account out of business mode ends the search at once, while others are merely
        // remembered, the earliest one kept. With A in business mode listed before B, who is not,
        // B gets the process although A comes first.
        if (textField(account.profile, "business_mode") == "N")
            return personOf(accounts, account.mobile);
        if (!listed)
            listed = &account;
    }
    if (listed)
        return personOf(accounts, listed->mobile);
    // Reached when nobody but perhaps the submitter lists the process. If no other expert exists
    // either, the result is empty and addSpInfo refuses the submission.
    for (const Account* expert : experts(accounts)) {
        if (expert->mobile != submitter)
            return personOf(accounts, expert->mobile);
    }
    return std::nullopt;
}

// ----- Who reads a process -----

// Its submitter, every handler it has had (its current one, and one who
// handed it on or gave it back) and whoever its room holds. Process ids
// follow one another, so being signed in is no reason to read one.
bool mayRead(ServerContext& context, const Json& p, const std::string& mobile) {
    // A process given back has an empty current_handler_id, so without this test a caller with no
    // number would match it below and be let in.
    if (mobile.empty())
        return false;
    if (textField(p, "owner") == mobile || textField(p, "current_handler_id") == mobile)
        return true;
    // This list outlives a return: the step clears the current handler but leaves the entry here,
    // which keeps the process readable for the one who gave it back. The number is wrapped in Json
    // so that it compares with the stored elements.
    const Json handlers = p.value("handlers", Json());
    if (handlers.is_array() && std::find(handlers.begin(), handlers.end(), Json(mobile)) != handlers.end())
        return true;
    return inItemRoom(context, textField(p, "im_group_id"), mobile);
}

// A read of someone else's process; the status screen and the trail show it
// as they show any failure.
constexpr const char* kNotYours = "无权查看该流程";

// ----- Statuses -----

bool isFinal(std::string_view status) {
    // Ending leads to "3" and withdrawing to "4". No step leaves either of them, and the list
    // query uses this test to split closed processes from open ones.
    return status == "3" || status == "4";
}

// ----- Records -----

Json listRow(const Json& p) {
    // Fields are picked by name, so what the record keeps for the server's own use, such as owner
    // and handlers, does not reach the phone through a list or a detail reply.
    Json row = Json::object();
    for (const char* key : {"sid", "sp_code", "sp_name", "serial_no", "im_group_id", "sp_status",
                            "current_handler_id", "current_handler_name", "create_time"})
        row[key] = textField(p, key);
    return row;
}

Json detailReply(const Json& p) {
    Json reply = listRow(p);
    for (const char* key : {"sp_content", "done_content", "need_done_date", "retreat_flag", "sp_desc"})
        reply[key] = textField(p, key);
    for (const char* key : {"camera_list", "voice_list", "scancode_list"}) {
        // The reply carries an array for each of these even when the record has no such field or
        // holds something else there.
        const Json list = p.value(key, Json());
        reply[key] = list.is_array() ? list : Json::array();
    }
    return ok(std::move(reply));
}

// An empty reason becomes a Json null, not an empty string. The codes are those of flowCodeOf,
// plus "0" for the creation, which is no step and is written by addSpInfo itself.
Json flowStep(const char* code, const std::string& pre, const std::string& cur,
              const std::string& reason, const char* preStatus) {
    return {{"FLOW_TIME", now()},
            {"OPR_TYPE", code},
            {"PRE_STATUS", preStatus},
            {"PRE_HANDLER_NAME", pre},
            {"CUR_HANDLER_NAME", cur},
            {"REASON", reason.empty() ? Json() : Json(reason)}};
}

// The system account's notice of a step, with the status it leads to.
std::string noticeBody(Json& p, const std::string& state, const Person& actor,
                       const char* operation, const std::string& message) {
    // The parts are joined with "|||", and the free texts (process name, person name, message) go
    // through bodyValue first. The current handler is read from the record, so a caller must
    // change the handler before building the body: after a return chiefexpert is empty. The record
    // is taken as non-const because nextNoticeTime works on it.
    return std::string(kNoticeExtension) + "|||type=1002|||subtype=1|||bizid=" +
           textField(p, "sid") + "|||dno=" + textField(p, "serial_no") +
           "|||dcname=" + bodyValue(textField(p, "sp_name")) + "|||state=" + state +
           "|||sid=" + actor.mobile + "|||sname=" + bodyValue(actor.name) +
           "|||stype=0|||operator=" + actor.mobile +
           "|||optime=" + std::to_string(nextNoticeTime(p, ServerContext::nowSeconds())) +
           "|||chiefexpert=" + textField(p, "current_handler_id") +
           "|||operatetype=" + operation + "|||message=" + bodyValue(message);
}

// ----- Steps -----

struct StepRequest {
    ProcessStep step;
    std::string sid;
    std::string actor;  // the submitter's phone_no, or the handler
    std::string text;   // reason or handling opinion
    // Read for an ending alone, where it is the whole request body and estimate_level and score
    // are taken from it. The control route passes a null here, as it has no name for that step.
    Json rating;
    // Chooses the check in runStep: true requires the actor to be the owner, false requires the
    // current handler, except for a handle step.
    bool bySubmitter = false;
};

// Status "0" is success and the one case in which spStatus is filled. Otherwise desc holds the
// text shown to the caller.
struct StepOutcome {
    std::string status = "1";
    std::string desc;
    std::string spStatus;
};

// These codes go into the notice as operatetype. The trail entries in runStep write the same
// digits as literals, so a change here has to be made there as well.
const char* flowCodeOf(ProcessStep step) {
    switch (step) {
        case ProcessStep::kHandle:
            return "1";
        case ProcessStep::kApplyDone:
            return "2";
        case ProcessStep::kEnd:
            return "3";
        case ProcessStep::kRetreat:
            return "4";
        case ProcessStep::kUrge:
            return "5";
        case ProcessStep::kReturn:
            return "6";
    }
    return "";
}

// The actor is looked up first, then the checks and the change run in one update call on the same
// record. Each refusal returns before a field of the process is changed. The callback hands back
// an array of status, text and, on success, the new process status.
StepOutcome runStep(ServerContext& context, const StepRequest& request) {
    const auto accounts = context.accounts.snapshot();
    const auto actor = personOf(*accounts, request.actor);
    if (!actor)
        return {"1", "操作人帐号不存在", ""};
    std::string room;
    std::string body;
    const Json result = context.business.update([&](Json& data) -> Json {
        Json* p = findById(collection(data, kProcesses), "sid", request.sid);
        if (!p)
            return Json::array({"1", "流程不存在"});
        const std::string status = textField(*p, "sp_status");
        const std::string owner = textField(*p, "owner");
        if (request.bySubmitter && owner != actor->mobile)
            return Json::array({"1", "只有提交人可以进行该操作"});
        // The status is judged before the handler is, so urging or finishing a closed process is
        // refused for its status, whoever asks.
        const auto next = processStatusAfterStep(request.step, status);
        if (!next)
            return Json::array({"1", "流程当前状态不能进行该操作"});
        const std::string handler = textField(*p, "current_handler_id");
        const std::string handlerName = textField(*p, "current_handler_name");
        // An urge is allowed in status "5", but a return has emptied the handler by then and there
        // is nobody to urge.
        if (request.step == ProcessStep::kUrge && handler.empty())
            return Json::array({"1", "当前尚未分配处理人不能催单"});
        // Handle is exempt because whoever takes a process over is not its handler yet.
        if (!request.bySubmitter && request.step != ProcessStep::kHandle && handler != actor->mobile)
            return Json::array({"1", "只有当前处理人可以进行该操作"});
        // Checked before anything is written, so a wrong level leaves the process open and the
        // submitter can rate it again.
        if (request.step == ProcessStep::kEnd) {
            const std::string level = textField(request.rating, "estimate_level");
            if (level != "1" && level != "2" && level != "3")
                return Json::array({"1", "评价等级不正确"});
        }

        // A step's PRE_STATUS is the status it leads to. "0" marks the
        // creation alone (the phone takes any "0" step for one), so an urge
        // while the process still waits leaves it empty.
        const std::string leadsTo = *next == "0" ? std::string() : *next;
        // Stays null when the assigned handler simply starts work, since the creation entry
        // already names that person. If H is assigned and H handles it, the status goes from "0"
        // to "1" with no trail entry; if X handles it instead, an entry from H to X is added.
        Json flow;
        std::string message;
        switch (request.step) {
            case ProcessStep::kHandle:
                // A new handler takes it over from the one before.
                if (handler != actor->mobile) {
                    // handlerName was read before the fields below are overwritten, so the entry
                    // shows the previous handler, or an empty name after a return.
                    flow = flowStep("1", handlerName, actor->name, "", leadsTo.c_str());
                    (*p)["current_handler_id"] = actor->mobile;
                    (*p)["current_handler_name"] = actor->name;
                    // A record without the list gets one here. Somebody who gives a process back
                    // and takes it on again is added twice, which the search in mayRead does not
                    // mind.
                    if (!(*p)["handlers"].is_array())
                        (*p)["handlers"] = Json::array();
                    (*p)["handlers"].push_back(actor->mobile);
                }
                message = actor->name + "正在处理您的流程";
                break;
            case ProcessStep::kApplyDone:
                (*p)["done_content"] = request.text;
                flow = flowStep("2", actor->name, "", request.text, leadsTo.c_str());
                message = actor->name + "已处理完毕，请确认结案";
                break;
            case ProcessStep::kReturn:
                (*p)["current_handler_id"] = "";
                (*p)["current_handler_name"] = "";
                // The submitter is named as the one the process goes to, since what is awaited now
                // is the withdrawal. The handler's name comes from the actor, as the record's own
                // field has just been emptied.
                flow = flowStep("6", actor->name, textField(*p, "owner_name"), request.text,
                                leadsTo.c_str());
                message = actor->name + "退回了流程，等待撤单";
                break;
            case ProcessStep::kUrge:
                flow = flowStep("5", actor->name, handlerName, "", leadsTo.c_str());
                message = actor->name + "催单，请尽快处理";
                break;
            case ProcessStep::kRetreat:
                (*p)["retreat_flag"] = "1";
                // Of the submitter's three steps this is the one whose text enters the trail; an
                // urge and an ending pass an empty reason.
                flow = flowStep("4", actor->name, "", request.text, leadsTo.c_str());
                message = "流程已撤单";
                break;
            case ProcessStep::kEnd:
                (*p)["rating"] = {{"estimate_level", textField(request.rating, "estimate_level")},
                                  {"score", textField(request.rating, "score")}};
                flow = flowStep("3", actor->name, handlerName, "", leadsTo.c_str());
                message = "流程已结案";
                break;
        }
        (*p)["sp_status"] = *next;
        // Without this test a handler starting on an assigned process would leave a null entry in
        // the trail.
        if (!flow.is_null())
            (*p)["flow"].push_back(std::move(flow));
        room = textField(*p, "im_group_id");
        // Built inside the update, after the handler and status are set, because the body reads
        // the handler from the record and nextNoticeTime needs the stored record, not a copy.
        body = noticeBody(*p, *next, *actor, flowCodeOf(request.step), message);
        return Json::array({"0", "成功", *next});
    });
    // Refusals carry two elements and success three, so a missing one reads as an empty string and
    // spStatus is empty after a refusal.
    const auto part = [&result](std::size_t i) {
        return i < result.size() && result[i].is_string() ? result[i].get<std::string>()
                                                          : std::string();
    };
    const StepOutcome outcome{part(0), part(1), part(2)};
    // A refused step says nothing in the room. After success the result of say is dropped, so the
    // step stands whether or not the notice went through.
    if (outcome.status != "0")
        return outcome;
    (void)context.rooms.say(room, std::string(kSystemNick), body);
    return outcome;
}

// Tests the shape, not the calendar: ten characters, hyphens at positions 4 and 7, digits
// elsewhere. "2030-1-05" fails on its length, while "2030-02-31" passes. The length test comes
// first, which keeps the indexing in range.
bool isDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

using Handler = std::function<Json(const RestCall&, Json& data)>;

}  // namespace

// Names just the handler's steps. Urging, withdrawing and ending belong to the submitter and come
// through the app methods, so the control route refuses their names like any unknown one.
std::optional<ProcessStep> processStepOfControlName(std::string_view name) {
    if (name == "handle")
        return ProcessStep::kHandle;
    if (name == "apply_done")
        return ProcessStep::kApplyDone;
    if (name == "return")
        return ProcessStep::kReturn;
    return std::nullopt;
}

// The usual path is "0" waiting, handle to "1", apply_done to "2", end to "3". Status "5" means
// given back, and "3" and "4" accept no step. An empty result means the step is not allowed; it
// changes nothing itself, so runStep can ask before writing.
std::optional<std::string> processStatusAfterStep(ProcessStep step, std::string_view status) {
    const std::string same(status);
    const bool open = status == "0" || status == "1" || status == "2" || status == "5";
    if (!open)
        return std::nullopt;
    switch (step) {
        case ProcessStep::kHandle:
            // Refused in "1" and "2", so another person can take a process over while it waits or
            // after it was given back, but not while somebody is working on it.
            return status == "0" || status == "5" ? std::optional<std::string>("1") : std::nullopt;
        case ProcessStep::kApplyDone:
            return status == "1" ? std::optional<std::string>("2") : std::nullopt;
        case ProcessStep::kReturn:
            return status == "5" ? std::nullopt : std::optional<std::string>("5");
        case ProcessStep::kUrge:
            // An urge keeps the status, and so a waiting process stays at "0". Closed ones were
            // turned away above.
            return same;
        case ProcessStep::kRetreat:
            return std::optional<std::string>("4");
        case ProcessStep::kEnd:
            // The submitter need not wait for the handler to report completion: "1", "2" and "5"
            // can all be ended, but not a process nobody has started on.
            return status == "0" ? std::nullopt : std::optional<std::string>("3");
    }
    return std::nullopt;
}

// The registered handlers hold references to the context and its config, so both must outlive the
// table. The small local helpers are captured by value, because they are gone once this function
// returns.
void addProcessMethods(RestTable& table, ServerContext& context) {
    // For methods that need the business data and nothing before or after it: the whole handler
    // runs inside one update call and its reply is what that call returns.
    auto stateful = [&table, &context](const char* method, Handler handler) {
        table.add("spservice", method, RestTable::Token::kRequired,
                  [&context, handler = std::move(handler)](const RestCall& call) {
                      return context.business.update(
                          [&](Json& data) { return handler(call, data); });
                  });
    };
    // For methods that need no business data or that call update themselves. addSpInfo and the
    // submitter's steps do the latter, and wrapping them with stateful would put one update inside
    // another.
    auto plain = [&table](const char* method, std::function<Json(const RestCall&)> handler) {
        table.add("spservice", method, RestTable::Token::kRequired, std::move(handler));
    };
    auto phoneOf = [](const RestCall& call) { return textField(call.body, "phone_no"); };

    // The catalogue is read at each call: --long-texts is the context's.
    const Config& config = context.config;
    plain("findAllCatAndSp",
          [&config](const RestCall&) { return ok({{"results", catalogue(config.longTexts)}}); });

    stateful("favOper", [phoneOf, &config](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"sp_id", "fav_oper"}))
            return missing(*name);
        // Kept as Json so it can be compared with the stored list elements; it converts to a
        // string for the catalogue lookup.
        const Json id = textField(call.body, "sp_id");
        if (!findProcess(catalogue(config.longTexts), id))
            return fail("1", "流程不存在");
        Json& favourites = object(data, "favourites")[phoneOf(call)];
        if (!favourites.is_array())
            favourites = Json::array();
        // The id is taken out first in either case, so it cannot appear twice. Adding SP01 to
        // SP01, SP02 gives SP02, SP01; a fav_oper other than "1" ends as a removal.
        favourites.erase(std::remove(favourites.begin(), favourites.end(), id), favourites.end());
        if (textField(call.body, "fav_oper") == "1")
            favourites.push_back(id);
        return ok();
    });

    plain("querySpConfig", [&config](const RestCall& call) {
        if (auto name = lacking(call.body, {"sp_id"}))
            return missing(*name);
        const Json* sp = findProcess(catalogue(config.longTexts), textField(call.body, "sp_id"));
        if (!sp)
            return fail("1", "流程不存在");
        return ok({{"sp_code", (*sp)["sp_code"]}, {"sp_desc", (*sp)["sp_desc"]}});
    });

    // Everything that can be refused from the request, the catalogue or the accounts is checked
    // before an id is taken or a room opened. Then come the id, the room, the full record and last
    // the notice.
    plain("addSpInfo", [&context, phoneOf, &config](const RestCall& call) {
        if (auto name = lacking(call.body, {"sp_id", "sp_note", "need_done_date"}))
            return missing(*name);
        const std::string note = textField(call.body, "sp_note");
        // The limit counts bytes, and a Chinese character takes three in UTF-8. A note that is too
        // long is answered like a missing one.
        if (note.size() > kMaxTextBytes)
            return missing("sp_note");
        const std::string doneDate = textField(call.body, "need_done_date");
        if (!isDay(doneDate))
            return missing("need_done_date");
        const Json* sp = findProcess(catalogue(config.longTexts), textField(call.body, "sp_id"));
        if (!sp)
            return fail("1", "流程不存在");
        const auto camera = attachmentList(call.body, "camera_list",
                                           {{"type", "TYPE"}, {"value", "VALUE"}},
                                           {"image", "video", "text"});
        const auto voices = attachmentList(call.body, "voice_list",
                                           {{"attachmentUrl", "ATTACHMENT_URL"},
                                            {"voice_index", "VOICE_INDEX"}},
                                           {});
        const auto scans = attachmentList(call.body, "scancode_list",
                                          {{"type", "TYPE"}, {"value", "VALUE"}}, {"image", "text"});
        if (!camera)
            return missing("camera_list");
        if (!voices)
            return missing("voice_list");
        if (!scans)
            return missing("scancode_list");
        const auto accounts = context.accounts.snapshot();
        const auto owner = personOf(*accounts, phoneOf(call));
        if (!owner)
            return fail("1", "提交人帐号不存在");
        const std::string spName = (*sp)["sp_name"];
        const auto handler = handlerOf(*accounts, spName, owner->mobile);
        if (!handler)
            return fail("1", "该流程暂无处理人");

        const std::int64_t created = ServerContext::nowSeconds();
        // The id is taken in an update of its own, because the room title needs the serial number
        // before the record can be stored. substr(1) drops the leading letter: a sid of "S12"
        // would give a serial ending in "12".
        Json process = context.business.update([&](Json& data) {
            const std::string sid = nextId(data, "shortProcess", "S");
            return Json{{"sid", sid}, {"serial_no", "SP" + chinaCompactTime(created) + sid.substr(1)}};
        });
        const std::string sid = process["sid"];
        const std::string serial = process["serial_no"];
        // The room comes first: a process whose room could not be made is
        // not accepted. It is the submitter's alone: the app lists, counts
        // and takes a process room only for the one who raised it, and the
        // handler works the process from the operator's side (the step
        // route), whose every step the system account says in the room.
        const std::string room =
            context.rooms.newCreatorRoomId(WorkItem::kShortProcess, owner->mobile);
        // Nothing has been stored under the new sid yet, so a failure here leaves no process
        // behind.
        if (auto opened = context.rooms.open(room, owner->username, owner->name + "[" + serial + "]");
            !opened)
            return fail("1", "流程群组创建失败: " + opened.message());
        // The submitter's app does not make the room itself: it joins when
        // the server says the room was made for it.
        context.rooms.announceCreated(room, context.rooms.userJid(owner->username));

        // Adds to the sid and serial number already there. The catalogue's name and description
        // are copied in, so later replies read the record alone. The assigned handler also starts
        // the handlers list, which keeps the process readable for that person after somebody else
        // takes it over.
        process.update({{"sp_code", (*sp)["sp_code"]},
                        {"sp_name", spName},
                        {"sp_desc", (*sp)["sp_desc"]},
                        {"im_group_id", room},
                        {"sp_status", "0"},
                        {"current_handler_id", handler->mobile},
                        {"current_handler_name", handler->name},
                        {"handlers", Json::array({handler->mobile})},
                        {"create_time", chinaDateTime(created)},
                        {"sp_content", note},
                        {"done_content", ""},
                        {"need_done_date", doneDate},
                        {"camera_list", *camera},
                        {"voice_list", *voices},
                        {"scancode_list", *scans},
                        {"retreat_flag", "0"},
                        {"owner", owner->mobile},
                        {"owner_username", owner->username},
                        {"owner_name", owner->name},
                        {"flow", Json::array({flowStep("0", owner->name, handler->name, "", "0")})}});
        // Built before the record is stored, so that whatever nextNoticeTime leaves in it is
        // stored too.
        const std::string body = noticeBody(process, "0", *owner, "0",
                                            "您的流程已提交成功，等待" + handler->name + "处理");
        // Stored before the notice is said, so a phone that asks about the process on hearing the
        // notice finds it.
        context.business.update([&](Json& data) {
            collection(data, kProcesses).push_back(process);
            return Json();
        });
        (void)context.rooms.say(room, std::string(kSystemNick), body);
        return ok({{"sid", sid}, {"im_group_id", room}, {"serial_no", serial}});
    });

    stateful("queryMySpInfoList", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"page_no", "sp_tag"}))
            return missing(*name);
        // "1" asks for the closed processes; any other tag gives the open ones.
        const bool closed = textField(call.body, "sp_tag") == "1";
        const std::string me = phoneOf(call);
        Json rows = Json::array();
        // New processes are appended, so walking backwards puts the newest first. Paging comes
        // after the filter, so pages count matching rows only.
        const Json& processes = collection(data, kProcesses);
        // The caller's own processes only: the phone titles every row with
        // its user's own name, so a process it merely handles has no place
        // here (its handler works it through the step route).
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
            const bool mine = textField(*it, "owner") == me;
            if (mine && isFinal(textField(*it, "sp_status")) == closed)
                rows.push_back(listRow(*it));
        }
        const int pageNo = number(call.body, "page_no", 1);
        const int size = number(call.body, "page_size", 15);
        return ok({{"sp_info_list", page(rows, pageNo, size)},
                   {"is_last_page", isLastPage(rows, pageNo, size) ? "1" : "0"}});
    });

    stateful("querySpInfo", [&context, phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"sid"}))
            return missing(*name);
        const Json* p = findById(collection(data, kProcesses), "sid", textField(call.body, "sid"));
        if (!p)
            return fail("1", "流程不存在");
        // Comes after the lookup because the answer depends on the record's owner, handlers and
        // room.
        if (!mayRead(context, *p, phoneOf(call)))
            return fail("1", kNotYours);
        return detailReply(*p);
    });

    stateful("queryShortFlowTrack", [&context, phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"sid"}))
            return missing(*name);
        const Json* p = findById(collection(data, kProcesses), "sid", textField(call.body, "sid"));
        if (!p)
            return fail("1", "流程不存在");
        if (!mayRead(context, *p, phoneOf(call)))
            return fail("1", kNotYours);
        // Newest first: the phone marks the first step as the current one.
        Json steps = p->value("flow", Json::array());
        if (!steps.is_array())
            steps = Json::array();
        // Works on a copy. The stored trail stays oldest first, as runStep appends to it.
        std::reverse(steps.begin(), steps.end());
        return ok({{"FLOWLOCUS", steps}});
    });

    // The submitter's steps. A withdrawal may come without a reason.
    auto submitterStep = [&context, phoneOf](ProcessStep step) {
        // Builds one handler per step, with the step copied in since the factory's parameter is
        // gone by the time a call arrives. The three methods differ in the step they pass and in
        // the rating an ending must bring.
        return [&context, phoneOf, step](const RestCall& call) {
            if (auto name = lacking(call.body, {"sid"}))
                return missing(*name);
            if (step == ProcessStep::kEnd) {
                if (auto name = lacking(call.body, {"estimate_level"}))
                    return missing(*name);
            }
            const std::string reason = textField(call.body, "retreat_content");
            if (reason.size() > kMaxTextBytes)
                return missing("retreat_content");
            // The caller's phone number is the actor and the last field is true, so runStep
            // accepts the step from the owner alone.
            const StepOutcome outcome = runStep(
                context, {step, textField(call.body, "sid"), phoneOf(call), reason, call.body, true});
            if (outcome.status != "0")
                return fail(outcome.status, outcome.desc);
            return ok({{"sp_status", outcome.spStatus}});
        };
    };
    plain("retreatSpInfo", submitterStep(ProcessStep::kRetreat));
    plain("endSpInfo", submitterStep(ProcessStep::kEnd));
    plain("urgeSpInfo", submitterStep(ProcessStep::kUrge));
}

// Returns the HTTP code and the reply. 400 is kept for a body that cannot be parsed as an object.
std::pair<int, Json> processControlStep(ServerContext& context, std::string_view requestBody) {
    const auto body = foundation::parseBoundedJsonObject(requestBody, context.jsonLimits());
    if (!body)
        return {400, rpcReply("1", "the body is not a JSON object")};
    const auto step = processStepOfControlName(textField(*body, "step"));
    // Refusals answer 200 with status "1", as the operator's servers do.
    if (!step)
        return {200, rpcReply("1", "step is handle, apply_done or return")};
    const std::string text = textField(*body, "text");
    if (text.size() > kMaxTextBytes)
        return {200, rpcReply("1", "the text is too long")};
    const std::string sid = textField(*body, "sid");
    // Found in three places in turn: the request, the process's current handler, then the handler
    // chosen for its type. An unknown sid gives empty values here and is left for runStep to
    // refuse.
    std::string handler = textField(*body, "handler");
    if (handler.empty()) {
        // The process's own handler by default.
        const Json current = context.business.update([&](Json& data) -> Json {
            const Json* p = findById(collection(data, kProcesses), "sid", sid);
            return p ? Json(textField(*p, "current_handler_id")) : Json("");
        });
        handler = current.get<std::string>();
    }
    // With the handler gone the process is normally in status "5", where handle is the one step of
    // this route that is accepted, so the person chosen here can take it on but not finish it or
    // give it back again.
    if (handler.empty()) {
        // Given back: the type's handler takes it on again.
        const Json record = context.business.update([&](Json& data) -> Json {
            const Json* p = findById(collection(data, kProcesses), "sid", sid);
            return p ? *p : Json::object();
        });
        const auto accounts = context.accounts.snapshot();
        if (const auto person =
                handlerOf(*accounts, textField(record, "sp_name"), textField(record, "owner")))
            handler = person->mobile;
    }
    const StepOutcome outcome = runStep(context, {*step, sid, handler, text, Json(), false});
    if (outcome.status != "0")
        return {200, rpcReply(outcome.status, outcome.desc)};
    return {200, Json{{"status", "0"}, {"sp_status", outcome.spStatus}}};
}

// Just carries the body in and the code and reply out; processControlStep itself needs no HTTP
// server. The route keeps a reference to the context, which must outlive the server.
void addProcessControlRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/_control/process/step", [&context](const httplib::Request& request,
                                                   httplib::Response& response) {
        const auto [code, reply] = processControlStep(context, request.body);
        response.status = code;
        response.set_content(reply.dump(), "application/json");
    });
}

}  // namespace devserver
