#pragma once
// The leaders' review of project-circle invitations (HdBusinessService
// leadershipAuditList, leadershipAudit, leadershipAuditDetails) and the
// control route that plays a project manager inviting someone.
//
// An invitation lives in the business state under "leaderAudits": the
// circle, the invitee, the manager who invited, the leader who reviews it
// and its status ("0" pending, "1" accepted, "2" refused). Only an account
// whose person card has `business_review_right` "1" is a leader. A new
// invitation reaches its leader as the system account's invitation notice
// (type 1006, subtype 4). A decision is taken once: accepting invites the
// invitee into the circle's room through the room service (the invitee's
// app hears the invitation and joins) and makes them a circle member;
// refusing changes nothing else.

#include <string_view>
#include <utility>

#include "platform/foundation/Json.h"
#include "tools/devserver/Rest.h"
#include "tools/devserver/ServerContext.h"

namespace httplib {
class Server;
}

namespace devserver {

void addInviteMethods(RestTable& table, ServerContext& context);

// POST /_control/business/invite {circle_id, invitee, manager, leader, text}:
// the manager defaults to the circle's creator, the leader to the first
// leader, the text to a sentence naming all three. Answers
// {"status":"0","audit_id":...,"room":<the circle's room>} or
// {"status":"1","desc":...}.
void addInviteControlRoutes(httplib::Server& http, ServerContext& context);
std::pair<int, foundation::Json> inviteControl(ServerContext& context, std::string_view body);

}  // namespace devserver
