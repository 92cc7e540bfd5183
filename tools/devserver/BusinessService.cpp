/*
 * Keeps business opportunities for the development server, moves them through their statuses, and
 * hands business orders to their readers. Calls come in through the RestTable or a /_control
 * route, and the shared data is read and changed inside context.business.update. raise makes two
 * chat rooms before it stores a record; runStep serves both the rating call and the control route,
 * and posts its notices after its update. businessStateAfterStep holds the status moves except the
 * last, which endBusinessItem makes within its caller's update. The seeding and raising mutexes
 * cover work that spans several updates.
 */
#include "tools/devserver/BusinessService.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <variant>
#include <vector>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Uuid.h"
#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/InviteService.h"
#include "tools/devserver/LongTexts.h"
#include "tools/devserver/ProjectService.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemText.h"

namespace devserver {

using foundation::Json;
using namespace business;

namespace {

// The nickname notices are said under in the rooms. businessOrderDispatch writes the same 900 into
// its sender address.
constexpr std::string_view kSystemNick = "900";
constexpr const char* kBusinesses = "businesses";
// Orders sit in the same store as the opportunities but go by a READERS list, not by raiser and
// handler as in mayRead.
constexpr const char* kOrders = "businessOrders";
// The second service's form promises "1000字以内": characters, not bytes.
constexpr std::size_t kMaxDescChars = 1000;

// The trace's operation codes, as the flow track reads them.
namespace opr {
constexpr const char* kCircleMade = "2";
constexpr const char* kCircleClose = "3";
// Written by endBusinessItem when a circle's item is rated, whereas kRated marks the rating of an
// opportunity that stayed at the desk.
constexpr const char* kItemRated = "4";
constexpr const char* kTransfer = "9";
constexpr const char* kToCircle = "10";
constexpr const char* kApplyFinish = "11";
// These codes are not statuses: a desk rating leaves 12 in the trace while BUSINESS_STATUS goes to
// 18.
constexpr const char* kRated = "12";
constexpr const char* kRaised = "7";
constexpr const char* kAutoAssigned = "8";
}  // namespace opr

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. 商机 is six
// bytes, four of them continuation bytes, so the result is 2. Malformed text is counted the same
// way and not rejected.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// ----- People -----

struct Person {
    std::string mobile;
    std::string username;
    // Falls back to the mobile number when the account has no nickname, so that notices and trace
    // steps have something to show.
    std::string name;
    // Both departments stay empty when the account has no profile object.
    std::string dept;
    std::string parentDept;
};

// The result holds copies, so it may outlive the accounts snapshot. A username that fails
// isSafeNode counts as no account at all, because the username goes on into room ids and JIDs.
std::optional<Person> personOf(const Accounts& accounts, std::string_view mobile) {
    const Account* account = accounts.findByMobile(mobile);
    if (!account || !isSafeNode(account->username))
        return std::nullopt;
    Person person{account->mobile, account->username, account->nickname, "", ""};
    if (person.name.empty())
        person.name = person.mobile;
    if (account->profile.is_object()) {
        person.dept = textField(account->profile, "department");
        person.parentDept = textField(account->profile, "parentDept");
    }
    return person;
}

// The business administrator an opportunity goes to: the first expert who
// is not the raiser.
std::optional<Person> administratorFor(const Accounts& accounts, std::string_view raiser) {
    // Skipping the raiser keeps an expert from handling their own opportunity. With no other
    // expert the result is empty and raise refuses.
    for (const Account* expert : experts(accounts)) {
        if (expert->mobile != raiser)
            return personOf(accounts, expert->mobile);
    }
    return std::nullopt;
}

// ----- Records -----

Json traceStep(const char* code, const std::string& who, const std::string& to,
               const std::string& reason = "", const std::string& circle = "") {
    Json step = {{"OPERATOR", who}, {"OPR_TYPE", code}, {"OPR_TIME", now()}};
    // TO_NAME, REASON and PROJECT_CIRCLE are left out when empty, so their presence tells that the
    // step had one.
    if (!to.empty())
        step["TO_NAME"] = to;
    if (!reason.empty())
        step["REASON"] = reason;
    if (!circle.empty())
        step["PROJECT_CIRCLE"] = circle;
    return step;
}

// The raiser and the current handler may read. A transfer rewrites HANDLER_PHONE, so the former
// administrator loses access with it unless they are also the raiser.
bool mayRead(const Json& b, std::string_view mobile) {
    return textField(b, "CREATE_PHONE") == mobile || textField(b, "HANDLER_PHONE") == mobile;
}

// SJ_TYPE tells which detail method will accept the id: hdbusinessdetails takes 1 and
// qryNBBusinessDetail takes 0.
Json listRow(const Json& b) {
    Json row = Json::object();
    for (const char* key : {"BUSINESS_ID", "NAME_CODE", "BUSINESS_NAME", "BUSINESS_CREATE_TIME",
                            "CREATE_PHONE", "BUSINESS_STATUS", "GROUP_ID", "PROJECT_GROUP_ID",
                            "SJ_TYPE"})
        row[key] = textField(b, key);
    return row;
}

// The members the phone reads as they stand; the rest are kept to ourselves.
const std::vector<const char*>& firstServiceKeys() {
    // A new member of the record reaches the first service's detail only when it is listed here.
    // TRACE and REQUEST_ID, for example, are not.
    static const std::vector<const char*> kKeys = {
        "BUSINESS_ID", "CREATE_DEPT", "CUSTOMER_NAME", "BUSINESS_NAME", "BUSINESS_DESC",
        "VIP_CARD_NUMBER", "EXPECT_CONTRACT_VALIDITY", "CUSTOMER_ADDRESS", "CUSTOMER_CONTACT",
        "CUSTOMER_PHONE", "SALESMAN_CODE", "CREATE_PHONE", "CUSTOMER_MANAGER",
        "CUSTOMER_INDUSTRY_TYPES", "CUSTOMER_EMPLOYEES", "COMPETITIVE_INFO",
        "EXPECTED_START_TIME", "CUSTOMER_BUDGET", "IS_BID", "EXPECT_BUSINESS_NUM",
        "PRO_INVESTMENT", "COVERAGE_AREA", "CONTACT_TYPE", "CONTACT_PHONE", "PRO_BUSINESS_TYPES",
        "HOW_IMPORTANT", "IS_SUPPORT", "BUSINESS_TYPES", "BUSINESS_ACTION", "NEED_SUP_DEPT",
        "REMARK", "BUSINESS_STATUS", "PROJECT_ID", "PROJECT_CIRCLE_NAME"};
    return kKeys;
}

Json firstServiceDetail(const Json& b) {
    Json reply = Json::object();
    for (const char* key : firstServiceKeys()) {
        // newBusiness fills eight form members, so ones such as SALESMAN_CODE exist on the seeded
        // records only and are otherwise left out of the reply.
        if (b.contains(key))
            reply[key] = textField(b, key);
    }
    // NAME_CODE is not in the key list; it goes out under these two names instead. The raiser's
    // number goes out twice, here and as CREATE_PHONE.
    reply["BUSINESS_TITILE"] = textField(b, "NAME_CODE");
    reply["BUSINESS_NO"] = textField(b, "NAME_CODE");
    reply["BUSINESS_CREATE_PHONE"] = textField(b, "CREATE_PHONE");
    return okUpper(std::move(reply));
}

// Renames stored members for the second service's form: BUSINESS_DESC becomes SJ_BAOLIAO_INFO, and
// NAME_CODE goes out under three names.
Json secondServiceDetail(const Json& b) {
    Json reply = {{"BUSINESS_ID", textField(b, "BUSINESS_ID")},
                  {"BUSINESS_CODE2", textField(b, "NAME_CODE")},
                  {"BUSINESS_TITILE", textField(b, "NAME_CODE")},
                  {"SHEET_ID", textField(b, "NAME_CODE")},
                  {"CREATE_DEPT", textField(b, "CREATE_DEPT")},
                  {"CUSTOMER_NAME", textField(b, "CUSTOMER_NAME")},
                  {"BUSINESS_NAME", textField(b, "BUSINESS_NAME")},
                  {"SJ_BAOLIAO_INFO", textField(b, "BUSINESS_DESC")},
                  {"VIP_CODE", textField(b, "VIP_CARD_NUMBER")},
                  {"EXPECT_CONTRACT_VAL", textField(b, "EXPECT_CONTRACT_VALIDITY")},
                  {"CUSTOMER_ADDRESS", textField(b, "CUSTOMER_ADDRESS")},
                  {"CUSTOMER_CONTACT", textField(b, "CUSTOMER_CONTACT")},
                  {"CUSTOMER_PHONE", textField(b, "CUSTOMER_PHONE")},
                  {"SJ_STATE2", textField(b, "BUSINESS_STATUS")},
                  {"PROJECT_ID", textField(b, "PROJECT_ID")},
                  {"CREATE_PHONE", textField(b, "CREATE_PHONE")},
                  {"PROJECT_CIRCLE_NAME", textField(b, "PROJECT_CIRCLE_NAME")},
                  {"VERSION_NO", b.value("VERSION_NO", "0")}};
    // The back office's fields, once the administrator has taken it on.
    for (const char* key : {"SHEET_DATE2", "SJ_INFO_PERSON", "SJ_INFO_TIME2", "SJ_INFO_PHONE",
                            "YS_TYPE", "YS_TYPE3", "YS_TYPE2", "SJ_EXPECT_PRICE", "SJ_ISPANHUO",
                            "SJ_BEIZHU", "SJ_STATE", "SJ_ISSTAFF", "SJ_ISREAL"}) {
        // runStep writes all of these together on kHandle. Before that the record has none of them
        // and VERSION_NO is still 0.
        if (b.contains(key))
            reply[key] = textField(b, key);
    }
    return okUpper(std::move(reply));
}

// The system account's business notice in the service desk.
std::string noticeBody(Json& b, const std::string& state, const Person& actor,
                       const std::string& message) {
    // The pairs are joined by |||, so names and the message go through bodyValue first; ids, phone
    // numbers and the state go in as they are. The state is a parameter because the notice's code
    // can differ from BUSINESS_STATUS, as with 7 for status 3. Names and handler are read from the
    // record, so a caller changes the record before it calls this.
    return std::string(kNoticeExtension) + "|||type=1006|||subtype=1" +
           "|||business_title=" + bodyValue(textField(b, "NAME_CODE")) +
           "|||business_id=" + textField(b, "BUSINESS_ID") +
           "|||business_no=" + bodyValue(textField(b, "NAME_CODE")) +
           "|||sj_name=" + bodyValue(textField(b, "BUSINESS_NAME")) + "|||state=" + state +
           "|||cr_phone=" + textField(b, "CREATE_PHONE") +
           "|||cr_name=" + bodyValue(textField(b, "CREATE_NAME")) +
           "|||groupid=" + textField(b, "PROJECT_ID") + "|||operator=" + actor.mobile +
           "|||optime=" + std::to_string(nextNoticeTime(b, ServerContext::nowSeconds())) +
           "|||current_handler=" + bodyValue(textField(b, "HANDLER_NAME")) +
           "|||message=" + bodyValue(message);
}

// ----- Raising -----

struct Raise {
    // Also picks the id prefix, HB for 1 and NB otherwise, and is stored as SJ_TYPE.
    std::string service;  // "1" first, "0" second
    Person raiser;
    // Copied into the record before the server's own members, which win where a name occurs in
    // both.
    Json fields;          // the form's members, upper-case
    // A new opportunity starts at 15. ensureSeeded passes 16 and 18 to start records further
    // along; the value is stored as given, without asking businessStateAfterStep.
    std::string state = "15";
};

// Makes both rooms, keeps the opportunity and says its first notice.
// Answers the record, or the refusal's text.
std::variant<Json, std::string> raise(ServerContext& context, Raise request) {
    // The order is: choose an administrator, reserve the numbers, make the desk and package rooms,
    // store the record with its circle, post the notice. Each refusal returns before the storing
    // update, so no record is kept without its rooms. Numbers already reserved are not given back.
    const auto accounts = context.accounts.snapshot();
    // Checked before a number is taken or a room is made.
    const auto admin = administratorFor(*accounts, request.raiser.mobile);
    if (!admin)
        return std::string("暂无商机管理员");
    const std::int64_t created = ServerContext::nowSeconds();
    // The numbers get an update of their own because the rooms need them before the record can be
    // stored: the desk room's title carries the serial and the package room's id is made from the
    // circle's.
    Json record = context.business.update([&](Json& data) {
        const std::string id = nextId(data, "business", request.service == "1" ? "HB" : "NB");
        const std::string circle = nextId(data, "businessCircle", "BC");
        // substr(2) drops the two-letter prefix, so an id of HB12 would end the serial in 12,
        // after SJ and the compact time.
        return Json{{"BUSINESS_ID", id},
                    {"PROJECT_ID", circle},
                    {"NAME_CODE", "SJ" + chinaCompactTime(created) + id.substr(2)}};
    });
    const std::string serial = record["NAME_CODE"];
    const std::string circle = record["PROJECT_ID"];
    const std::string circleName = textField(request.fields, "BUSINESS_NAME") + "项目包";

    // The rooms come first: an opportunity whose rooms could not be made is
    // not accepted.
    const std::string desk =
        context.rooms.newRoomId(WorkItem::kBusinessItem, request.raiser.username);
    if (auto opened = context.rooms.open(desk, request.raiser.username,
                                         request.raiser.name + "[" + serial + "]");
        !opened)
        return "服务台群组创建失败: " + opened.message();
    // The raiser's app does not make these rooms: it joins when the server
    // says they were made; the administrator joins by the invitation.
    const std::string raiserJid = context.rooms.userJid(request.raiser.username);
    const std::string adminJid = context.rooms.userJid(admin->username);
    context.rooms.announceCreated(desk, raiserJid);
    // The raiser's JID is the inviting side, so the administrator is invited in the raiser's name.
    if (auto invited = context.rooms.invite(desk, raiserJid, {adminJid}); !invited)
        return "服务台群组创建失败: " + invited.message();
    // The package room goes through the same order as the desk: open, announce to the raiser,
    // invite the administrator. The refusal text tells which of the two rooms failed.
    const std::string package = context.rooms.newProjectRoomId(circle);
    if (auto opened = context.rooms.open(package, request.raiser.username, circleName); !opened)
        return "项目包群组创建失败: " + opened.message();
    context.rooms.announceCreated(package, raiserJid);
    if (auto invited = context.rooms.invite(package, raiserJid, {adminJid}); !invited)
        return "项目包群组创建失败: " + invited.message();

    record.update(request.fields);
    // Later steps lean on these members: mayRead and runStep compare HANDLER_PHONE, runStep posts
    // to GROUP_ID, and PROJECT_ID from the first update leads to the circle.
    record.update({{"SJ_TYPE", request.service},
                   {"BUSINESS_STATUS", request.state},
                   {"BUSINESS_CREATE_TIME", chinaDateTime(created)},
                   {"CREATE_PHONE", request.raiser.mobile},
                   {"CREATE_NAME", request.raiser.name},
                   {"CREATE_DEPT", request.raiser.dept},
                   {"GROUP_ID", desk},
                   {"PROJECT_GROUP_ID", package},
                   {"PROJECT_CIRCLE_NAME", circleName},
                   {"HANDLER_PHONE", admin->mobile},
                   {"HANDLER_NAME", admin->name},
                   {"VERSION_NO", "0"},
                   {"TRACE", Json::array({traceStep(opr::kRaised, request.raiser.name, ""),
                                          traceStep(opr::kAutoAssigned, "系统", admin->name)})}});
    // Has to follow the updates above, since noticeBody reads the names, phone and handler from
    // the record.
    const std::string body = noticeBody(record, request.state, request.raiser,
                                        // Said to the raiser and the administrator alike.
                                        request.raiser.name + "的商机已提交成功，已转派至商机管理员" +
                                            admin->name);
    // The package is a circle of the project service too, so that its detail,
    // tasks and end-item rating have a server side; the seeded circles come
    // first (they are made only while there are no circles at all).
    if (auto refused = ensureProjectCircles(context))
        return "项目包创建失败: " + *refused;
    // The circle gets the record's PROJECT_ID as its id. runStep uses it to find the circle on a
    // close, and endBusinessItem uses it to find the opportunity from the circle.
    const Json packageCircle = businessPackageCircle(circle, circleName, textField(record, "BUSINESS_ID"),
                                                     serial, request.raiser.mobile, admin->mobile,
                                                     package);
    // Record and circle go in by one update so that they are kept together. The notice is said
    // only afterwards and its result is dropped: a failure there does not undo the opportunity.
    context.business.update([&](Json& data) {
        collection(data, kBusinesses).push_back(record);
        collection(data, "circles").push_back(packageCircle);
        return Json();
    });
    (void)context.rooms.say(desk, std::string(kSystemNick), body);
    return record;
}

// Raises that carry a request id, one at a time.
std::mutex raising;
// Counted in bytes. newBusiness answers a longer id as it does a missing field, before it takes
// the mutex.
constexpr std::size_t kMaxRequestIdBytes = 64;

// ----- Seeded records -----

// The first service's opportunities, raised by 13800000001 on the operator's
// own channels, and one business order directed to a circle. One maker at a
// time, so two first calls never make two sets of rooms.
std::mutex seeding;

// Only the name, customer and description vary. The rest gives a seeded record a full
// first-service form, with members newBusiness does not take, such as CUSTOMER_BUDGET.
Json firstServiceFields(const std::string& name, const std::string& customer,
                        const std::string& desc) {
    return {{"CUSTOMER_NAME", customer},
            {"BUSINESS_NAME", name},
            {"BUSINESS_DESC", desc},
            {"VIP_CARD_NUMBER", "VIP20260018"},
            {"EXPECT_CONTRACT_VALIDITY", "2027-06-30"},
            {"CUSTOMER_ADDRESS", "广州市天河区科韵路16号"},
            {"CUSTOMER_CONTACT", "陈经理"},
            {"CUSTOMER_PHONE", "02088886666"},
            {"SALESMAN_CODE", "XS0451"},
            {"CUSTOMER_MANAGER", "张伟"},
            {"CUSTOMER_INDUSTRY_TYPES", "4"},
            {"CUSTOMER_EMPLOYEES", "1200"},
            {"COMPETITIVE_INFO", "友商已提交初步方案，报价较高，客户倾向于我方的一体化服务。"},
            {"EXPECTED_START_TIME", "2027-01-10"},
            {"CUSTOMER_BUDGET", "80万元"},
            {"IS_BID", "1"},
            {"EXPECT_BUSINESS_NUM", "300"},
            {"PRO_INVESTMENT", "65万元"},
            {"COVERAGE_AREA", "2"},
            {"CONTACT_TYPE", "1"},
            {"CONTACT_PHONE", "13911112222"},
            {"PRO_BUSINESS_TYPES", "3"},
            {"HOW_IMPORTANT", "2"},
            {"IS_SUPPORT", "1"},
            {"BUSINESS_TYPES", "2"},
            {"BUSINESS_ACTION", "1"},
            {"NEED_SUP_DEPT", "政企客户部"},
            {"REMARK", "客户要求年底前完成方案评审"}};
}

// Copies a file from the seed folder into the file store and answers its download address. When
// the file is absent or cannot be stored the result is empty, and ensureSeeded leaves that
// attachment out instead of failing.
std::optional<std::string> seedFile(ServerContext& context, const char* name) {
    std::ifstream in(context.config.seedDir / "business" / name, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto id = context.files.newFileId(name);
    if (!id || !context.files.put(*id, bytes.str()))
        return std::nullopt;
    // Nothing is put between baseUrl and dfs, so baseUrl has to end in a slash.
    return context.baseUrl + "dfs/download/M00" + FileStore::downloadPathOf(*id);
}

// An empty result means the caller may go on; a text is a refusal. The seeding mutex is held
// through both raises, so raise and what it calls must not come back here: std::mutex is not
// recursive.
std::optional<std::string> ensureSeeded(ServerContext& context) {
    std::lock_guard lock(seeding);
    // The flag is kept in the store and not in a static, so it goes with the records it stands
    // for.
    const bool done = context.business
                          .update([](Json& data) {
                              return Json(data.contains("businessesSeeded"));
                          })
                          .get<bool>();
    if (done)
        return std::nullopt;
    const auto accounts = context.accounts.snapshot();
    const auto raiser = personOf(*accounts, "13800000001");
    // The flag stays unset on this path, so a later call looks for the account again.
    if (!raiser)
        return std::nullopt;  // a seed without the demo people has nothing to seed
    struct Seeded {
        const char* name;
        const char* customer;
        const char* desc;
        const char* state;
    };
    // One record starts at 16 and one at 18, so hdbusinesslist has an entry for both its open and
    // its closed list.
    for (const Seeded& s :
         {Seeded{"智慧园区专线扩容", "广州科韵智谷产业园",
                 "园区新入驻企业40家，需扩容互联网专线并建设园区WLAN覆盖。", "16"},
          Seeded{"连锁门店视频监控", "岭南连锁药房", "全市62家门店统一接入视频监控平台。", "18"}}) {
        const bool longTexts = context.config.longTexts;
        auto made = raise(context, {"1", *raiser,
                                    longTexts ? firstServiceFields(longtexts::title(s.name),
                                                                   longtexts::title(s.customer),
                                                                   longtexts::text(s.desc))
                                              : firstServiceFields(s.name, s.customer, s.desc),
                                    s.state});
        if (auto* refused = std::get_if<std::string>(&made))
            return *refused;
    }
    // A business order directed to a circle, with an attachment of each kind.
    Json attachments = Json::array({{{"ATTACHMENT_ID", "BA1"},
                                     {"ATTACHMENT_TYPE", "1"},
                                     {"ATTACHMENT_URL", "KV-ORDER-20261201-0001"}}});
    if (auto picture = seedFile(context, "order-site.jpg"))
        attachments.push_back(
            {{"ATTACHMENT_ID", "BA2"}, {"ATTACHMENT_TYPE", "2"}, {"ATTACHMENT_URL", *picture}});
    if (auto voice = seedFile(context, "order-voice.caf"))
        attachments.push_back(
            {{"ATTACHMENT_ID", "BA3"}, {"ATTACHMENT_TYPE", "3"}, {"ATTACHMENT_URL", *voice}});
    // Without this account the order is still made, with an empty name and phone.
    const auto owner = personOf(*accounts, "13800000002");
    const bool longTexts = context.config.longTexts;
    const std::string orderCircle = longTexts ? longtexts::title("智慧园区") : "智慧园区";
    const std::string orderText =
        "园区三号楼机房需新增两台汇聚交换机，请项目圈评估割接方案并报价。";
    // Flag and order are written in one update, after both raises went through. The order
    // collection is replaced as a whole. DISPATCHED is not set, so businessOrderListRows leaves
    // the order out until businessOrderDispatch has run for it.
    context.business.update([&](Json& data) {
        data["businessesSeeded"] = true;
        collection(data, kOrders) = Json::array(
            {{{"QUESTION_ID", "BO1"},
              {"NAME_BUSINESS_NO", "SJD20261201001"},
              {"CIRCLE_NAME", orderCircle},
              {"QUANZHU_NAME", owner ? owner->name : ""},
              {"QUANZHU_PHONE", owner ? owner->mobile : ""},
              {"BUS_DESC", longTexts ? longtexts::text(orderText) : orderText},
              {"CREATE_TIME", now()},
              {"ATTACHMENT", attachments},
              {"READERS", Json::array({"13800000001", "13800000002", "13800000004"})}}});
        return Json();
    });
    return std::nullopt;
}

// ----- Steps -----

struct StepOutcome {
    // 0 is success. The default makes an outcome that was never filled in a refusal.
    std::string status = "1";
    std::string desc;
    // The new BUSINESS_STATUS; empty on a refusal.
    std::string state;
};

// Null means the new status goes into the notice as it stands. A close sets status 3 but is
// announced as 7, so the choice needs the step as well as the status.
const char* noticeStateOf(BusinessStep step, const std::string& next) {
    // The phone reads a circle's close as "7" and the item's end as "8".
    if (step == BusinessStep::kCloseCircle)
        return "7";
    return next == "4" ? "8" : nullptr;
}

// Carries out one step. Accounts are looked up before the update, the record is checked and
// changed inside it, and messages go out after it. text is read for kTransfer only and level for
// kRate only.
StepOutcome runStep(ServerContext& context, BusinessStep step, const std::string& id,
                    const std::string& actorMobile, const std::string& text,
                    const std::string& level) {
    const auto accounts = context.accounts.snapshot();
    const auto actor = personOf(*accounts, actorMobile);
    if (!actor)
        return {"1", "操作人帐号不存在", ""};
    std::optional<Person> newHandler;
    if (step == BusinessStep::kTransfer) {
        // For a transfer, text is the new handler's number, a bar and the reason: 13800000002|休假
        // gives 13800000002 here and 休假 as the reason below. Only the first bar splits, so the
        // reason may hold more. Without a bar the whole text is the number and the reason is
        // empty.
        newHandler = personOf(*accounts, text.empty() ? "" : text.substr(0, text.find('|')));
        if (!newHandler)
            return {"1", "转派对象不存在", ""};
    }
    // Filled inside the update and used after it, so that no room is called while the store is
    // being changed.
    std::string room;
    std::string body;
    std::string packageRoom;
    std::string packageBody;
    // The update hands back Json, so the outcome travels as an array of status, text and, on
    // success, the new BUSINESS_STATUS.
    const Json result = context.business.update([&](Json& data) -> Json {
        Json* b = findById(collection(data, kBusinesses), "BUSINESS_ID", id);
        if (!b)
            return Json::array({"1", "商机不存在"});
        const std::string state = textField(*b, "BUSINESS_STATUS");
        // The status is tested before the role, so a step at the wrong time gets this refusal
        // whoever asks. The record is not touched until all the checks have passed.
        const auto next = businessStateAfterStep(step, state);
        if (!next)
            return Json::array({"1", "商机当前状态不能进行该操作"});
        // Rating is reserved to the raiser, and the desk steps to the current handler.
        // kCloseCircle is exempt from the handler check; its notice calls the actor the project
        // manager.
        if (step == BusinessStep::kRate) {
            if (textField(*b, "CREATE_PHONE") != actor->mobile)
                return Json::array({"1", "只有商机发起人可以评价"});
            // One digit from 1 to 5: 3 passes, while an empty text, 0, 6 and 05 are refused.
            if (level.size() != 1 || level[0] < '1' || level[0] > '5')
                return Json::array({"1", "评价等级不正确"});
        } else if (step != BusinessStep::kCloseCircle &&
                   textField(*b, "HANDLER_PHONE") != actor->mobile) {
            return Json::array({"1", "只有当前商机管理员可以进行该操作"});
        }
        // operator[] creates TRACE when the record has none, and a value of another type is
        // replaced, so that push_back below has an array to add to.
        Json& trace = (*b)["TRACE"];
        if (!trace.is_array())
            trace = Json::array();
        std::string message;
        switch (step) {
            case BusinessStep::kHandle:
                // The back office fills its part of the second service's sheet.
                if (textField(*b, "SJ_TYPE") == "0") {
                    // Writing these members is what makes secondServiceDetail show them. The dates
                    // keep the first ten characters of a time text. Handling adds no trace step
                    // for either service.
                    b->update({{"VERSION_NO", "1"},
                               {"SHEET_DATE2", now().substr(0, 10)},
                               {"SJ_INFO_PERSON", textField(*b, "CREATE_NAME")},
                               {"SJ_INFO_TIME2", textField(*b, "BUSINESS_CREATE_TIME").substr(0, 10)},
                               {"SJ_INFO_PHONE", textField(*b, "CREATE_PHONE")},
                               {"YS_TYPE", "3"},
                               {"YS_TYPE3", "1"},
                               {"YS_TYPE2", "3"},
                               {"SJ_EXPECT_PRICE", "待评估"},
                               {"SJ_ISPANHUO", "0"},
                               {"SJ_BEIZHU", ""},
                               {"SJ_STATE", "1"},
                               {"SJ_ISSTAFF", "0"},
                               {"SJ_ISREAL", "1"}});
                }
                message = "商机管理员" + actor->name + "正在处理您的商机";
                break;
            case BusinessStep::kApplyFinish:
                trace.push_back(traceStep(opr::kApplyFinish, actor->name, ""));
                message = "商机管理员" + actor->name + "申请办结，请评价";
                break;
            case BusinessStep::kRate:
                (*b)["COM_LEVEL"] = level;
                trace.push_back(traceStep(opr::kRated, actor->name, ""));
                message = "商机已办结";
                break;
            case BusinessStep::kToCircle:
                trace.push_back(traceStep(opr::kToCircle, actor->name, ""));
                // The hand-over and the making of the circle are two trace steps, and only the
                // second carries the circle's name. Nothing is created here: raise already stored
                // the circle and made its room.
                trace.push_back(traceStep(opr::kCircleMade, actor->name, "", "",
                                          textField(*b, "PROJECT_CIRCLE_NAME")));
                message = "商机已转入项目圈" + textField(*b, "PROJECT_CIRCLE_NAME");
                break;
            case BusinessStep::kCloseCircle:
                trace.push_back(traceStep(opr::kCircleClose, actor->name, ""));
                message = "项目经理" + actor->name + "申请结案，请评价";
                // The package room offers its end-item rating from now on.
                if (Json* circle = findById(collection(data, "circles"), "CIRCLE_ID",
                                            textField(*b, "PROJECT_ID"))) {
                    (*circle)["PROJECT_STATUS"] = "3";
                    // When no circle is found packageRoom stays empty: the step still goes
                    // through, and only the desk room hears of it.
                    packageRoom = textField(*circle, "GROUP_ID");
                    packageBody = projectCircleNotice(*circle, "1", message);
                }
                break;
            case BusinessStep::kTransfer: {
                const std::string reason =
                    text.find('|') == std::string::npos ? "" : text.substr(text.find('|') + 1);
                // The trace keeps both names and the reason. The handler is replaced before
                // noticeBody runs below, so current_handler in the notice is the new one.
                trace.push_back(traceStep(opr::kTransfer, actor->name, newHandler->name, reason));
                (*b)["HANDLER_PHONE"] = newHandler->mobile;
                (*b)["HANDLER_NAME"] = newHandler->name;
                message = actor->name + "将商机单转派给商机管理员" + newHandler->name;
                break;
            }
        }
        (*b)["BUSINESS_STATUS"] = *next;
        // Copied out as text because b points into the store and is not to be used once the update
        // has ended.
        room = textField(*b, "GROUP_ID");
        const char* noticeState = noticeStateOf(step, *next);
        body = noticeBody(*b, noticeState ? noticeState : *next, *actor, message);
        return Json::array({"0", "成功", *next});
    });
    // A refusal has two entries, so part(2) is empty then and the outcome carries no status.
    const auto part = [&result](std::size_t i) {
        return i < result.size() && result[i].is_string() ? result[i].get<std::string>()
                                                          : std::string();
    };
    const StepOutcome outcome{part(0), part(1), part(2)};
    if (outcome.status != "0")
        return outcome;
    // The invitation names who transferred it, not the room's owner.
    if (newHandler)
        (void)context.rooms.invite(room, context.rooms.userJid(actor->username),
                                   {context.rooms.userJid(newHandler->username)});
    (void)context.rooms.say(room, std::string(kSystemNick), body);
    // The results of these calls are dropped: the step is already stored, and a message that fails
    // does not turn it into a refusal.
    if (!packageRoom.empty())
        (void)context.rooms.say(packageRoom, std::string(kSystemNick), packageBody);
    return outcome;
}

using Handler = std::function<Json(const RestCall&, Json& data)>;

}  // namespace

// kRate has no control name, since a rating comes from the raiser through applyFinishOrFinsh. An
// unknown name gives an empty result.
std::optional<BusinessStep> businessStepOfControlName(std::string_view name) {
    if (name == "handle")
        return BusinessStep::kHandle;
    if (name == "apply_finish")
        return BusinessStep::kApplyFinish;
    if (name == "to_circle")
        return BusinessStep::kToCircle;
    if (name == "close_circle")
        return BusinessStep::kCloseCircle;
    if (name == "transfer")
        return BusinessStep::kTransfer;
    return std::nullopt;
}

// Empty means the step is not allowed in that status. handle moves 15 to 16. From 15 or 16,
// apply_finish leads to 17 and the rating on to 18, while to_circle leads to 2 and close_circle on
// to 3. The move from 3 to 4 is in endBusinessItem, so a change to the statuses has to look at
// both places.
std::optional<std::string> businessStateAfterStep(BusinessStep step, std::string_view state) {
    auto to = [](const char* next) { return std::optional<std::string>(next); };
    const bool atDesk = state == "15" || state == "16";
    switch (step) {
        case BusinessStep::kHandle:
            return state == "15" ? to("16") : std::nullopt;
        case BusinessStep::kApplyFinish:
            return atDesk ? to("17") : std::nullopt;
        case BusinessStep::kToCircle:
            return atDesk ? to("2") : std::nullopt;
        case BusinessStep::kCloseCircle:
            return state == "2" ? to("3") : std::nullopt;
        case BusinessStep::kTransfer:
            // A transfer changes the handler and leaves the status alone: 16 stays 16.
            return atDesk ? std::optional<std::string>(std::string(state)) : std::nullopt;
        case BusinessStep::kRate:
            return state == "17" ? to("18") : std::nullopt;
    }
    return std::nullopt;
}

// The two ends of the flow: 18 after a desk rating, 4 after a circle's item was rated. 17 and 3
// still wait for a rating and count as open.
bool isClosedBusinessState(std::string_view state) {
    return state == "18" || state == "4";
}

void addBusinessMethods(RestTable& table, ServerContext& context) {
    // Every business call makes the seeded records first.
    auto add = [&table, &context](const char* service, const char* method,
                                  std::function<Json(const RestCall&)> handler) {
        // The seeding runs at call time, not at registration, and a refusal there is answered in
        // place of the handler's reply. ensureSeeded has released its mutex before the handler
        // starts, so taking the raising mutex in a handler never nests the two.
        table.add(service, method, RestTable::Token::kRequired,
                  [&context, handler = std::move(handler)](const RestCall& call) {
                      if (auto refused = ensureSeeded(context))
                          return failUpper("1", *refused);
                      return handler(call);
                  });
    };
    // For handlers that need only the store: each runs wholly inside one update. Handlers that
    // reach raise or runStep use add instead, because those open updates of their own.
    auto stateful = [&add, &context](const char* service, const char* method, Handler handler) {
        add(service, method, [&context, handler = std::move(handler)](const RestCall& call) {
            return context.business.update([&](Json& data) { return handler(call, data); });
        });
    };
    // Handlers copy this lambda because they run after this function has returned. add and
    // stateful are captured by reference only in lambdas used during registration. context is
    // referenced throughout, so it has to outlive the table.
    auto phoneOf = [](const RestCall& call) { return textField(call.body, "phone_no"); };

    // Both services check their form alike; the service name only decides the type handed to
    // raise.
    auto newBusiness = [&context, phoneOf](const char* service) {
        return [&context, phoneOf, service](const RestCall& call) {
            if (auto name = lacking(call.body, {"customer_name", "business_name", "business_desc"}))
                return missingUpper(*name);
            // 1000 Chinese characters are about 3000 bytes and pass here, but the text must still
            // fit kMaxTextBytes below.
            if (characters(textField(call.body, "business_desc")) > kMaxDescChars)
                return failUpper("1", "商机描述不能超过1000字");
            const auto accounts = context.accounts.snapshot();
            const auto raiser = personOf(*accounts, phoneOf(call));
            if (!raiser)
                return failUpper("1", "发起人帐号不存在");
            Json fields = Json::object();
            // All eight members are written, and form names outside this table are dropped. An
            // overlong value gets the same reply as a missing one.
            for (const auto& [from, to] :
                 std::initializer_list<std::pair<const char*, const char*>>{
                     {"customer_name", "CUSTOMER_NAME"},
                     {"business_name", "BUSINESS_NAME"},
                     {"business_desc", "BUSINESS_DESC"},
                     {"vip_card_number", "VIP_CARD_NUMBER"},
                     {"expect_contract_validity", "EXPECT_CONTRACT_VALIDITY"},
                     {"customer_address", "CUSTOMER_ADDRESS"},
                     {"customer_contact", "CUSTOMER_CONTACT"},
                     {"customer_phone", "CUSTOMER_PHONE"}}) {
                const std::string value = textField(call.body, from);
                if (value.size() > kMaxTextBytes)
                    return missingUpper(from);
                fields[to] = value;
            }
            // Shared by a new raise and a repeated one, so a retry gets the same four members the
            // lost answer held.
            auto answer = [](const Json& record) {
                return okUpper({{"BUSINESS_ID", record["BUSINESS_ID"]},
                                {"NAME_CODE", record["NAME_CODE"]},
                                {"GROUP_ID", record["GROUP_ID"]},
                                {"PROJECT_GROUP_ID", record["PROJECT_GROUP_ID"]}});
            };
            // A submission sent again after its answer was lost carries the
            // same request id: the opportunity it made is answered, never a
            // second one. One raise at a time, so a retry that arrives while
            // the first is still making its rooms waits for it.
            const std::string requestId = textField(call.body, "request_id");
            if (requestId.size() > kMaxRequestIdBytes)
                return missingUpper("request_id");
            // Deferred because a request without an id takes no lock and may run beside others.
            // Once taken, the lock is held until the handler returns, on a refusal too. Requests
            // with an id wait for one another even when their ids differ.
            std::unique_lock<std::mutex> once(raising, std::defer_lock);
            if (!requestId.empty()) {
                once.lock();
                const Json earlier = context.business.update([&](Json& data) {
                    for (const Json& row : collection(data, kBusinesses)) {
                        // The raiser has to match as well, so equal ids from two people stay
                        // apart. Finding nothing gives a null Json, which is_object tells from a
                        // record.
                        if (textField(row, "REQUEST_ID") == requestId &&
                            textField(row, "CREATE_PHONE") == raiser->mobile)
                            return row;
                    }
                    return Json();
                });
                if (earlier.is_object())
                    return answer(earlier);
                // Kept with the record so that the lookup above finds it next time. A refused
                // raise stores nothing, so the same id then starts afresh.
                fields["REQUEST_ID"] = requestId;
            }
            auto made = raise(context, {std::string(service) == "NbBusinessService" ? "0" : "1",
                                        *raiser, std::move(fields)});
            if (auto* refused = std::get_if<std::string>(&made))
                return failUpper("1", *refused);
            return answer(std::get<Json>(made));
        };
    };
    add("NbBusinessService", "newBusiness", newBusiness("NbBusinessService"));
    add("HdBusinessService", "newBusiness", newBusiness("HdBusinessService"));

    stateful("HdBusinessService", "hdbusinesslist", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"status", "page_no"}))
            return missingUpper(*name);
        // 1 asks for the closed list; other values give the open one.
        const bool closed = textField(call.body, "status") == "1";
        Json rows = Json::array();
        const Json& all = collection(data, kBusinesses);
        // raise appends, so walking backwards gives the newest first. Rows are filtered before
        // paging, so records the caller may not read do not use up places on a page.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (mayRead(*it, phoneOf(call)) &&
                isClosedBusinessState(textField(*it, "BUSINESS_STATUS")) == closed)
                rows.push_back(listRow(*it));
        }
        return okUpper({{"CIRCLE_LIST", page(rows, number(call.body, "page_no", 1),
                                             number(call.body, "row_no", 9))}});
    });

    auto detail = [&stateful, phoneOf](const char* service, const char* method, const char* key,
                                       const char* type, Json (*shape)(const Json&)) {
        stateful(service, method, [phoneOf, key, type, shape](const RestCall& call, Json& data) {
            if (auto name = lacking(call.body, {key}))
                return missingUpper(*name);
            const Json* b =
                findById(collection(data, kBusinesses), "BUSINESS_ID", textField(call.body, key));
            // A record of the other service is answered as missing: an HB id sent to
            // qryNBBusinessDetail gets status 1, not the status 2 of a reader without access.
            if (!b || textField(*b, "SJ_TYPE") != type)
                return failUpper("1", "商机不存在");
            if (!mayRead(*b, phoneOf(call)))
                return failUpper("2", "无权查看该商机");
            return shape(*b);
        });
    };
    detail("HdBusinessService", "hdbusinessdetails", "business_id", "1", &firstServiceDetail);
    detail("NbBusinessService", "qryNBBusinessDetail", "project_no", "0", &secondServiceDetail);

    add("NbBusinessService", "getManageUtil", [&context, phoneOf](const RestCall& call) {
        if (auto name = lacking(call.body, {"opr_type"}))
            return missingUpper(*name);
        const auto accounts = context.accounts.snapshot();
        // An unknown number is not refused; the reply then has both department names empty.
        const auto person = personOf(*accounts, phoneOf(call));
        Json unit = {{"PARENTDEPMENTNAME", person ? person->parentDept : ""},
                     {"DEPMENTNAME", person ? person->dept : ""}};
        return okUpper({{"STAFFMANAGES", {{"RETURNVALUE", unit}}}});
    });

    // The rating calls' failures are read from a lower-case `desc`.
    add("HdBusinessService", "applyFinishOrFinsh", [&context, phoneOf](const RestCall& call) {
        auto refuse = [](const std::string& status, const std::string& desc) {
            Json reply = failUpper(status, desc);
            reply["desc"] = desc;
            return reply;
        };
        for (const char* name : {"business_id", "oper_type", "com_level"}) {
            if (textField(call.body, name).empty())
                return refuse("1", std::string("缺少参数") + name);
        }
        // Whatever the method's name suggests, only the rating is taken here, 18 being the status
        // kRate leads to. Applying to finish is a control step.
        if (textField(call.body, "oper_type") != "18")
            return refuse("1", "操作类型不正确");
        const StepOutcome outcome =
            runStep(context, BusinessStep::kRate, textField(call.body, "business_id"),
                    phoneOf(call), "", textField(call.body, "com_level"));
        if (outcome.status != "0")
            return refuse(outcome.status, outcome.desc);
        return okUpper({{"BUSINESS_STATUS", outcome.state}});
    });

    stateful("businessService", "qryBusinessTrack", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"business_id"}))
            return missingUpper(*name);
        const Json* b = findById(collection(data, kBusinesses), "BUSINESS_ID",
                                 textField(call.body, "business_id"));
        if (!b)
            return failUpper("1", "商机不存在");
        if (!mayRead(*b, phoneOf(call)))
            return failUpper("2", "无权查看该商机");
        // value returns a copy, so reversing it leaves the stored trace in the order the steps
        // were added.
        Json trace = b->value("TRACE", Json::array());
        std::reverse(trace.begin(), trace.end());  // the current step first
        return okUpper({{"TRACE_LIST", trace}});
    });

    stateful("businessService", "businessMessage", [phoneOf](const RestCall& call, Json& data) {
        if (auto name = lacking(call.body, {"question_id"}))
            return missingUpper(*name);
        const Json* order = findById(collection(data, kOrders), "QUESTION_ID",
                                     textField(call.body, "question_id"));
        if (!order)
            return failUpper("1", "商机单不存在");
        const Json readers = order->value("READERS", Json::array());
        if (std::find(readers.begin(), readers.end(), Json(phoneOf(call))) == readers.end())
            return failUpper("2", "无权查看该商机单");
        // Works on a copy, so erasing READERS hides the list from the phone while the stored order
        // keeps it.
        Json reply = *order;
        reply.erase("READERS");
        return okUpper(std::move(reply));
    });

    // These go straight to the table, so the add wrapper above does not seed on their behalf.
    addInviteMethods(table, context);
}

