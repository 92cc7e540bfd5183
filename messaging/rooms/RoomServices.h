#pragma once
// What the room themes ask of the rest of the app beyond the engine: names,
// the room sync's queries, the screens around a room, file cleaning and the
// store's upgrade mark. AppRoomServices answers from the services singleton;
// tests use FakeRoomServices.

#include <string>

#include "platform/foundation/Json.h"
#include "store/messages/MessageInfo.h"

namespace messaging::rooms {

class RoomServices {
  public:
    virtual ~RoomServices() = default;

    // The display name of a mobile number or address.
    virtual std::string getNameByMobile(const std::string& mobile) = 0;
    // The message store's upgrade mark ("10" once every file is upgraded).
    virtual std::string databaseVersion() = 0;
    // Room ids of business items begin with this.
    virtual std::string getBusinessItemRoomIDStr() = 0;
    // A fresh message id.
    virtual std::string createUUIDForMessage() = 0;

    // --- The room sync ---
    virtual void changeRoomNewSubject(const std::string& subject, const std::string& room) = 0;
    virtual void updateRoomSubjectWhenRoomMemberChange(const std::string& room) = 0;
    // Fetches one room and its members; {userJid, roomJID, toJid, id, timestamp, Json_Type}.
    virtual void goToJsonQueryOneRoomAndMemberList(const foundation::Json& request) = 0;

    // --- Files and screens ---
    // Deletes the local files a message points to.
    virtual void deleteMessageFiles(const MessageInfo& message) = 0;
    // The main tab bar's selected tab (main thread).
    virtual int getSelectedIndex() = 0;
    // Selects the tab and returns its navigation stack to its root (main thread).
    virtual void popTabToRoot(int tab, bool select) = 0;
};

}  // namespace messaging::rooms
