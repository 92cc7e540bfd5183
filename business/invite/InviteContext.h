#pragma once
// What the leader's invitation screens are given: the app (prompts, the
// dialler, avatars), the server calls and the person card of a member.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace business {

class BusinessServer;

struct InviteContext {
    MySingleton* app = nullptr;               // default MySingleton::instance()
    std::shared_ptr<BusinessServer> server;   // default the app's
    std::function<std::shared_ptr<ui::ViewController>(const std::string& mobile)> makePersonCard;
};

InviteContext withInviteDefaults(InviteContext context);

// What a decision's `audit_type` is: "1" accept, "2" refuse.
inline constexpr const char* kInviteAccept = "1";
inline constexpr const char* kInviteRefuse = "2";

// How an invitation's status shows: the buttons while it is pending ("0"),
// otherwise the status label with "已同意" ("1"), "已拒绝" ("2") or nothing.
struct InviteStatusShown {
    bool buttons = false;
    std::optional<std::string> label;
};
InviteStatusShown inviteStatusShown(const std::string& status);

// The toast after a decision of `auditType`.
std::string inviteDecisionToast(const std::string& auditType);

// Sends a decision under the waiting view. On success the toast shows, even
// when `screen` has closed meanwhile; `done` runs only while `screen` lives,
// with the failure's text when there is one.
void sendInviteDecision(const InviteContext& context, ui::Alive<ui::ViewController> screen,
                        const std::string& auditId, const std::string& circleId,
                        const std::string& auditType,
                        std::function<void(const std::optional<std::string>& failure)> done);

}  // namespace business
