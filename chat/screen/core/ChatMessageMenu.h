#pragma once
// The long-press menu of a message row: copy, delete, delete all and
// (for shared cards) more, plus adding a message to the favourites. The
// pressed message is remembered by its id, and every action finds its row
// by that id when it runs, so rows that arrived or left in between never
// make an action hit another message.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/screen/core/ChatConversation.h"
#include "platform/ui/MenuController.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;
class MySingleton;

namespace chatcore {

class ChatRowWindow;

class ChatMessageMenu {
  public:
    static constexpr const char* kCopyAction = "imCopy:";
    static constexpr const char* kDeleteAction = "imDelete:";
    static constexpr const char* kDeleteAllAction = "imDeleteAll:";
    static constexpr const char* kMoreAction = "imMore:";
    static constexpr const char* kCollectAction = "imCollect:";
    // Sent by other senders of the responder chain, never offered by the menu.
    static constexpr const char* kCallSenderAction = "DorvaMobile:";
    static constexpr const char* kReplySenderAction = "DorvaReply:";

    ChatMessageMenu(const ChatConversation& conversation,
                    std::function<std::shared_ptr<IMDBAction>()> store, MySingleton& app,
                    ChatRowWindow& window);

    static bool canMessageInfoCopy(const MessageInfo& row);
    // The items for a row, in order.
    static std::vector<ui::MenuItem> itemsFor(const MessageInfo& row);

    // A long press began on a row: remembers the message.
    void press(const MessageInfo& row) { pressed_ = row; }
    const std::optional<MessageInfo>& pressed() const { return pressed_; }

    // The text that copy puts on the pasteboard; nothing for rows that are not copyable.
    std::optional<std::string> copyText() const;
    // Deletes the pressed message from the store, its files and its row;
    // the removed row's index (nothing when no row shows it any more).
    std::optional<int> deletePressed();
    // Deletes a shown message by id (and its file); its former row index.
    std::optional<int> deleteMessage(const std::string& messageId);
    // Deletes every message the screen shows (of the question, in a question
    // chat; every row of a project room) and remembers their ids, so no
    // fetch or redelivery brings them back; a room is marked as loaded.
    // False, with every row kept, when the store could not delete them.
    bool deleteAll();
    // Adds a message to the favourites once; false when it was there already.
    bool collect(const MessageInfo& row);

    // The conversation-list row after a deletion: the newest remaining
    // message (of the question, in a question chat).
    void refreshListRow();

  private:
    const ChatConversation& conversation_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
    MySingleton& app_;
    ChatRowWindow& window_;
    std::optional<MessageInfo> pressed_;
};

}  // namespace chatcore
