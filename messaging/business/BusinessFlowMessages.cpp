#include "messaging/business/BusinessFlowMessages.h"

#include <charconv>
#include <cstdio>

#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/xmpp/Jid.h"
#include "store/messages/IMDBAction.h"

namespace messaging::business {

using foundation::Json;

namespace {

const std::string kPlaceholder(kinds::kPlaceholder);
const std::string kBusinessNotice(kinds::kFromBusinessNotice);

std::string field(std::string_view body, std::string_view key) {
    return std::string(body::fieldOf(body, key));
}

// Replays hand bodies over without the live routing: only an extension body
// of the receiver's own type gets through.
bool isFlowOfType(std::string_view body, std::string_view type) {
    return body::formOf(body) == body::BodyForm::kExtension && body::fieldOf(body, "type=") == type;
}

template <class... Values>
bool isOneOf(std::string_view value, Values... values) {
    return ((value == values) || ...);
}

}  // namespace

struct BusinessFlowMessages::Incoming {
    std::string date;
    std::string device;
    std::string active;
    // "1" written by the user (on another terminal), else "2".
    std::string direction;
    std::string phoneJid;
    // The conversation: the room, or the peer of a chat.
    std::string key;
    std::string look = "0";
};

BusinessFlowMessages::BusinessFlowMessages(foundation::NotificationCenter* center)
    : center_(center ? center : &foundation::NotificationCenter::defaultCenter()) {}

// ---- Shared steps ----

BusinessFlowMessages::Incoming BusinessFlowMessages::begin(XMPPDelegate& engine,
                                                           const Stanza& message,
                                                           const std::string& mode,
                                                           const std::string& roomJid,
                                                           const std::string& phoneJid) {
    Incoming in;
    in.date = engine.parsingXmppStampElement(message);
    in.device = XMPPDelegateMethod::parsingXmppMachineType(message);
    in.active = XMPPDelegateMethod::parsingXmppIsActiveMessage(message);
    in.phoneJid = phoneJid;
    in.direction =
        std::string(engine.isFromMeMobile(phoneJid) ? kinds::kFromSelf : kinds::kFromPeer);
    const std::string to(xmpp::nodeOf(message.attr("to")));
    if (in.direction == kinds::kFromSelf && !to.empty())
        in.phoneJid = to;
    in.key = mode == kinds::kModeChat ? in.phoneJid : roomJid;
    return in;
}

void BusinessFlowMessages::countUnread(XMPPDelegate& engine, const Stanza& message, Incoming& in,
                                       const std::string& mode, const std::string& messageId,
                                       const std::string& badgeDirection) {
    in.look =
        XMPPDelegateReceive::checkMessageIsArrived(message)
            ? "0"
            : engine.setBadgeNumAndGetLookValue(in.key, in.date, messageId, badgeDirection, mode);
}

std::string BusinessFlowMessages::rowHeight(XMPPDelegate& engine, const Incoming& in,
                                            const std::string& mode, const std::string& style,
                                            const std::string& text, const std::string& messageId) {
    return engine.measuredRowHeight(text, messageId, style, in.device, mode);
}

bool BusinessFlowMessages::keepRow(XMPPDelegate& engine, IMDBAction& store, const Incoming& in,
                                   const std::string& mode, const std::string& roomJid,
                                   const std::string& messageId, const std::string& text,
                                   const std::string& style, const std::string& fromSide,
                                   const std::string& subtype, const std::string& height) {
    const std::uint64_t before = XMPPDelegate::storeFailuresOf(store);
    return engine.rowKept(
        store,
        store.receivedIMToDBandMode(mode, roomJid, in.phoneJid, messageId, text, kPlaceholder,
                                    in.date, style, fromSide, in.look, kPlaceholder, subtype,
                                    height, kPlaceholder, kPlaceholder),
        before);
}

void BusinessFlowMessages::alert(XMPPDelegate& engine, const Incoming& in, const std::string& mode,
                                 const std::string& text) {
    int look = 0;
    std::from_chars(in.look.data(), in.look.data() + in.look.size(), look);
    if (look <= 0)
        return;
    engine.newMessageAlertAction(engine.services().localizedString("查看"),
                                 engine.services().decodingUtfCharOf4Bytes(text), mode, in.key,
                                 in.active, in.date);
}

// ---- Short process ----

void BusinessFlowMessages::receiveTDExpand1002Message(
    const Stanza& message, const std::string& mode, const std::string& roomJid,
    const std::string& phoneJid, const std::string& messageId, const std::string& body) {
    auto engine = engine_.lock();
    if (!engine || !isFlowOfType(body, kinds::kShortProcessFlow))
        return;
    const std::string type(kinds::kShortProcessFlow);
    const std::string subtype = field(body, "subtype=");
    const std::string text = field(body, "message=");
    const std::string state = field(body, "state=");
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid);
    if (state == "3" || state == "4") {
        // The process is over: nothing of it stays unread.
        engine->clearTDBadgeNumAndUnLookValue(in.key, std::nullopt, mode);
        in.look = "0";
    } else {
        countUnread(*engine, message, in, mode, messageId,
                    mode == kinds::kModeRoom ? kBusinessNotice : in.direction);
    }
    const std::string height = rowHeight(*engine, in, mode, type, text, messageId);
    if (const auto store = engine->store()) {
        if (!keepRow(*engine, *store, in, mode, roomJid, messageId, text, type, kBusinessNotice,
                     subtype, height))
            return;  // refused, or left to the server
        store->saveTDExpand100xMessageAndMode(
            mode, roomJid, "", text, in.date, type, field(body, "bizid="), subtype,
            field(body, "dno="), field(body, "dcname="), state, field(body, "sid="),
            field(body, "sname="), field(body, "stype="), field(body, "operator="),
            field(body, "optime="), field(body, "chiefexpert="), field(body, "operatetype="), "",
            "", "");
    }
    alert(*engine, in, mode, text);
}

