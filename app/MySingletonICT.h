#pragma once
// The project theme: the keys by which project rooms, business-item rooms and
// project invitations are told from other conversations.

#include <string>

#include "app/MySingletonCategory.h"
#include "app/RoomIdPrefixes.h"

class MySingletonICT : public MySingletonCategory<MySingletonICT> {
  public:
    std::string getICTRoomIDPreStr() const { return std::string(kICTRoomIDPreStr); }
    std::string getBusinessItemRoomIDStr() const { return std::string(kBusinessItemRoomIDStr); }
    std::string getInviteMessagePreStr() const { return std::string(kInviteMessagePreStr); }
};