// Answers an HTTP code with a reply: 400 for a body that does not parse, 200 for everything after
// that, where a refusal is told by the status member.
std::pair<int, Json> businessControlStep(ServerContext& context, std::string_view requestBody) {
    const auto body = foundation::parseBoundedJsonObject(requestBody, context.jsonLimits());
    if (!body)
        return {400, rpcReply("1", "the body is not a JSON object")};
    if (auto refused = ensureSeeded(context))
        return {200, rpcReply("1", *refused)};
    const auto step = businessStepOfControlName(textField(*body, "step"));
    if (!step)
        return {200,
                rpcReply("1", "step is handle, apply_finish, to_circle, close_circle or transfer")};
    const std::string text = textField(*body, "text");
    if (text.size() > kMaxTextBytes)
        return {200, rpcReply("1", "the text is too long")};
    const std::string id = textField(*body, "business_id");
    std::string handler = textField(*body, "handler");
    if (handler.empty()) {
        // The opportunity's own administrator by default.
        handler = context.business
                      .update([&](Json& data) -> Json {
                          const Json* b = findById(collection(data, kBusinesses), "BUSINESS_ID", id);
                          return Json(b ? textField(*b, "HANDLER_PHONE") : "");
                      })
                      .get<std::string>();
    }
    // A transfer names the new administrator and the reason: "to|reason".
    const std::string detail =
        *step == BusinessStep::kTransfer ? textField(*body, "to") + "|" + text : text;
    // The level is empty because no control name leads to kRate.
    const StepOutcome outcome = runStep(context, *step, id, handler, detail, "");
    if (outcome.status != "0")
        return {200, rpcReply(outcome.status, outcome.desc)};
    return {200, Json{{"status", "0"}, {"business_status", outcome.state}}};
}

