#pragma once
// A conversation's stored row by its id, read again from the store (in a
// question chat with the question's id): what the row's actions act on,
// rather than the record a cell was built from.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/core/ChatConversation.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

inline MessageInfo storedRow(const ChatConversation& conversation,
                             const std::function<std::shared_ptr<IMDBAction>()>& store,
                             const std::string& messageId) {
    auto db = store ? store() : nullptr;
    if (!db)
        return {};
    if (conversation.isQuestion())
        return db->TDGetOneMessageInfoByID(messageId, conversation.queId);
    return db->GetOneMessageInfoByID(messageId);
}

}  // namespace chatcore
