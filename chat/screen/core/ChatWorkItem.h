#pragma once
// A chat about a work item (an expert question, an expert group, a short
// process, a business opportunity): the item's fields the screen carries,
// what the screen lets a feature module do to it, and the hooks through
// which those modules act. The chat core knows no work item; each module
// installs its handlers once when the app starts, and every screen that
// owns a core (the chat screen, the project room) calls the same hooks.
// A hook nobody installed does nothing.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "chat/parts/IMChatOpening.h"
#include "platform/foundation/Json.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace chatcore {

class ChatCore;

// The fields an opener sets (kinds are IMChatOpening::ViewType); the
// modules read and change them.
struct ChatWorkItem {
    std::string imMode;  // "chat", "room" or "gs"
    std::string imJID;
    int imViewType = IMChatOpening::kPlainChat;
    bool isShowQuestionMsg = false;
    std::string queId;
    // The item's state as the chat reads it (a question's "6" comes as "2").
    std::string queState;
    // The handling expert's mobile (or a department id "dept_...").
    std::string firstExp;
    // The opener's row of the item.
    foundation::Json listQueInfo = foundation::Json::object();
    bool isRateExpert = false;
    std::string businessId;
    std::string businessType;
    // The item changed: the opener reloads when the chat is left.
    bool isReload = false;

    bool isQuestionChat() const { return isShowQuestionMsg && !queId.empty(); }
};

// What the screen offers the modules.
class ChatWorkItemHost {
  public:
    virtual ~ChatWorkItemHost() = default;
    virtual ChatWorkItem& workItem() = 0;
    virtual ChatCore& workItemCore() = 0;
    // Presents, pushes and holds the module's panels over its view.
    virtual ui::ViewController& workItemScreen() = 0;
    // The item ended for this chat: the action buttons go off, the input bar
    // and the function panel go, whatever was raised is put away.
    virtual void workItemClosed() = 0;
    // The item's state or handler changed: the panel shows what fits now.
    virtual void workItemChanged() = 0;
    // Deletes a message of the chat (the closing request a rating answered)
    // from the store and the table.
    virtual void workItemRemoveMessage(const std::string& messageId) = 0;
    // A panel of the module over the chat (the evaluation panel); the back
    // button slides it away instead of leaving. Null: none.
    virtual void setWorkItemPanel(std::shared_ptr<ui::View> panel) = 0;
    virtual std::shared_ptr<ui::View> workItemPanel() const = 0;
    // The member an expert group's rating addresses (its "mobile"); an
    // empty object in a room without members.
    virtual const foundation::Json& currentExpertAccInfo() = 0;
};

// (host, action name, target JID, information or null)
using WorkItemHook = std::function<void(ChatWorkItemHost& host, const std::string& action,
                                        const std::string& target, const foundation::Json& info)>;

// The hooks. Action names:
// - questions (TDQuestionsHandle): "td_drive", "td_cancelBusiness",
//   "td_endCase" {rate, score, solve_type, cause_content, cause_option,
//   B_End?}, "td_ReopenQuestion" {question_id, question_operation,
//   question_owner_id}, "td_rate"; and from the chat's controls
//   "td_rateExpert" {B_End?} (the rating of a question or expert-group
//   chat), "td_flow" (the trail of a question or expert-group chat);
// - shortProcess (kind 3): "urge", "cancel", "close" with the process
//   information {…listQueInfo, current_handler_id, sp_status}, "flow";
// - business (kind 4): "close" (the rating sheet), "flow".
struct ChatWorkItemHooks {
    WorkItemHook questions;
    WorkItemHook shortProcess;
    WorkItemHook business;
};

// The process's hooks; modules fill their member when the app starts.
ChatWorkItemHooks& workItemHooks();

// Calls a hook when it is installed.
void callWorkItemHook(const WorkItemHook& hook, ChatWorkItemHost& host, const std::string& action,
                      const std::string& target, const foundation::Json& info = nullptr);

}  // namespace chatcore
