#pragma once
// Which items the chat's function panel offers, and whether the input bar
// and the panel show at all, for the chat's kind (imViewType), mode and
// work-item state. A pure table, so that every state can be tested.

#include <string>
#include <vector>

#include "chat/screen/core/ChatWorkItem.h"

namespace chatscreen {

enum class FunctionItem { Picture, Scan, Location, Shake, Rate, Urge, Cancel, Close, Reopen };

struct FunctionPanelPlan {
    // False: the input bar and the panel are hidden.
    bool inputShown = true;
    // A short process that ended: the action buttons go off and whatever
    // is raised is put away (the items are still laid out).
    bool closeActions = false;
    // The question's reopen button of the action bar comes on.
    bool enableAgain = false;
    // A chat of no work item keeps the screen's full panel.
    bool plainChat = false;
    std::vector<FunctionItem> items;
};

FunctionPanelPlan updateFunctionScrollView(const chatcore::ChatWorkItem& item,
                                           const std::string& userMobile);

// Reopening is offered in state "2", and in "4" while no expert holds it.
bool canReopenQuestion(const chatcore::ChatWorkItem& item);

// Nobody has the question yet: the server's "0", or the state of the notice
// the app stores itself as the question is submitted.
bool isAwaitingDispatch(const std::string& state);

// The chat's word for a question's stored or reported state: "2" for one
// awaiting its asker's closing ("6"), "0" for one awaiting dispatch.
std::string questionChatState(const std::string& status);

}  // namespace chatscreen