// Works on the data of an update its caller already has open, and sends nothing itself: the desk
// room and the notice body are returned for the caller to say. The level is stored as it comes in.
std::optional<std::pair<std::string, std::string>> endBusinessItem(ServerContext& context,
                                                                   Json& data,
                                                                   const std::string& circleId,
                                                                   const std::string& actorMobile,
                                                                   const std::string& level) {
    const auto accounts = context.accounts.snapshot();
    const auto actor = personOf(*accounts, actorMobile);
    Json* b = findById(collection(data, kBusinesses), "PROJECT_ID", circleId);
    // An empty result means the record was left as it was: the actor is unknown, the circle
    // belongs to no opportunity, or the opportunity is not at 3.
    if (!actor || !b || textField(*b, "BUSINESS_STATUS") != "3")
        return std::nullopt;
    (*b)["BUSINESS_STATUS"] = "4";
    (*b)["ITEM_COM_LEVEL"] = level;
    Json& trace = (*b)["TRACE"];
    if (!trace.is_array())
        trace = Json::array();
    trace.push_back(traceStep(opr::kItemRated, actor->name, ""));
    // The phone reads the item's end as "8".
    return std::pair{textField(*b, "GROUP_ID"), noticeBody(*b, "8", *actor, "商机事项已结束")};
}

