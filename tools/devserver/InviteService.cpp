#include "tools/devserver/InviteService.h"

#include <httplib.h>

#include <optional>
#include <string>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Uuid.h"
#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/ProjectService.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"
#include "tools/devserver/WorkItemText.h"

namespace devserver {

using foundation::Json;
using namespace business;

namespace {

constexpr const char* kAudits = "leaderAudits";

bool isLeader(const Account& account) {
    return account.profile.is_object() && textField(account.profile, "business_review_right") == "1";
}

std::string nameOf(const Accounts& accounts, std::string_view mobile) {
    const Account* account = accounts.findByMobile(mobile);
    return account && !account->nickname.empty() ? account->nickname : std::string(mobile);
}

bool inCircle(const Json& circle, const std::string& mobile) {
    if (textField(circle, "PROJECT_CREATE_PHONE") == mobile)
        return true;
    for (const Json& member : circle.value("MEMBERS", Json::array()))
        if (member == Json(mobile))
            return true;
    return false;
}

// A list row: the invitation with its circle's and people's names.
Json auditRow(const Accounts& accounts, const Json& audit, const Json* circle) {
    return {{"AUDIT_ID", textField(audit, "AUDIT_ID")},
            {"PRO_ID", textField(audit, "PRO_ID")},
            {"PRO_NAME", circle ? textField(*circle, "CIRCLE_NAME") : ""},
            {"INVITEE_NAME", nameOf(accounts, textField(audit, "INVITEE_PHONE"))},
            {"PRO_MANAGER_NAME", nameOf(accounts, textField(audit, "MANAGER_PHONE"))},
            {"MANAGER_PHONE", textField(audit, "MANAGER_PHONE")},
            {"CIRCLE_LOGO", circle ? textField(*circle, "CIRCLE_LOGO") : ""},
            {"AUDIT_STATUS", textField(audit, "AUDIT_STATUS")}};
}

// The leader's invitation notice, one-to-one from the system account.
foundation::Status tellLeader(const ServerContext& context, const Account& leader,
                              const std::string& auditId, const std::string& text) {
    if (!context.prosody.configured())
        return foundation::Status::error("no messaging server configured");
    const std::string& domain = context.config.xmppDomain;
    const std::string body = std::string(kNoticeExtension) + "|||type=1006|||subtype=4|||audit_id=" +
                             auditId + "|||text=" + bodyValue(text);
    return context.prosody.send(OutgoingMessage{"900@" + domain, leader.username + "@" + domain,
                                                "chat", foundation::newUuidString(), body, ""});
}

}  // namespace

void addInviteMethods(RestTable& table, ServerContext& context) {
    // Every method answers the signed-in leader only; the circles come first.
    auto add = [&table, &context](const char* method,
                                  std::function<Json(const RestCall&, const Account& leader)> handler) {
        table.add("HdBusinessService", method, RestTable::Token::kRequired,
                  [&context, handler = std::move(handler)](const RestCall& call) {
                      if (auto failed = ensureProjectCircles(context))
                          return failUpper("1", *failed);
                      const auto accounts = context.accounts.snapshot();
                      const Account* caller = accounts->findByMobile(textField(call.body, "phone_no"));
                      if (!caller || !isLeader(*caller))
                          return failUpper("2", "您没有审核权限");
                      return handler(call, *caller);
                  });
    };

    add("leadershipAuditList", [&context](const RestCall& call, const Account& leader) {
        const auto accounts = context.accounts.snapshot();
        return context.business.update([&](Json& data) {
            Json rows = Json::array();
            const Json& audits = collection(data, kAudits);
            for (auto it = audits.rbegin(); it != audits.rend(); ++it) {
                if (textField(*it, "LEADER_PHONE") != leader.mobile)
                    continue;
                const Json* circle =
                    findById(collection(data, "circles"), "CIRCLE_ID", textField(*it, "PRO_ID"));
                rows.push_back(auditRow(*accounts, *it, circle));
            }
            return okUpper({{"AUDITLIST", page(rows, number(call.body, "page_no", 1),
                                               number(call.body, "row_no", 9))}});
        });
    });

    add("leadershipAuditDetails", [&context](const RestCall& call, const Account& leader) {
        if (auto name = lacking(call.body, {"audit_id"}))
            return missingUpper(*name);
        const auto accounts = context.accounts.snapshot();
        return context.business.update([&](Json& data) {
            const Json* audit = findById(collection(data, kAudits), "AUDIT_ID", textField(call.body, "audit_id"));
            if (!audit || textField(*audit, "LEADER_PHONE") != leader.mobile)
                return failUpper("1", "邀请不存在");
            const Json* circle =
                findById(collection(data, "circles"), "CIRCLE_ID", textField(*audit, "PRO_ID"));
            if (!circle)
                return failUpper("1", "项目不存在");
            // The manager first, then the members.
            Json members = Json::array();
            const std::string creator = textField(*circle, "PROJECT_CREATE_PHONE");
            members.push_back({{"PHONE_NO", creator}, {"MEMBER_NAME", nameOf(*accounts, creator)}});
            for (const Json& member : circle->value("MEMBERS", Json::array())) {
                const std::string mobile = member.is_string() ? member.get<std::string>() : "";
                if (!mobile.empty() && mobile != creator)
                    members.push_back({{"PHONE_NO", mobile}, {"MEMBER_NAME", nameOf(*accounts, mobile)}});
            }
            return okUpper({{"BUSINESS_DETAILS", textField(*audit, "BUSINESS_DETAILS")},
                            {"PRO_NAME", textField(*circle, "CIRCLE_NAME")},
                            {"PRO_DESC", textField(*circle, "CIRCLE_DESC")},
                            {"PRO_MANAGER_NAME", nameOf(*accounts, textField(*audit, "MANAGER_PHONE"))},
                            {"MANAGER_PHONE", textField(*audit, "MANAGER_PHONE")},
                            {"AUDIT_STATUS", textField(*audit, "AUDIT_STATUS")},
                            {"PRO_MEMBERS", members}});
        });
    });

    add("leadershipAudit", [&context](const RestCall& call, const Account& leader) {
        if (auto name = lacking(call.body, {"audit_type", "audit_id", "pro_circle_id"}))
            return missingUpper(*name);
        const std::string type = textField(call.body, "audit_type");
        if (type != "1" && type != "2")
            return failUpper("1", "审核类型不正确");
        const std::string id = textField(call.body, "audit_id");
        // The decision is claimed under the lock, so it is taken once even
        // when two arrive together.
        std::string refusal;
        Json claimed = context.business.update([&](Json& data) -> Json {
            Json* audit = findById(collection(data, kAudits), "AUDIT_ID", id);
            if (!audit || textField(*audit, "LEADER_PHONE") != leader.mobile) {
                refusal = "邀请不存在";
                return Json();
            }
            if (textField(*audit, "PRO_ID") != textField(call.body, "pro_circle_id")) {
                refusal = "邀请与项目不符";
                return Json();
            }
            if (textField(*audit, "AUDIT_STATUS") != "0") {
                refusal = "该邀请已审核";
                return Json();
            }
            (*audit)["AUDIT_STATUS"] = type;
            const Json* circle = findById(collection(data, "circles"), "CIRCLE_ID", textField(*audit, "PRO_ID"));
            return Json{{"invitee", textField(*audit, "INVITEE_PHONE")},
                        {"manager", textField(*audit, "MANAGER_PHONE")},
                        {"room", circle ? textField(*circle, "GROUP_ID") : ""}};
        });
        if (claimed.is_null())
            return failUpper("1", refusal);
        if (type == "2")
            return okUpper();

        auto undo = [&](const std::string& why) {
            context.business.update([&](Json& data) {
                if (Json* audit = findById(collection(data, kAudits), "AUDIT_ID", id))
                    (*audit)["AUDIT_STATUS"] = "0";
                return Json();
            });
            return failUpper("1", why);
        };
        const auto accounts = context.accounts.snapshot();
        const Account* invitee = accounts->findByMobile(textField(claimed, "invitee"));
        const Account* manager = accounts->findByMobile(textField(claimed, "manager"));
        const std::string room = textField(claimed, "room");
        if (!invitee || !isSafeNode(invitee->username) || room.empty())
            return undo("被邀请人或项目群组不存在");
        const std::string actor =
            context.rooms.userJid(manager && isSafeNode(manager->username) ? manager->username : leader.username);
        if (auto invited = context.rooms.invite(room, actor, {context.rooms.userJid(invitee->username)});
            !invited)
            return undo("加入项目群组失败: " + invited.message());
        context.business.update([&](Json& data) {
            Json* circle = findById(collection(data, "circles"), "GROUP_ID", room);
            if (circle && !inCircle(*circle, invitee->mobile))
                (*circle)["MEMBERS"].push_back(invitee->mobile);
            return Json();
        });
        return okUpper();
    });
}

std::pair<int, Json> inviteControl(ServerContext& context, std::string_view requestBody) {
    const auto body = foundation::parseBoundedJsonObject(requestBody, context.jsonLimits());
    if (!body)
        return {400, rpcReply("1", "the body is not a JSON object")};
    if (auto failed = ensureProjectCircles(context))
        return {200, rpcReply("1", *failed)};
    const auto accounts = context.accounts.snapshot();
    const Account* invitee = accounts->findByMobile(textField(*body, "invitee"));
    if (!invitee)
        return {200, rpcReply("1", "invitee is not an account")};
    const Account* leader = nullptr;
    if (const std::string named = textField(*body, "leader"); !named.empty()) {
        leader = accounts->findByMobile(named);
    } else {
        for (const Account& account : accounts->all()) {
            if (isLeader(account)) {
                leader = &account;
                break;
            }
        }
    }
    if (!leader || !isLeader(*leader) || !isSafeNode(leader->username))
        return {200, rpcReply("1", "leader is not an account with the review right")};
    const std::string text = textField(*body, "text");
    if (text.size() > kMaxTextBytes)
        return {200, rpcReply("1", "the text is too long")};

    std::string refusal;
    std::string sentence;
    std::string room;
    const std::string id = context.business
                               .update([&](Json& data) -> Json {
                                   const Json* circle = findById(collection(data, "circles"), "CIRCLE_ID",
                                                                 textField(*body, "circle_id"));
                                   if (!circle) {
                                       refusal = "circle_id is not a circle";
                                       return Json("");
                                   }
                                   if (inCircle(*circle, invitee->mobile)) {
                                       refusal = "the invitee is already in the circle";
                                       return Json("");
                                   }
                                   // One invitation waits for a decision at a time.
                                   for (const Json& audit : collection(data, kAudits)) {
                                       if (textField(audit, "PRO_ID") == textField(*circle, "CIRCLE_ID") &&
                                           textField(audit, "INVITEE_PHONE") == invitee->mobile &&
                                           textField(audit, "AUDIT_STATUS") == "0") {
                                           refusal = "the invitee already has an invitation to this circle "
                                                     "waiting for its leader";
                                           return Json("");
                                       }
                                   }
                                   room = textField(*circle, "GROUP_ID");
                                   std::string manager = textField(*body, "manager");
                                   if (manager.empty())
                                       manager = textField(*circle, "PROJECT_CREATE_PHONE");
                                   sentence = text.empty() ? "项目经理" + nameOf(*accounts, manager) + "邀请" +
                                                                 nameOf(*accounts, invitee->mobile) + "加入项目" +
                                                                 textField(*circle, "CIRCLE_NAME")
                                                           : text;
                                   const std::string made = nextId(data, "leaderAudit", "A");
                                   collection(data, kAudits).push_back({{"AUDIT_ID", made},
                                                                        {"PRO_ID", textField(*circle, "CIRCLE_ID")},
                                                                        {"INVITEE_PHONE", invitee->mobile},
                                                                        {"MANAGER_PHONE", manager},
                                                                        {"LEADER_PHONE", leader->mobile},
                                                                        {"BUSINESS_DETAILS", sentence},
                                                                        {"AUDIT_STATUS", "0"},
                                                                        {"CREATE_TIME", now()}});
                                   return Json(made);
                               })
                               .get<std::string>();
    if (id.empty())
        return {200, rpcReply("1", refusal)};
    // The invitation stands even when the notice cannot be sent: the list shows it.
    (void)tellLeader(context, *leader, id, sentence);
    return {200, Json{{"status", "0"}, {"audit_id", id}, {"room", room}}};
}

void addInviteControlRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/_control/business/invite", [&context](const httplib::Request& request,
                                                      httplib::Response& response) {
        const auto [code, reply] = inviteControl(context, request.body);
        response.status = code;
        response.set_content(reply.dump(), "application/json");
    });
}

}  // namespace devserver
