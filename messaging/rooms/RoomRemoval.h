#pragma once
// Removing a room the user no longer belongs to (removed by a member,
// dissolved by the server): its attributes, settings, recorded ids, the
// files of its messages, its badge count, its conversation and messages.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace messaging {
class XMPPDelegate;
}

namespace messaging::rooms {

class RoomServices;

// Closes the room's chat when it is open: the chat screen is told, and the
// tab is returned to its root on the main thread.
void closeOpenRoom(XMPPDelegate& engine, const std::shared_ptr<RoomServices>& services,
                   const std::string& room, bool onlyListTabs);

// Deletes everything of the room, tells the themes the user left it
// (EngineExtensions::roomLeft) and posts ListNewMessage.
void deleteRoomAndHistory(XMPPDelegate& engine, RoomServices& services, const std::string& room);

// "%@" placeholders filled in order; a missing argument leaves the rest empty.
std::string formatText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace messaging::rooms
