#pragma once
// Locations in a chat: the "+" panel's location item opens the map in send
// mode, and the location that screen posts becomes a location message of this
// conversation; a tap on a location row opens the map in view mode.
//
// Only the map screen this chat opened is listened to: its notification
// carries it as sender, so two chats alive on the navigation stack never
// both store the same location.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatSender.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;
class LocationServiceViewController;
class MySingleton;

namespace ui {
class NavigationController;
}

namespace chatcore {

class ChatLocation {
  public:
    ChatLocation(const ChatConversation& conversation, std::function<std::shared_ptr<IMDBAction>()> store,
                 ChatSender& sender, MySingleton& app, foundation::NotificationCenter& center,
                 std::function<ui::NavigationController*()> navigation);
    ~ChatLocation();
    ChatLocation(const ChatLocation&) = delete;
    ChatLocation& operator=(const ChatLocation&) = delete;

    // The location item of the "+" panel: the map in send mode.
    std::shared_ptr<LocationServiceViewController> openToSend();
    // A tap on a location row: the map in view mode at the row's place;
    // null (nothing opens) for a row without longitude and latitude.
    std::shared_ptr<LocationServiceViewController> openRow(const MessageInfo& row);

    // The location dictionary (coor, long, lat, loc) as a message of this
    // conversation: stored, shown and sent. A dictionary that makes no body
    // (none, or a question chat without its question) stores and sends nothing.
    ChatSender::Result sendLocationMsg(const foundation::Json& dic);

  private:
    void listenTo(const LocationServiceViewController* screen);
    std::shared_ptr<LocationServiceViewController> makeScreen() const;

    const ChatConversation& conversation_;
    std::function<std::shared_ptr<IMDBAction>()> store_;
    ChatSender& sender_;
    MySingleton& app_;
    foundation::NotificationCenter& center_;
    std::function<ui::NavigationController*()> navigation_;
    foundation::NotificationCenter::Token token_ = 0;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
