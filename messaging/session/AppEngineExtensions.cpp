/*
 * Routes what the engine receives to the object in charge of that theme, so the engine deals with
 * one extension interface. The constructor builds the themes without an engine, attachEngine then
 * gives them one, and only after that can entries that need the engine do their work. Arguments
 * are passed on unchanged on the caller's thread, with no queue or lock in between. Apart from
 * sendGSMessageByJID, the receiving entries forward without a check, since their themes exist from
 * construction on; group send is optional and may be absent.
 */
#include "messaging/session/AppEngineExtensions.h"

#include "messaging/business/BusinessFlowMessages.h"
#include "messaging/groupsend/GroupSend.h"
#include "messaging/questions/QuestionMessages.h"
#include "messaging/rooms/RoomMembers.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/rooms/RoomReception.h"
#include "messaging/system/SystemMessages.h"
#include "messaging/system/SystemServices.h"

namespace messaging {

namespace {

// The system services answer for the rooms too unless rooms have their own.
std::shared_ptr<rooms::RoomServices> roomServicesOf(
    const AppEngineExtensions::Dependencies& dependencies) {
    // Both branches return a shared_ptr to RoomServices, which works because SystemServices
    // converts to that type. With the fallback, rooms and system messages share one object and its
    // ownership, so state kept in it is seen by both.
    if (dependencies.rooms)
        return dependencies.rooms;
    return dependencies.system;
}

}  // namespace

// Members are initialised in the order the header declares them, not in the order of this list.
// roomOperations_ must stay declared ahead of roomReception_, which receives its raw pointer;
// moved below it, get() would read a unique_ptr that is not yet constructed. The same order makes
// roomReception_ go first on destruction, so the pointer it was given does not outlive its target.
// The group-send services are only stored here, because GroupSend itself needs the engine.
AppEngineExtensions::AppEngineExtensions(Dependencies dependencies)
    : roomOperations_(std::make_unique<rooms::RoomOperations>()),
      roomReception_(std::make_unique<rooms::RoomReception>(roomServicesOf(dependencies),
                                                             roomOperations_.get())),
      roomMembers_(std::make_unique<rooms::RoomMembers>(roomServicesOf(dependencies))),
      systemMessages_(std::make_unique<system::SystemMessages>(dependencies.system)),
      questionMessages_(std::make_unique<questions::QuestionMessages>()),
      businessFlows_(std::make_unique<business::BusinessFlowMessages>()),
      groupSendServices_(std::move(dependencies.groupSend)) {}

// Defined here because the header only forward-declares the theme classes, and unique_ptr needs
// the complete types to delete them.
AppEngineExtensions::~AppEngineExtensions() = default;

// Each theme gets the same engine. GroupSend takes its engine on creation instead of through
// attach, so groupSend() stays null until this has run, and a further call replaces the GroupSend
// object while the other themes are kept and attached again.
void AppEngineExtensions::attachEngine(const std::shared_ptr<XMPPDelegate>& engine) {
    roomOperations_->attach(engine);
    roomReception_->attach(engine);
    roomMembers_->attach(engine);
    systemMessages_->attach(engine);
    questionMessages_->attach(engine);
    businessFlows_->attach(engine);
    if (groupSendServices_)
        groupSend_ = groupsend::GroupSend::create(groupSendServices_, engine);
}

// Joining needs the engine, so attachEngine has to come before the first sign-in. The work runs
// again on each call, as nothing here remembers an earlier one.
void AppEngineExtensions::didAuthenticate() {
    roomOperations_->joinStoredRooms();
}

// ---- Rooms ----

void AppEngineExtensions::receiveGroupChatMessage(const Stanza& message) {
    roomReception_->receiveGroupChatMessage(message);
}

void AppEngineExtensions::receiveRoomSubject(const Stanza& message) {
    roomReception_->receiveRoomSubject(message);
}

// Room configuration belongs to roomOperations_, the object that also joins rooms, and not to
// roomReception_, which takes incoming messages and subjects.
void AppEngineExtensions::ConfigurationRoom(const std::string& from, const std::string& to) {
    roomOperations_->ConfigurationRoom(from, to);
}

void AppEngineExtensions::submitConfigurationInfo(const std::string& room,
                                                  const std::string& user) {
    roomOperations_->submitConfigurationInfo(room, user);
}

void AppEngineExtensions::roomMemberChange(const Stanza& message, const std::string& messageId) {
    roomMembers_->roomMemberChange(message, messageId);
}

// deleteRoomAndHistory calls this after it has deleted the room's attributes, ids and messages, so
// the handler cannot count on finding them in the store.
void AppEngineExtensions::roomLeft(const std::string& room) {
    roomMembers_->roomLeft(room);
}

// ---- System and control messages ----

void AppEngineExtensions::receiveAvatarUpdateMessage(const std::string& body) {
    systemMessages_->receiveAvatarUpdateMessage(body);
}

void AppEngineExtensions::receiveConversationReadState(const Stanza& message,
                                                       const std::string& body) {
    systemMessages_->receiveConversationReadState(message, body);
}

// Takes a record of named fields where the neighbouring entries take the stanza or its body.
void AppEngineExtensions::receiveReduceBadgeMessage(
    const std::map<std::string, std::string>& record) {
    systemMessages_->receiveReduceBadgeMessage(record);
}

void AppEngineExtensions::receiveGroupOperationMessage(const Stanza& message,
                                                       const std::string& body) {
    systemMessages_->receiveGroupOperationMessage(message, body);
}

void AppEngineExtensions::receiveAccountControl(const Stanza& message, const std::string& body) {
    systemMessages_->receiveAccountControl(message, body);
}

void AppEngineExtensions::receive900ChatType1001Msg(const Stanza& message,
                                                    const std::string& messageId) {
    systemMessages_->receive900ChatType1001Msg(message, messageId);
}

void AppEngineExtensions::receive900ChatType1005Msg(const Stanza& message,
                                                    const std::string& messageId) {
    systemMessages_->receive900ChatType1005Msg(message, messageId);
}

void AppEngineExtensions::receive900ChatType1006Msg(const Stanza& message,
                                                    const std::string& messageId) {
    systemMessages_->receive900ChatType1006Msg(message, messageId);
}

// ---- Question messages and business flows ----

void AppEngineExtensions::receiveTDExpand1001Message(const Stanza& message, const std::string& mode,
                                                     const std::string& roomJid,
                                                     const std::string& phoneJid,
                                                     const std::string& messageId,
                                                     const std::string& body) {
    questionMessages_->receiveTDExpand1001Message(message, mode, roomJid, phoneJid, messageId,
                                                  body);
}

// Of the TDExpand entries, 1001 goes to the question messages; this one, 1003 and both 1006
// entries go to the business flows. The parameters after the stanza are all strings, so a swapped
// pair would still compile: keep the order mode, roomJid, phoneJid, messageId, body.
void AppEngineExtensions::receiveTDExpand1002Message(const Stanza& message, const std::string& mode,
                                                     const std::string& roomJid,
                                                     const std::string& phoneJid,
                                                     const std::string& messageId,
                                                     const std::string& body) {
    businessFlows_->receiveTDExpand1002Message(message, mode, roomJid, phoneJid, messageId, body);
}

void AppEngineExtensions::receiveTDExpand1003Message(const Stanza& message, const std::string& mode,
                                                     const std::string& roomJid,
                                                     const std::string& phoneJid,
                                                     const std::string& messageId,
                                                     const std::string& body) {
    businessFlows_->receiveTDExpand1003Message(message, mode, roomJid, phoneJid, messageId, body);
}

void AppEngineExtensions::receiveTDExpand1006Message(const Stanza& message, const std::string& mode,
                                                     const std::string& roomJid,
                                                     const std::string& phoneJid,
                                                     const std::string& messageId,
                                                     const std::string& body) {
    businessFlows_->receiveTDExpand1006Message(message, mode, roomJid, phoneJid, messageId, body);
}

void AppEngineExtensions::receiveTDExpand1006andGroupDorva7Message(
    const Stanza& message, const std::string& mode, const std::string& roomJid,
    const std::string& phoneJid, const std::string& messageId, const std::string& body) {
    businessFlows_->receiveTDExpand1006andGroupDorva7Message(message, mode, roomJid, phoneJid,
                                                             messageId, body);
}

// ---- Group send ----

void AppEngineExtensions::sendGSMessageByJID(const std::string& jid, const std::string& messageId,
                                             const std::string& body) {
    // groupSend_ is null before attachEngine, or when no group-send services were handed in. The
    // message is then dropped and the caller gets no sign of it, so a caller that must know has to
    // test groupSend() first.
    if (groupSend_)
        groupSend_->sendGSMessageByJID(jid, messageId, body);
}

}  // namespace messaging
