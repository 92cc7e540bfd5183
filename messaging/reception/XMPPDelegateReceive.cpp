#include "messaging/reception/XMPPDelegateReceive.h"

#include <algorithm>
#include <cstdio>

#include "messaging/body/Authority.h"
#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/Digest.h"
#include "platform/xmpp/Jid.h"
#include "store/messages/IMDBAction.h"

namespace messaging {

using body::BodyForm;
using foundation::Json;

namespace {

constexpr const char* kMucUserNs = "http://jabber.org/protocol/muc#user";
constexpr const char* kReadNs = "jabber:x:vesko_read";

const std::string kChat(kinds::kModeChat);
const std::string kChatRoomJid(kinds::kRoomJidOfChat);

}  // namespace

XMPPDelegateReceive::~XMPPDelegateReceive() {
    stopBatching();
}

void XMPPDelegateReceive::stopBatching() {
    if (gcd_)
        gcd_->shutdown();
}

// ---- Routing ----

void XMPPDelegateReceive::didReceiveMessage(const Stanza& message) {
    const std::string_view type = message.attr("type");
    if (type != "chat" && type != "groupchat")
        return;
    // Nothing is answered or acknowledged that no store keeps: the server
    // keeps it until there is one.
    if (!self().storeTakesMessages()) {
        self().messageNotStored();
        return;
    }
    if (type == "chat") {
        receiveChatMessage(message);
        return;
    }
    auto& extensions = self().extensions();
    if (message.child("subject")) {
        extensions.receiveRoomSubject(message);
    } else if (message.child("x", kMucUserNs)) {
        // Room status messages: nothing to store.
    } else if (self().isDelayedMessage(message)) {
        // Only the server's stamp (the room's or our server's own, never one
        // its sender wrote) proves a live room message went through it.
        extensions.receiveGroupChatMessage(message);
    }
}

std::string XMPPDelegateReceive::messageIdOf(const Stanza& message) {
    if (const std::string_view id = message.attr("id"); !id.empty())
        return std::string(id);
    // No id: one derived from what identifies this message, so a repeated
    // copy (offline storage, a replay) is recognised as the same message.
    std::string identity;
    identity.append(message.attr("from")).append("\n");
    identity.append(message.attr("type")).append("\n");
    identity.append(message.childText("body")).append("\n");
    if (const auto* delay = message.child("delay", "urn:xmpp:delay"))
        identity.append(delay->attr("stamp"));
    const std::string hex = foundation::md5Hex(identity, foundation::HexCase::Upper);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

bool XMPPDelegateReceive::checkMessageIsArrived(const Stanza& message) {
    const auto* x = message.child("x", kReadNs);
    return x && x->attr("value") == "1";
}

bool XMPPDelegateReceive::isStored(const std::string& messageId) {
    const auto store = self().store();
    return store && (store->GetOneMessageInfoByID(messageId).mStyle.value_or("0") != "0" ||
                     store->isDeletedMessageID(messageId));
}

void XMPPDelegateReceive::sendChatReceipt(const Stanza& message, const std::string& sender,
                                          const std::string& messageId) {
    auto& engine = self();
    if (engine.isActiveJIDByKey(sender)) {
        engine.sendFeedbackWithType1Message(message, kChat, messageId);
    } else {
        engine.sendFeedbackMessage(message, kChat, messageId);
    }
}

bool XMPPDelegateReceive::isReceiptOfItsReader(std::string_view from,
                                               const std::string& messageId) {
    auto& engine = self();
    const auto store = engine.store();
    if (!store)
        return false;
    const MessageInfo row = store->GetOneMessageInfoByID(messageId);
    std::optional<authority::OwnMessage> own;
    if (row.mStyle.value_or("0") != "0" && row.mFrom.value_or("") == kinds::kFromSelf) {
        const std::string mode = row.mMode.value_or("");
        // A group send's members are stored under its key, the row's peer.
        own = authority::OwnMessage{
            mode, row.mPhoneJID.value_or(""),
            mode == kinds::kModeGroupSend ? row.mPhoneJID.value_or("") : row.mRoomJID.value_or("")};
    }
    authority::Readers readers;
    readers.formsOf = [&engine](const std::string& number) {
        return engine.services().dealWithCountryCodeForMobile(number);
    };
    readers.isMember = [&store](const std::string& group, const std::string& member) {
        return store->isHaveRoomJidInTable3(group, member);
    };
    return authority::mayMoveReceipt(from, engine.services().getIMServer(), own, readers);
}

// The open chat hears of its new rows; a message the user wrote on another
// terminal refreshes the chat of its peer.
void XMPPDelegateReceive::announceChat(const Stanza& message, const std::string& sender,
                                       const std::string& openKey,
                                       const std::string& notificationKey) {
    auto& engine = self();
    postNotificationListNewMessageByObject(Json::array({kChat, sender}));
    const std::string to(xmpp::nodeOf(message.attr("to")));
    if (engine.isActiveJIDByKey(openKey)) {
        postNotificationIMInfoNewMessageByObject(notificationKey);
    } else if (engine.isActiveJIDByKey(to) &&
               notificationKey == engine.services().getUserMobile()) {
        postNotificationIMInfoNewMessageByObject(to);
    }
}

// ---- One-to-one messages ----

void XMPPDelegateReceive::receiveChatMessage(const Stanza& message) {
    auto& engine = self();
    const std::string_view from = message.attr("from");
    if (from.empty())
        return;
    const std::string sender(xmpp::nodeOf(from));
    const std::string server = engine.services().getIMServer();
    // Only a user of our own server writes a chat; the server itself says
    // receipts, member notices, changed pictures and room operations, never
    // a chat. Anyone else is nobody here: a room's private message above
    // all, whose room name (a colleague's number, the user's own) its maker
    // chose.
    const authority::ChatSender by = authority::chatSenderOf(from, server);
    if (by == authority::ChatSender::kNobody)
        return;
    // The system account writes as a user of our server.
    const bool colleague = by != authority::ChatSender::kServer;
    if (colleague)
        recheckRegistration(sender);
    const std::string messageId = messageIdOf(message);

    // Public service accounts are only acknowledged.
    if (authority::isServiceAccountChat(kChat, sender)) {
        engine.sendFeedbackMessage(message, kChat, messageId);
        return;
    }
    if (!message.child("body"))
        return;
    const std::string body(message.childText("body"));
    const BodyForm form = body::formOf(body);

    // A receipt moves the status of a message only when it is the word of
    // our server or of the message's reader: anyone else (a peer relaying a
    // body through the server's services, say) could mark any id.
    const bool receipt = form == BodyForm::kServerReceipt || form == BodyForm::kPeerReceived ||
                         form == BodyForm::kPeerRead;
    if (receipt && !isReceiptOfItsReader(from, messageId))
        return;

    switch (form) {
        case BodyForm::kServerReceipt:
            engine.deleteIDInWaitSendArray(messageId);
            engine.changeImStatus(kinds::kStatusSent, messageId);
            engine.changeImDate(message, kChat, sender, messageId);
            return;
        case BodyForm::kPeerReceived:
            engine.deleteIDInWaitSendArray(messageId);
            engine.changeImStatus(kinds::kStatusDelivered, messageId);
            return;
        case BodyForm::kPeerRead:
            engine.deleteIDInWaitSendArray(messageId);
            engine.changeImStatus(kinds::kStatusRead, messageId);
            return;
        case BodyForm::kClientReceipt:
            return;
        case BodyForm::kRoomMemberNotice:
            // A repeat gets nothing, not even a receipt.
            if (!isStored(messageId)) {
                engine.sendFeedbackMessage(message, kChat, messageId);
                if (body::fieldOf(body, "biztype=").empty())
                    engine.extensions().roomMemberChange(message, messageId);
            }
            return;
        case BodyForm::kExtension:
            break;
        case BodyForm::kFile:
        case BodyForm::kText: {
            if (!colleague)
                return;  // nobody's words: no conversation, no answer
            const bool link = form == BodyForm::kText && body::isRoomLink(body);
            if (!isStored(messageId) && !link) {
                const std::uint64_t failuresBefore = engine.storageFailures();
                if (form == BodyForm::kFile) {
                    const std::string_view fileType = body::fieldOf(body, "filetype=");
                    if (fileType == "pic") {
                        receivePicMessage(message, kChat, kChatRoomJid, sender, messageId, body);
                    } else if (fileType == "call") {
                        receiveCellMessage(message, kChat, kChatRoomJid, sender, messageId, body);
                    } else if (fileType == "video") {
                        receiveVideoMessage(message, kChat, kChatRoomJid, sender, messageId, body);
                    }
                } else {
                    receiveTextMessage(message, kChat, kChatRoomJid, sender, messageId, body);
                }
                // Not written: it stays the server's, unanswered and unannounced.
                if (engine.storageFailures() != failuresBefore)
                    return;
                postNotificationListNewMessageByObject(Json::array({kChat, sender}));
                const std::string to(xmpp::nodeOf(message.attr("to")));
                if (engine.isActiveJIDByKey(sender)) {
                    postNotificationIMInfoNewMessageByObject(sender);
                } else if (engine.isActiveJIDByKey(to) &&
                           sender == engine.services().getUserMobile()) {
                    postNotificationIMInfoNewMessageByObject(to);
                } else {
                    engine.postNotificationName("TDmessageNoReadNotice");
                }
            }
            // Last, also for repeats and room links.
            sendChatReceipt(message, sender, messageId);
            return;
        }
    }

    // Extension messages are answered at once, except those that become a
    // row: they are answered once it is written.
    const auto answer = [&] { sendChatReceipt(message, sender, messageId); };
    auto& extensions = engine.extensions();
    const std::string type(body::fieldOf(body, "type="));
    const bool fromSystem = by == authority::ChatSender::kSystemAccount;
    switch (authority::chatExtensionRule(by, type, body, engine.services().isVeskoHD())) {
        case authority::ChatExtensionRule::kDrop:
            return;
        case authority::ChatExtensionRule::kAnswer:
            return answer();
        case authority::ChatExtensionRule::kAvatarPush:
            answer();
            extensions.receiveAvatarUpdateMessage(body);
            return;
        case authority::ChatExtensionRule::kRoomOperation:
            // A repeat gets nothing, not even a receipt.
            if (isStored(messageId))
                return;
            answer();
            if (body::fieldOf(body, "biztype=") != "1")
                extensions.receiveGroupOperationMessage(message, body);
            return;
        case authority::ChatExtensionRule::kReadState:
            answer();
            extensions.receiveConversationReadState(message, body);
            return;
        case authority::ChatExtensionRule::kSystemNotice:
            answer();
            if (type == "1001")
                extensions.receive900ChatType1001Msg(message, messageId);
            else if (type == "1005")
                extensions.receive900ChatType1005Msg(message, messageId);
            else
                extensions.receive900ChatType1006Msg(message, messageId);
            return;
        case authority::ChatExtensionRule::kMessage:
            break;
    }
    if (isStored(messageId))
        return answer();

    const std::uint64_t failuresBefore = engine.storageFailures();
    if (type == "2") {
        receiveLocationMessage(message, kChat, kChatRoomJid, sender, messageId, body);
    } else if (type == "3") {
        receiveExpressionMessage(message, kChat, kChatRoomJid, sender, messageId, body);
    } else if (type == "28") {
        receiveShakeMessage(message, kChat, kChatRoomJid, sender, messageId, body);
    } else if (type == "8") {
        // Documents go to one person as well as to rooms: the chat shows them
        // as file rows, not as a kind this version cannot show.
        receiveFileMessage(message, kChat, kChatRoomJid, sender, messageId, body);
    } else if (type == "15") {
        answer();
        if (body::fieldOf(body, "biztype=") == "1")
            return;
        extensions.receiveGroupOperationMessage(message, body);
    } else if (type == "1001") {
        extensions.receiveTDExpand1001Message(message, kChat, kChatRoomJid, sender, messageId,
                                              body);
    } else if (fromSystem) {
        answer();
        if (type != "1004")
            return;
        extensions.receiveAccountControl(message, body);
    } else {
        receiveHighVersionMessage(message, kChat, kChatRoomJid, sender, messageId, body, type);
    }
    // Not written: it stays the server's, unanswered and unannounced.
    if (engine.storageFailures() != failuresBefore)
        return;
    if (type != "15" && !fromSystem)
        answer();

    if (type == "1001") {
        const std::string bizid(body::fieldOf(body, "bizid="));
        announceChat(message, sender, sender + bizid,
                     sender + std::string(body::kFieldSeparator) + bizid);
    } else {
        announceChat(message, sender, sender, sender);
    }
}

// A burst of one sender's messages needs one re-check, not one per message.
void XMPPDelegateReceive::recheckRegistration(const std::string& mobile) {
    {
        std::lock_guard lock(recheckMutex_);
        if (std::find(recheckPending_.begin(), recheckPending_.end(), mobile) !=
            recheckPending_.end())
            return;
        recheckPending_.push_back(mobile);
        if (recheckPending_.size() > 1)
            return;  // a hop to the main queue is already on its way
    }
    foundation::DispatchQueue::main()->async([weak = self().weak_from_this()] {
        auto engine = weak.lock();
        if (!engine)
            return;
        std::vector<std::string> pending;
        {
            std::lock_guard lock(engine->recheckMutex_);
            pending.swap(engine->recheckPending_);
        }
        for (const auto& number : pending)
            engine->services().optVeskoUserForMobile(number);
    });
}

// ---- Batched notifications ----

ReceiveMsgCGDObj& XMPPDelegateReceive::msgGCDObj() {
    std::call_once(gcdOnce_, [this] {
        std::weak_ptr<XMPPDelegate> weak = self().weak_from_this();
        gcd_ = ReceiveMsgCGDObj::create(
            [weak](const std::string& name, Json object, Json userInfo) {
                if (auto engine = weak.lock())
                    engine->postNotificationName(name, std::move(object), std::move(userInfo));
            },
            [weak](const std::string& key) {
                auto engine = weak.lock();
                return engine && engine->isActiveJIDByKey(key);
            },
            self().xmppQueue());
    });
    return *gcd_;
}

void XMPPDelegateReceive::postNotificationListNewMessageByObject(Json object) {
    msgGCDObj().postNotificationListNewMessageByObject(std::move(object));
}

void XMPPDelegateReceive::postNotificationIMInfoNewMessageByObject(std::string object) {
    msgGCDObj().postNotificationIMInfoNewMessageByObject(std::move(object));
}

}  // namespace messaging