Json readableBusinessOrder(ServerContext& context, const std::string& orderId,
                           const std::string& mobile) {
    // A set result is a refusal to seed, answered here with null like an order that cannot be
    // read.
    if (ensureSeeded(context))
        return nullptr;
    return context.business.update([&](Json& data) -> Json {
        const Json* order = findById(collection(data, kOrders), "QUESTION_ID", orderId);
        if (!order)
            return nullptr;
        const Json readers = order->value("READERS", Json::array());
        // An unknown order, an empty number and a number outside READERS all end in null, so the
        // caller cannot tell them apart.
        if (mobile.empty() || std::find(readers.begin(), readers.end(), Json(mobile)) == readers.end())
            return nullptr;
        Json copy = *order;
        copy.erase("READERS");
        return copy;
    });
}

Json businessOrderListRows(ServerContext& context, const std::string& mobile) {
    if (ensureSeeded(context))
        return Json::array();
    return context.business.update([&](Json& data) -> Json {
        Json rows = Json::array();
        for (const Json& order : collection(data, kOrders)) {
            const Json readers = order.value("READERS", Json::array());
            // An order is listed only once businessOrderDispatch has set DISPATCHED, and then only
            // for the numbers in its READERS.
            if (!order.value("DISPATCHED", false) ||
                std::find(readers.begin(), readers.end(), Json(mobile)) == readers.end())
                continue;
            // asker and handler both come from the order's QUANZHU person, and is_busi_order is 1
            // in each of these rows.
            rows.push_back({{"question_id", textField(order, "QUESTION_ID")},
                            {"serial_no", textField(order, "NAME_BUSINESS_NO")},
                            {"asker", textField(order, "QUANZHU_NAME")},
                            {"group_id", ""},
                            {"question_status", "1"},
                            {"handler", textField(order, "QUANZHU_NAME")},
                            {"handler_phone", textField(order, "QUANZHU_PHONE")},
                            {"question_time", textField(order, "CREATE_TIME")},
                            {"is_busi_order", "1"},
                            {"question_hasRcpj", "0"},
                            {"applyclose_expert", ""}});
        }
        return rows;
    });
}

