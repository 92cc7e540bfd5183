#include "app/IdRules.h"

namespace ids {

namespace {

// Every service account's user name begins with it.
constexpr std::string_view kServiceAccountPrefix = "gz";
// The fourth part of an id whose third part made the room.
constexpr std::string_view kMadeByItsMobile = "0";

}  // namespace

RoomId RoomId::parse(std::string_view id) {
    RoomId room;
    std::string_view third, fourth;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = id.find('_', start);
        const std::string_view part =
            id.substr(start, end == std::string_view::npos ? end : end - start);
        if (room.parts_ == 2)
            room.kind_ = std::string(part);
        else if (room.parts_ == 3)
            third = part;
        else if (room.parts_ == 4)
            fourth = part;
        if (end == std::string_view::npos)
            break;
        ++room.parts_;
        start = end + 1;
    }
    if (room.parts_ >= 4) {
        room.mobile_ = std::string(third);
        room.made_ = fourth == kMadeByItsMobile;
    }
    return room;
}

bool RoomId::isMadeBy(std::string_view mobile) const {
    return made_ && !mobile.empty() && mobile_ == mobile;
}

std::optional<bool> ownRoomByItsId(const RoomId& id, std::string_view userMobile,
                                   std::string_view roleType) {
    if (id.parts() < 4)
        return std::nullopt;
    const bool made = id.isMadeBy(userMobile);
    return roleType == "0" ? made : !made;
}

bool isServiceAccount(std::string_view id) {
    return id.starts_with(kServiceAccountPrefix);
}

}  // namespace ids