// ---- Expert group ----

void BusinessFlowMessages::receiveTDExpand1003Message(
    const Stanza& message, const std::string& mode, const std::string& roomJid,
    const std::string& phoneJid, const std::string& messageId, const std::string& body) {
    auto engine = engine_.lock();
    if (!engine || !isFlowOfType(body, kinds::kExpertGroupFlow))
        return;
    const std::string type(kinds::kExpertGroupFlow);
    const std::string subtype = field(body, "subtype=");
    const std::string text = field(body, "message=");
    const std::string state = field(body, "state=");
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid);
    if (state == "1") {
        engine->clearTDBadgeNumAndUnLookValue(in.key, std::nullopt, mode);
        in.look = "0";
    } else {
        countUnread(*engine, message, in, mode, messageId, in.direction);
    }
    const std::string height = rowHeight(*engine, in, mode, type, text, messageId);
    if (const auto store = engine->store()) {
        if (!keepRow(*engine, *store, in, mode, roomJid, messageId, text, type,
                     std::string(kinds::kFromExpertGroupNotice), subtype, height))
            return;  // refused, or left to the server
        if (subtype == "52") {
            store->saveTDExpand100xMessageAndMode(mode, roomJid, "", text, in.date, type,
                                                  field(body, "bizid="), subtype, "", "", state, "",
                                                  "", "", "", field(body, "optime="),
                                                  field(body, "chiefexpert="), "", "", "", "");
        }
    }
    alert(*engine, in, mode, text);
}

// ---- Project ----

