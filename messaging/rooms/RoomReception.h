#pragma once
// Room messages as the server delivers them (with its delay stamp): repeats,
// rooms that are not the user's (another host's, one the user never entered
// or is not listed in) and work-item steps said by anyone but the system
// account are dropped, each kind goes to its
// receiver, accepted ids are recorded, the screens hear of it and the room
// gets its receipt. Also the room's subject changes.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/xmpp/Element.h"

class IMDBAction;

namespace messaging {
class XMPPDelegate;
}

namespace messaging::rooms {

class RoomServices;
class RoomOperations;

// Whether the store records `ownMobile` as the owner of a room: what a room
// of three parts needs for its words to count, live and in its history.
std::function<bool(const std::string&)> ownsRoomIn(const std::shared_ptr<IMDBAction>& store,
                                                   const std::string& ownMobile);

// The sender's mobile number from a room address "room@host/mobile_resource".
std::string parsingMemberJID(std::string_view from);
// The room's address without the nickname.
std::string parsingRoomJID(std::string_view from);

class RoomReception {
  public:
    using Stanza = xmpp::Element;

    // `operations` tells the rooms this app has entered; it outlives this.
    RoomReception(std::shared_ptr<RoomServices> services, const RoomOperations* operations);
    void attach(const std::shared_ptr<XMPPDelegate>& engine) { engine_ = engine; }

    void receiveGroupChatMessage(const Stanza& message);
    void receiveRoomSubject(const Stanza& message);

    // Messages set aside at most (the oldest goes first): a dropped one
    // still comes with the room's history at the next entry.
    static constexpr std::size_t kSetAsideLimit = 64;

  private:
    bool isRepeat(XMPPDelegate& engine, const std::string& messageId);
    // Judges again the messages of `roomId` its receivers set aside, now
    // that the room has said something new.
    void retakeSetAside(const std::string& roomId);
    // The room `from` speaks for, when it is a room of our conference host
    // that this app entered, or that the store lists the user in (the room
    // list of the operator said so).
    std::optional<std::string> usersRoomOf(XMPPDelegate& engine, std::string_view from);

    std::shared_ptr<RoomServices> services_;
    const RoomOperations* operations_;
    std::weak_ptr<XMPPDelegate> engine_;
    // A receiver set these aside until the phone knows what they belong to
    // (words of a question room heard before the question's notice).
    std::mutex setAsideMutex_;
    std::deque<std::pair<std::string, Stanza>> setAside_;  // guarded by setAsideMutex_
};

}  // namespace messaging::rooms
