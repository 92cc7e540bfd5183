#pragma once
// What an opener tells the chat screen about the conversation it opens:
// which conversation, where it was opened from, and the record of the
// question, process or business the chat belongs to. The conversation list
// fills it today; the question, process and business screens fill the rest
// of it, so every way into a chat is this one record.

#include <functional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"

struct IMChatOpening {
    // Kinds of opener (imViewType).
    enum ViewType {
        kPlainChat = 0,       // the conversation list, the personal page
        kExpertGroup = 1,     // the question and short-process content list
        kQuestionDetail = 2,  // the question detail
        kShortProcess = 3,    // the short-process status
        kBusiness = 4,        // the business opportunity screens
    };

    std::string imMode;  // "chat", "room" or "gs"
    std::string imJID;   // the conversation key
    std::string otherName;
    std::string imComeFrom = "IM";
    std::string queId;
    std::string queState;
    bool isShowQuestionMsg = false;
    // The user's own avatar on own rows.
    ui::Image myAvatar;
    int imViewType = kPlainChat;
    // The mobile of the handling expert or current handler.
    std::string firstExp;
    // The opener's record of the question or short process ("asker",
    // "serial_no", "sid", ...).
    foundation::Json listQueInfo = foundation::Json::object();
    bool isRateExpert = false;
    std::string businessId;
    std::string businessType;
    // The opener's reload, called when a business chat that changed the
    // opportunity is left.
    std::function<void(bool)> isReloadTableView;
};
