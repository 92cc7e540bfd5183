#pragma once
// What the system-message theme asks of the rest of the app beyond the
// engine and the room services: the sign-in, the version check, avatars,
// dates and the conversation keys of notices.

#include <functional>
#include <optional>
#include <string>

#include "messaging/rooms/RoomServices.h"

namespace messaging::system {

class SystemServices : public rooms::RoomServices {
  public:
    // Conversation keys of red packets and invitations.
    virtual std::string getRedPacketsRoomIDPreStr() = 0;
    virtual std::string getInviteMessagePreStr() = 0;
    // "yyyy-MM-dd HH:mm:ss" of the user's sign-in.
    virtual std::string userLoginDate() = 0;
    // Milliseconds since 1970 as "yyyy-MM-dd HH:mm:ss"; nothing when unreadable.
    virtual std::optional<std::string> getAvailableTimeWithMillisecond(
        const std::string& milliseconds) = 0;
    // Signs the user out (another terminal signed in).
    virtual void reSignInForSwitchAccount(int flag) = 0;
    virtual void checkOutUpdate() = 0;
    // Avatars: the map's timestamp and file name for a mobile, and the
    // request; `done` runs once when the request has ended, however it ended
    // (also when it was never sent), on any thread.
    virtual std::string getImageTimeStampForMobile(const std::string& mobile) = 0;
    virtual std::string getImageFileNameForMobile(const std::string& mobile) = 0;
    virtual void JsonDownloadOthersPicture(const foundation::Json& input,
                                           std::function<void()> done) = 0;
};

}  // namespace messaging::system
