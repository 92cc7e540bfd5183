#include "messaging/rooms/RoomReception.h"

#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/rooms/RoomServices.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/xmpp/Jid.h"
#include "store/messages/IMDBAction.h"

namespace messaging::rooms {

using body::BodyForm;
using foundation::Json;

namespace {

const std::string kRoom(kinds::kModeRoom);
const std::string kGroupChat = "groupchat";
const std::string kPlaceholder(kinds::kPlaceholder);

}  // namespace

std::function<bool(const std::string&)> ownsRoomIn(const std::shared_ptr<IMDBAction>& store,
                                                   const std::string& ownMobile) {
    return [store, ownMobile](const std::string& room) {
        return store && store->getMyOwnerRoomJID(ownMobile, room).contains(room);
    };
}

std::string parsingMemberJID(std::string_view from) {
    const std::size_t slash = from.find('/');
    if (slash == std::string_view::npos)
        return {};
    const std::string_view nick = from.substr(slash + 1);
    return std::string(nick.substr(0, nick.find('_')));
}

std::string parsingRoomJID(std::string_view from) {
    const std::size_t slash = from.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(from.substr(0, slash));
}

RoomReception::RoomReception(std::shared_ptr<RoomServices> services,
                             const RoomOperations* operations)
    : services_(std::move(services)), operations_(operations) {}

std::optional<std::string> RoomReception::usersRoomOf(XMPPDelegate& engine, std::string_view from) {
    authority::UsersRooms rooms;
    rooms.entered = [this](const std::string& id) {
        return operations_ && operations_->hasEntered(id);
    };
    rooms.listed = [&engine](const std::string& id) {
        const auto store = engine.store();
        return store && store->isHaveRoomJidInTable3(id, engine.services().getUserMobile());
    };
    return authority::usersRoomOf(from, engine.conferenceHost(), rooms);
}

bool RoomReception::isRepeat(XMPPDelegate& engine, const std::string& messageId) {
    const auto store = engine.store();
    if (!store)
        return false;
    // The id is recorded just after the row is stored: a process killed in
    // between left the row alone, and the server's next delivery of the
    // message must still find it.
    if (services_->databaseVersion() == "10" && store->isHaveIDInTable5(messageId))
        return true;
    // A message the user deleted is not taken in again by a rejoin's history.
    return store->GetOneMessageInfoByID(messageId).mStyle.value_or("0") != "0" ||
           store->isDeletedMessageID(messageId);
}

void RoomReception::receiveGroupChatMessage(const Stanza& message) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const std::string_view from = message.attr("from");
    if (from.empty())
        return;
    auto& services = engine->services();
    const std::string member = parsingMemberJID(from);
    const std::string roomJid = parsingRoomJID(from);
    const std::string ownMobile = services.getUserMobile();
    const bool hasId = message.hasAttr("id") && !message.attr("id").empty();
    const std::string messageId = XMPPDelegateReceive::messageIdOf(message);
    if (!member.empty()) {
        foundation::DispatchQueue::main()->async([weak = engine_, member] {
            if (const auto e = weak.lock())
                e->services().optVeskoUserForMobile(member);
        });
    }

    // Anyone may make a room and name the user a member: what a room says
    // counts only in a room the user has, and a work item's step only from
    // the system account's nick, which the server keeps from members.
    const auto usersRoom = usersRoomOf(*engine, from);
    if (!usersRoom)
        return;
    const std::string& roomId = *usersRoom;
    const std::string body(message.childText("body"));
    if (!authority::mayTakeRoomMessage(member, body))
        return;

    auto receipt = [&] {
        if (roomJid.empty())
            return;
        if (engine->isActiveJIDByKey(roomId))
            engine->sendFeedbackWithType1Message(message, kGroupChat, messageId);
        else
            engine->sendFeedbackMessage(message, kGroupChat, messageId);
    };

    if (hasId && isRepeat(*engine, messageId)) {
        // The room's echo of the user's own message: delivered, at the server's time.
        if (authority::isOwnEcho(member, ownMobile)) {
            engine->changeImStatus(kinds::kStatusDelivered, messageId);
            engine->changeImDate(message, kRoom, roomId, messageId);
        }
        engine->deleteIDInWaitSendArray(messageId);
        receipt();
        return;
    }

    // The same rule as the room's history: a message the history would not
    // show is not shown live either.
    const auto store = engine->store();
    if (!authority::mayTakeNewRoomMessage(roomId, member, body, ownMobile,
                                          ownsRoomIn(store, ownMobile)))
        return;

    // An expert group that has ended takes no more words: its room is
    // closed on the server, and whatever still arrives from a member (the
    // room said it after the end notice) is not shown.
    const std::string groupState =
        store ? foundation::jsonMemberTextOr(
                    store->TDGetShortProDicInfoByJID(roomId, std::string(kinds::kExpertGroupFlow)),
                    "state")
              : std::string();
    if (!authority::mayTakeInExpertGroup(member, groupState))
        return;

