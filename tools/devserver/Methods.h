#pragma once
// The method tables, one function per family. Each adds its handlers to the
// table; later families add theirs the same way.

#include <optional>
#include <string_view>

#include "tools/devserver/Rest.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"

namespace devserver {

// Sign-in, session and server list.
void addAccountMethods(RpcTable& table, ServerContext& context);
// The successful sign-in reply of an account: its names, sealed passwords and
// labels. The account counts as signed in from then on, and the reply opens a
// session for it on the caller's connection (the session cookie).
foundation::Json signInReply(const Account& account, ServerContext& context, const RpcCall& call);
// What the sign-in screens add: one-time passwords by SMS, and sign-in with
// one of them or with a password set after the seed. Replaces the plain
// sign-in and one-time-password methods, so it is added after the others.
void addAccountScreenMethods(RpcTable& table, ServerContext& context);
// Group send and the history downloads.
void addMessageMethods(RpcTable& table, ServerContext& context);
// Room members and the user's rooms, from the rooms the messaging server has.
void addRoomMethods(RpcTable& table, ServerContext& context);
// The token service and the person card.
void addStaffRestMethods(RestTable& table, ServerContext& context);
// Profile, terminal and session calls beyond sign-in.
void addProfileMethods(RpcTable& table, ServerContext& context);
// Group rooms on the room-control servlet.
void addGroupMethods(RpcTable& table, ServerContext& context);
// Every other business service; the community forum is ForumService.h's.
void addBusinessRestMethods(RestTable& table, ServerContext& context);

// The conference-service plug-in: XML device reports and the update check,
// whose versioninfo names `offer` when one is set. Answers an XML document,
// or an empty text for a body it cannot read.
std::string conferenceServiceReply(std::string_view body,
                                   const std::optional<VersionOffer>& offer = std::nullopt);

// The number and token of a push-token report ("m2d_report_device": the
// extension and the device's devicetoken); nothing for another message.
struct PushTokenReport {
    std::string phone;
    std::string token;
};
std::optional<PushTokenReport> pushTokenReport(std::string_view body);

}  // namespace devserver