// The handlers keep a reference to context, so it has to live as long as the server may call them.
void addBusinessControlRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/_control/business/step", [&context](const httplib::Request& request,
                                                    httplib::Response& response) {
        const auto [code, reply] = businessControlStep(context, request.body);
        response.status = code;
        response.set_content(reply.dump(), "application/json");
    });
    http.Post("/_control/business/order", [&context](const httplib::Request& request,
                                                     httplib::Response& response) {
        const auto [code, reply] = businessOrderDispatch(context, request.body);
        response.status = code;
        response.set_content(reply.dump(), "application/json");
    });
    addInviteControlRoutes(http, context);
    addBusinessWebRoutes(http, context);
}

std::pair<int, Json> businessOrderDispatch(ServerContext& context, std::string_view requestBody) {
    const auto body = foundation::parseBoundedJsonObject(requestBody, context.jsonLimits());
    if (!body)
        return {400, rpcReply("1", "the body is not a JSON object")};
    if (auto refused = ensureSeeded(context))
        return {200, rpcReply("1", *refused)};
    const std::string id = textField(*body, "order_id");
    // The flag is set before a message goes out, so the order is listed for its readers even if
    // the sends fail. Null means an unknown order, as distinct from an order with an empty READERS
    // list. A repeated call leaves the flag true and sends the notices again.
    const Json readers = context.business.update([&](Json& data) -> Json {
        Json* order = findById(collection(data, kOrders), "QUESTION_ID", id);
        if (!order)
            return nullptr;
        (*order)["DISPATCHED"] = true;
        return order->value("READERS", Json::array());
    });
    if (readers.is_null())
        return {200, rpcReply("1", "商机单不存在")};
    // Without a configured Prosody the order still counts as dispatched and the answer is success,
    // with no notice sent.
    if (!context.prosody.configured())
        return {200, rpcReply("0", "成功")};
    // The system account's order notice, which the phone turns into its
    // alert that opens the order's web page.
    const auto accounts = context.accounts.snapshot();
    const std::string& domain = context.config.xmppDomain;
    const std::string text =
        std::string(kNoticeExtension) + "|||type=1005|||subtype=2|||questionid=" + bodyValue(id);
    Json failed = Json::array();
    for (const Json& reader : readers) {
        // An entry that is not text or has no account is passed over and not reported as failed.
        const Account* account = reader.is_string() ? accounts->findByMobile(reader.get<std::string>()) : nullptr;
        if (!account)
            continue;
        // Each message has a UUID of its own. A failure is noted and the loop goes on, so one
        // failed send does not cost the other readers their notice.
        auto sent = context.prosody.send(OutgoingMessage{"900@" + domain, account->username + "@" + domain,
                                                         "chat", foundation::newUuidString(), text, ""});
        if (!sent)
            failed.push_back(account->mobile + ": " + sent.message());
    }
    // The status stays 0 when sends failed; notice then lists each number with its error, and is
    // absent when there was none.
    Json reply = rpcReply("0", "成功");
    if (!failed.empty())
        reply["notice"] = failed;
    return {200, reply};
}

}  // namespace devserver
