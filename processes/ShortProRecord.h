#pragma once
// The short-process record as the screens read it: the room prefixes that
// decide which list and badge a conversation feeds, the notification of new
// messages, and the state texts of the list rows and the status screen.

#include <string>
#include <string_view>

#include "app/MySingletonTDShortPro.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/Json.h"

namespace processes {

inline constexpr const char* kListNewMessage = "ListNewMessage";
// The short-process notice style: the process itself changed.
inline constexpr std::string_view kShortProNoticeStyle = "1002";

inline bool isShortProRoom(std::string_view jid) {
    return MySingletonTDShortPro::isShortProRoomID(jid);
}

// "%@[%@]" of `myName` and `serial_no`.
std::string shortProTitle(const foundation::Json& record);

// A member of a record as text ("" when absent or of another type).
std::string field(const foundation::Json& record, const char* key);

}  // namespace processes
