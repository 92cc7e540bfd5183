#include "messaging/system/SystemMessages.h"

#include "messaging/session/XMPPDelegate.h"
#include "messaging/system/SystemServices.h"

namespace messaging::system {

SystemMessages::SystemMessages(std::shared_ptr<SystemServices> services)
    : services_(std::move(services)) {}

void SystemMessages::receiveAvatarUpdateMessage(const std::string&) {}
void SystemMessages::receiveConversationReadState(const Stanza&, const std::string&) {}
void SystemMessages::receiveReduceBadgeMessage(const std::map<std::string, std::string>&) {}
void SystemMessages::receiveAccountControl(const Stanza&, const std::string&) {}
void SystemMessages::receive900ChatType1005Msg(const Stanza&, const std::string&) {}
void SystemMessages::receive900ChatType1006Msg(const Stanza&, const std::string&) {}
void SystemMessages::receive900ChatType1001Msg(const Stanza&, const std::string&) {}
void SystemMessages::receiveGroupOperationMessage(const Stanza&, const std::string&) {}

}  // namespace messaging::system
