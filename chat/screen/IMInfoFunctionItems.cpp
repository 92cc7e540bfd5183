/*
 * Decides from a chat's kind, mode and state, and from the user's number, what the function panel
 * offers and whether the input bar shows. updateFunctionScrollView fills one plan in two stages:
 * chats whose bar is hidden outright return first with no items, then one branch per kind appends
 * items in order. A question's asker operations also depend on who the user is in that room.
 * States are compared as strings, so an unlisted one adds nothing to its kind's basic items.
 */
#include "chat/screen/IMInfoFunctionItems.h"

#include <algorithm>
#include <initializer_list>

#include "app/IdRules.h"
#include "messaging/body/Authority.h"
#include "messaging/questions/QuestionMessages.h"

namespace chatscreen {

namespace {

bool isOneOf(const std::string& value, std::initializer_list<const char*> codes) {
    return std::any_of(codes.begin(), codes.end(), [&](const char* c) { return value == c; });
}

void add(std::vector<FunctionItem>& items, std::initializer_list<FunctionItem> more) {
    items.insert(items.end(), more.begin(), more.end());
}

}  // namespace

// The holder counts only in "4": an empty firstExp gives true there and "13800000002" gives false,
// while "2" gives true with either.
bool canReopenQuestion(const chatcore::ChatWorkItem& item) {
    return (item.queState == "4" && item.firstExp.empty()) || item.queState == "2";
}

FunctionPanelPlan updateFunctionScrollView(const chatcore::ChatWorkItem& item,
                                           const std::string& userMobile) {
    using F = FunctionItem;
    FunctionPanelPlan plan;
    const bool question = item.isShowQuestionMsg;
    // The three hiding checks must stay ahead of the branches below, which do not test for these
    // states again: a business chat in "18" would otherwise get the base items and a visible bar.
    if (question && isOneOf(item.queState, {"3", "5"})) {
        plan.inputShown = false;
        return plan;
    }
    if (item.imViewType == IMChatOpening::kExpertGroup && !item.isRateExpert) {
        plan.inputShown = false;
        return plan;
    }
    if (item.imViewType == IMChatOpening::kBusiness && isOneOf(item.queState, {"2", "3", "4", "18"})) {
        plan.inputShown = false;
        return plan;
    }
    const std::initializer_list<F> base = {F::Picture, F::Scan, F::Location, F::Shake};
    auto& items = plan.items;
    if (item.isQuestionChat()) {
        if (isOneOf(item.imMode, {"gs", "chat", "room"}) || ids::isServiceAccount(item.imJID))
            add(items, base);
        // Urging, cancelling, closing and reopening are the asker's: the
        // expert in the asker's room is offered none of them.
        if (!messaging::authority::mayActAsAsker(item.imJID, userMobile))
            return plan;
        const std::string& s = item.queState;
        if (isOneOf(s, {"94", "95", "96", "97", "98", "1"})) {
            add(items, {F::Urge, F::Cancel, F::Close});
        } else if (isAwaitingDispatch(s)) {
            add(items, {F::Cancel, F::Close});
        } else if (s == "2" || s == "6") {
            add(items, {F::Cancel, F::Close, F::Reopen});
        } else if (s == "4") {
            // For user "13800000003", a firstExp of "13800000002" gives Urge and no Reopen; an
            // empty one, or the user's own number, gives Reopen and turns enableAgain on.
            if (!item.firstExp.empty() && item.firstExp != userMobile) {
                add(items, {F::Urge, F::Cancel, F::Close});
            } else {
                plan.enableAgain = true;
                add(items, {F::Cancel, F::Close, F::Reopen});
            }
        }
    } else if (item.imViewType == IMChatOpening::kShortProcess) {
        add(items, base);
        const std::string& s = item.queState;
        if (s == "3" || s == "4") {
            // The one hidden plan that carries items: the base ones were added before the state
            // was looked at.
            plan.closeActions = true;
            plan.inputShown = false;
        } else if (s == "0") {
            add(items, {F::Cancel, F::Close});
        } else if (s == "1") {
            add(items, {F::Urge, F::Cancel, F::Close});
        } else if (s == "2" || (s == "5" && item.firstExp.empty())) {
            // A "5" that has a firstExp matches no case here and keeps the base items alone.
            add(items, {F::Cancel, F::Close});
        }
    } else if (item.imViewType == IMChatOpening::kBusiness) {
        add(items, base);
        if (item.queState == "17")
            add(items, {F::Close});
    } else if (item.imViewType == IMChatOpening::kExpertGroup) {
        // An expert group's chat, while its expert may be rated.
        if (item.imMode == "gs" || ids::isServiceAccount(item.imJID)) {
            add(items, base);
            add(items, {F::Rate});
        } else if (item.imMode == "chat") {
            add(items, base);
        } else if (item.imMode == "room") {
            add(items, base);
            add(items, {F::Close});
        }
    } else {
        plan.plainChat = true;
    }
    return plan;
}

bool isAwaitingDispatch(const std::string& state) {
    return state == "0" || state == messaging::questions::kSubmittedNoticeState;
}

std::string questionChatState(const std::string& status) {
    if (status == "6")
        return "2";
    // The app's own first notice and the server's "0" say the same: nobody
    // has the question yet.
    if (status == messaging::questions::kSubmittedNoticeState)
        return "0";
    // Any other status passes through as it came, the empty one included.
    return status;
}

}  // namespace chatscreen