void BusinessFlowMessages::receiveTDExpand1006Message(
    const Stanza& message, const std::string& mode, const std::string& roomJid,
    const std::string& phoneJid, const std::string& messageId, const std::string& body) {
    auto engine = engine_.lock();
    if (!engine || !isFlowOfType(body, kinds::kProjectFlow))
        return;
    const std::string type(kinds::kProjectFlow);
    const std::string subtype = field(body, "subtype=");
    // A task and a stage name their fields differently.
    const bool task = subtype == "6";
    auto pick = [&](std::string_view taskKey, std::string_view stageKey) {
        return field(body, task ? taskKey : stageKey);
    };
    const std::string state = pick("task_status=", "state=");
    // The project's end ("1", "2") is not hidden with the other steps: it
    // takes the input away in every member's open room. Nor is a stage:
    // its state is the stage reached, "1" to "7", and "合同" ("2") and
    // "实施" ("4") are stages like the others.
    const bool projectEnded = subtype == "1" && state == "2";
    const bool stageReached = task && state != "0";
    if (isOneOf(state, "0", "2", "4") && !projectEnded && !stageReached)
        return;
    const std::string text = field(body, "message=");
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid);
    // These states are drawn as a centred notice, and so are the server's
    // word that the project was closed or has ended: written by nobody in
    // the room, they have no card of their own.
    const bool projectClosing = subtype == "1" && state == "1";
    const bool notice =
        isOneOf(state, "8", "10", "11", "12", "13", "14") || projectClosing || projectEnded;
    const std::string fromSide = notice ? kBusinessNotice : in.direction;
    countUnread(*engine, message, in, mode, messageId, fromSide);

    const std::string circleId = pick("groupid=", "cid=");
    const std::string questionNo = pick("task_id=", "bizid=");
    const std::string circleName = pick("circle_name=", "cname=");
    const std::string doneOrCreated = pick("finish_time=", "task_cr_time=");
    const std::string names = pick("appendix_names=", "task_code=");
    const std::string handlers = pick("deal_names=", "processor=");
    const std::string optime = field(body, "optime=");
    const std::string fromPhone = field(body, "from_phone_no=");
    const std::string deadline = field(body, "deadline=");
    const std::string operatorField = field(body, "operator=");

    // The row keeps "optime" as sid and the finish or creation time as
    // optime; the item the other way round.
    const Json rowFields = {{"type", type},
                            {"subtype", subtype},
                            {"bizid", circleId},
                            {"qno", questionNo},
                            {"qcname", circleName},
                            {"state", state},
                            {"sid", optime},
                            {"sname", fromPhone},
                            {"stype", names},
                            {"operator", operatorField},
                            {"optime", doneOrCreated},
                            {"TDmessageBG", deadline},
                            {"TDscene", handlers},
                            {"TDloction", ""},
                            {"TDtest1", ""},
                            {"TDtest2", ""}};
    const std::string height =
        notice ? rowHeight(*engine, in, mode, type, text, messageId) : kPlaceholder;
    if (const auto store = engine->store()) {
        const std::uint64_t before = XMPPDelegate::storeFailuresOf(*store);
        if (!engine->rowKept(*store,
                             store->TDReceivedIMToDBandMode(
                                 mode, roomJid, in.phoneJid, messageId, text, "2", in.date, type,
                                 fromSide, in.look, kPlaceholder, kPlaceholder, height,
                                 kPlaceholder, kPlaceholder, rowFields),
                             before))
            return;  // refused, or left to the server
        store->saveTDExpand100xMessageAndMode(mode, roomJid, in.phoneJid, text, in.date, type,
                                              circleId, subtype, questionNo, circleName, state,
                                              doneOrCreated, fromPhone, names, operatorField,
                                              optime, deadline, handlers, "", "", "");
    }
    // Observers on the engine's queue close or refresh the item's screens.
    center_->post(kApplyForToEndItem, nullptr,
                  Json{{"circleId", circleId}, {"state", state}, {"sybtype", subtype}});
    alert(*engine, in, mode, text);
}

// ---- Business opportunity ----

void BusinessFlowMessages::receiveTDExpand1006andGroupDorva7Message(
    const Stanza& message, const std::string& mode, const std::string& roomJid,
    const std::string& phoneJid, const std::string& messageId, const std::string& body) {
    auto engine = engine_.lock();
    if (!engine || !isFlowOfType(body, kinds::kProjectFlow))
        return;
    const std::string type(kinds::kProjectFlow);
    const std::string subtype = field(body, "subtype=");
    const std::string text = field(body, "message=");
    Incoming in = begin(*engine, message, mode, roomJid, phoneJid);
    countUnread(*engine, message, in, mode, messageId, kBusinessNotice);
    const std::string height = rowHeight(*engine, in, mode, type, text, messageId);
    if (const auto store = engine->store()) {
        if (!keepRow(*engine, *store, in, mode, roomJid, messageId, text, type, kBusinessNotice,
                     subtype, height))
            return;  // refused, or left to the server
        store->saveTDExpand100xMessageAndMode(
            mode, roomJid, field(body, "business_title="), text, in.date, type,
            field(body, "business_id="), subtype, field(body, "business_no="),
            field(body, "sj_name="), field(body, "state="), field(body, "cr_phone="),
            field(body, "cr_name="), field(body, "groupid="), field(body, "operator="),
            field(body, "optime="), "", field(body, "current_handler="), "", "", "");
    }
    alert(*engine, in, mode, text);
}

}  // namespace messaging::business
