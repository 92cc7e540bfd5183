#pragma once
// The engine's duties that live beside the session, sending and one-to-one
// reception: rooms (room reception, the room-creation handshake), system and
// control messages of the system account, question messages, room-member
// notices and group send. The engine hands them what its routing decides
// belongs to them; each entry runs on the engine's queue unless it says
// otherwise. Every entry does nothing here, so an engine without them
// still receives, acknowledges and announces one-to-one messages.

#include <map>
#include <memory>
#include <string>

#include "platform/xmpp/Element.h"

namespace messaging {

class XMPPDelegate;

class EngineExtensions {
  public:
    using Stanza = xmpp::Element;

    virtual ~EngineExtensions() = default;

    // The engine hands itself over once, when it is created.
    virtual void attachEngine(const std::shared_ptr<XMPPDelegate>& /*engine*/) {}
    // The session signed in and sent its presence (every sign-in: launch,
    // reconnection, return to the foreground).
    virtual void didAuthenticate() {}

    // --- Rooms ---
    // A delayed room message, and a room stanza with a subject.
    virtual void receiveGroupChatMessage(const Stanza&) {}
    virtual void receiveRoomSubject(const Stanza&) {}
    // A room was created (presence status 201) and waits for its configuration.
    virtual void ConfigurationRoom(const std::string& /*from*/, const std::string& /*to*/) {}
    // The configuration form of a new room arrived (user parts of from and to).
    virtual void submitConfigurationInfo(const std::string& /*room*/, const std::string& /*user*/) {
    }
    // A room-member notice of a one-to-one stanza, not stored before.
    virtual void roomMemberChange(const Stanza&, const std::string& /*messageId*/) {}
    // The user is in `room` no more (removed, the room dissolved, or the room
    // sync found the user gone), and the phone has deleted it: what the
    // themes keep of the room goes.
    virtual void roomLeft(const std::string& /*room*/) {}

    // --- Control messages of one-to-one chats ---
    virtual void receiveAvatarUpdateMessage(const std::string& /*body*/) {}
    // Type "23" from the system account.
    virtual void receiveConversationReadState(const Stanza&, const std::string& /*body*/) {}
    // One read-state record of the sync after sign-in (fields by rule 2).
    virtual void receiveReduceBadgeMessage(const std::map<std::string, std::string>&) {}
    virtual void receiveGroupOperationMessage(const Stanza&, const std::string& /*body*/) {}
    // Type "1004" from the system account.
    virtual void receiveAccountControl(const Stanza&, const std::string& /*body*/) {}
    virtual void receive900ChatType1001Msg(const Stanza&, const std::string& /*messageId*/) {}
    virtual void receive900ChatType1005Msg(const Stanza&, const std::string& /*messageId*/) {}
    virtual void receive900ChatType1006Msg(const Stanza&, const std::string& /*messageId*/) {}

    // --- Question messages (type 1001), in chats and rooms ---
    virtual void receiveTDExpand1001Message(const Stanza&, const std::string& /*mode*/,
                                            const std::string& /*roomJid*/,
                                            const std::string& /*phoneJid*/,
                                            const std::string& /*messageId*/,
                                            const std::string& /*body*/) {}

    // --- Business flows (types 1002, 1003, 1006), in chats and rooms ---
    virtual void receiveTDExpand1002Message(const Stanza&, const std::string& /*mode*/,
                                            const std::string& /*roomJid*/,
                                            const std::string& /*phoneJid*/,
                                            const std::string& /*messageId*/,
                                            const std::string& /*body*/) {}
    virtual void receiveTDExpand1003Message(const Stanza&, const std::string& /*mode*/,
                                            const std::string& /*roomJid*/,
                                            const std::string& /*phoneJid*/,
                                            const std::string& /*messageId*/,
                                            const std::string& /*body*/) {}
    virtual void receiveTDExpand1006Message(const Stanza&, const std::string& /*mode*/,
                                            const std::string& /*roomJid*/,
                                            const std::string& /*phoneJid*/,
                                            const std::string& /*messageId*/,
                                            const std::string& /*body*/) {}
    // Type 1006 in a business-item room.
    virtual void receiveTDExpand1006andGroupDorva7Message(const Stanza&,
                                                          const std::string& /*mode*/,
                                                          const std::string& /*roomJid*/,
                                                          const std::string& /*phoneJid*/,
                                                          const std::string& /*messageId*/,
                                                          const std::string& /*body*/) {}

    // --- Group send: one request to the contacts service (any thread) ---
    virtual void sendGSMessageByJID(const std::string& /*jid*/, const std::string& /*messageId*/,
                                    const std::string& /*body*/) {}
};

}  // namespace messaging
