#pragma once
// Where a chat core reads its rows: the stored messages of one conversation,
// oldest first. The chat screen reads the message store (plain or question
// form); the project room reads its own tables. Every call runs on the main
// thread, but the engine goes on storing arrivals on its own queue: two
// calls in a row may see different rows.

#include <optional>
#include <string>
#include <vector>

#include "store/messages/MessageInfo.h"

namespace chatcore {

class ChatRowSource {
  public:
    virtual ~ChatRowSource() = default;
    // How many messages the conversation has stored.
    virtual int count() = 0;
    // The page reads (page, newest, before) may keep only the beginning of a
    // long text, marked mMessageCut; byId reads the whole row.
    // At most `count` messages after skipping `start` of the oldest, oldest first.
    virtual std::vector<MessageInfo> page(int count, int start) = 0;
    // The newest `number` messages, oldest first.
    virtual std::vector<MessageInfo> newest(int number) = 0;
    // At most `count` messages stored right before the message `messageId`,
    // oldest first, found by that message's place rather than by counting
    // from the oldest (a long history costs no walk over it); nothing when
    // the message is not stored any more.
    virtual std::optional<std::vector<MessageInfo>> before(const std::string& messageId,
                                                           int count) = 0;
    // The stored copy of one message; nothing when it is not stored.
    virtual std::optional<MessageInfo> byId(const std::string& messageId) = 0;
};

}  // namespace chatcore
