#pragma once
// The app's engine extensions: one object per theme (rooms and their
// members, system and control messages, ...), each fed the entries of its
// theme. The engine attaches itself when it is created, so a theme reaches
// the engine it serves (store, receipts, postings) without a global.

#include <memory>

#include "messaging/session/EngineExtensions.h"

namespace messaging {

namespace rooms {
class RoomServices;
class RoomOperations;
class RoomReception;
class RoomMembers;
}  // namespace rooms
namespace system {
class SystemServices;
class SystemMessages;
}  // namespace system
namespace questions {
class QuestionMessages;
}
namespace business {
class BusinessFlowMessages;
}
namespace groupsend {
class GroupSendServices;
class GroupSend;
}  // namespace groupsend

class AppEngineExtensions final : public EngineExtensions {
  public:
    // What the themes ask of the rest of the app; tests hand their fakes.
    struct Dependencies {
        std::shared_ptr<rooms::RoomServices> rooms;  // default: the system services
        std::shared_ptr<system::SystemServices> system;
        // Without it, group-send messages are not sent.
        std::shared_ptr<groupsend::GroupSendServices> groupSend;
    };

    explicit AppEngineExtensions(Dependencies dependencies);
    ~AppEngineExtensions() override;

    void attachEngine(const std::shared_ptr<XMPPDelegate>& engine) override;
    // Enters every room the store holds the user as a member of.
    void didAuthenticate() override;

    // Joining and leaving rooms, for the screens and the room sync.
    rooms::RoomOperations& roomOperations() { return *roomOperations_; }
    // Group-send conversations (the conversation list starts them); null
    // before the engine is attached or without group-send services.
    std::shared_ptr<groupsend::GroupSend> groupSend() const { return groupSend_; }

    // --- Rooms ---
    void receiveGroupChatMessage(const Stanza& message) override;
    void receiveRoomSubject(const Stanza& message) override;
    void ConfigurationRoom(const std::string& from, const std::string& to) override;
    void submitConfigurationInfo(const std::string& room, const std::string& user) override;
    void roomMemberChange(const Stanza& message, const std::string& messageId) override;
    void roomLeft(const std::string& room) override;

    // --- System and control messages ---
    void receiveAvatarUpdateMessage(const std::string& body) override;
    void receiveConversationReadState(const Stanza& message, const std::string& body) override;
    void receiveReduceBadgeMessage(const std::map<std::string, std::string>& record) override;
    void receiveGroupOperationMessage(const Stanza& message, const std::string& body) override;
    void receiveAccountControl(const Stanza& message, const std::string& body) override;
    void receive900ChatType1001Msg(const Stanza& message, const std::string& messageId) override;
    void receive900ChatType1005Msg(const Stanza& message, const std::string& messageId) override;
    void receive900ChatType1006Msg(const Stanza& message, const std::string& messageId) override;

    // --- Question messages and business flows ---
    void receiveTDExpand1001Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body) override;
    void receiveTDExpand1002Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body) override;
    void receiveTDExpand1003Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body) override;
    void receiveTDExpand1006Message(const Stanza& message, const std::string& mode,
                                    const std::string& roomJid, const std::string& phoneJid,
                                    const std::string& messageId, const std::string& body) override;
    void receiveTDExpand1006andGroupDorva7Message(const Stanza& message, const std::string& mode,
                                                  const std::string& roomJid,
                                                  const std::string& phoneJid,
                                                  const std::string& messageId,
                                                  const std::string& body) override;

    // --- Group send ---
    void sendGSMessageByJID(const std::string& jid, const std::string& messageId,
                            const std::string& body) override;

  private:
    std::unique_ptr<rooms::RoomOperations> roomOperations_;
    std::unique_ptr<rooms::RoomReception> roomReception_;
    std::unique_ptr<rooms::RoomMembers> roomMembers_;
    std::unique_ptr<system::SystemMessages> systemMessages_;
    std::unique_ptr<questions::QuestionMessages> questionMessages_;
    std::unique_ptr<business::BusinessFlowMessages> businessFlows_;
    std::shared_ptr<groupsend::GroupSendServices> groupSendServices_;
    std::shared_ptr<groupsend::GroupSend> groupSend_;
};

}  // namespace messaging
