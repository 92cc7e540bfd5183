#pragma once
// A speaking picture (extension type 4) packs its three files into three
// text fields of one message row, each "<server part>;<local part>":
// flag 0 the big picture (big image URL), flag 1 the small picture (small
// image URL), flag 2 the voice clip (big image name). "kovara" on either
// side means that part does not exist yet.

#include <optional>
#include <string>

class MessageInfo;

namespace messaging {

class XMPPDelegateIMSpeakImage {
  public:
    // The packed text for the field the flag names, given a server file id
    // as the body carries it (with its storage group); nothing for a flag
    // other than 0, 1, 2.
    static std::optional<std::string> getDbSpeakImageOrRecordFromServerUrl(
        const std::optional<std::string>& serverId, const MessageInfo* info, int flag);
};

}  // namespace messaging