    const BodyForm form = body::formOf(body);
    const std::string type(body::fieldOf(body, "type="));
    auto& extensions = engine->extensions();
    bool announce = true;
    const std::uint64_t failuresBefore = engine->storageFailures();
    const std::uint64_t setAsideBefore = engine->messagesSetAside();
    if (form == BodyForm::kExtension) {
        if (type == "1") {
            return;
        } else if (type == "2") {
            engine->receiveLocationMessage(message, kRoom, roomId, member, messageId, body);
        } else if (type == "3") {
            engine->receiveExpressionMessage(message, kRoom, roomId, member, messageId, body);
        } else if (type == "8") {
            engine->receiveFileMessage(message, kRoom, roomId, member, messageId, body);
        } else if (type == "28") {
            engine->receiveShakeMessage(message, kRoom, roomId, member, messageId, body);
        } else if (type == "1001") {
            extensions.receiveTDExpand1001Message(message, kRoom, roomId, member, messageId, body);
        } else if (type == "1002") {
            if (body::fieldOf(body, "operatetype=") == "7")
                return;
            extensions.receiveTDExpand1002Message(message, kRoom, roomId, member, messageId, body);
        } else if (type == "1003") {
            if (body::fieldOf(body, "operatetype=") == "4")
                return;
            extensions.receiveTDExpand1003Message(message, kRoom, roomId, member, messageId, body);
        } else if (type == "1006") {
            if (roomId.starts_with(services_->getBusinessItemRoomIDStr())) {
                extensions.receiveTDExpand1006andGroupDorva7Message(message, kRoom, roomId, member,
                                                                    messageId, body);
            } else {
                extensions.receiveTDExpand1006Message(message, kRoom, roomId, member, messageId,
                                                      body);
            }
        } else {
            // A kind rooms do not show: recorded, so a replay skips it too.
            announce = false;
        }
    } else if (form == BodyForm::kFile) {
        const std::string_view fileType = body::fieldOf(body, "filetype=");
        if (fileType == "pic") {
            engine->receivePicMessage(message, kRoom, roomId, member, messageId, body);
        } else if (fileType == "call") {
            engine->receiveCellMessage(message, kRoom, roomId, member, messageId, body);
        } else if (fileType == "video") {
            engine->receiveVideoMessage(message, kRoom, roomId, member, messageId, body);
        }
    } else {
        engine->receiveTextMessage(message, kRoom, roomId, member, messageId, body);
    }

    // Not written: neither answered nor recorded as seen, so the server's
    // next delivery is taken in.
    if (engine->storageFailures() != failuresBefore)
        return;
    // Set aside until what it belongs to is known: a later copy must not
    // be taken for a repeat, and nothing is answered for it. It is judged
    // again when the room next says something new (the question's notice).
    if (engine->messagesSetAside() != setAsideBefore) {
        std::lock_guard lock(setAsideMutex_);
        setAside_.emplace_back(roomId, message);
        if (setAside_.size() > kSetAsideLimit)
            setAside_.pop_front();
        return;
    }
    // An id that cannot be recorded leaves the row to prove a repeat.
    if (store)
        store->insertnewMode(kRoom, roomId, member, messageId, kPlaceholder, kPlaceholder,
                             kPlaceholder);

    if (announce) {
        std::string openKey = roomId;
        std::string notificationKey = roomId;
        if (form == BodyForm::kExtension && type == "1001") {
            const std::string bizid(body::fieldOf(body, "bizid="));
            openKey = roomId + bizid;
            notificationKey = roomId + std::string(body::kFieldSeparator) + bizid;
        }
        if (engine->isActiveJIDByKey(openKey))
            engine->postNotificationIMInfoNewMessageByObject(notificationKey);
        engine->postNotificationListNewMessageByObject(Json::array({kRoom, roomId}));
    }
    receipt();
    retakeSetAside(roomId);
}

void RoomReception::retakeSetAside(const std::string& roomId) {
    std::vector<Stanza> again;
    {
        std::lock_guard lock(setAsideMutex_);
        for (auto it = setAside_.begin(); it != setAside_.end();) {
            if (it->first == roomId) {
                again.push_back(std::move(it->second));
                it = setAside_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // In the order they came; one still unplaced is set aside once more.
    for (const Stanza& message : again)
        receiveGroupChatMessage(message);
}

void RoomReception::receiveRoomSubject(const Stanza& message) {
    const auto engine = engine_.lock();
    if (!engine)
        return;
    const auto room = usersRoomOf(*engine, message.attr("from"));
    if (!room)
        return;
    services_->changeRoomNewSubject(std::string(message.childText("subject")), *room);
}

}  // namespace messaging::rooms
