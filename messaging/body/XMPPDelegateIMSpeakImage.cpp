#include "messaging/body/XMPPDelegateIMSpeakImage.h"

#include "messaging/body/MessageKinds.h"
#include "store/messages/MessageInfo.h"

namespace messaging {

namespace {

const std::string kNeither =
    std::string(kinds::kPlaceholder) + ";" + std::string(kinds::kPlaceholder);

}  // namespace

std::optional<std::string> XMPPDelegateIMSpeakImage::getDbSpeakImageOrRecordFromServerUrl(
    const std::optional<std::string>& serverId, const MessageInfo* info, int flag) {
    if (flag < 0 || flag > 2)
        return std::nullopt;
    if (!serverId || !info || serverId->size() <= 9)
        return kNeither;
    const std::string serverPart = serverId->size() > kinds::kFileGroupPrefix.size()
                                       ? serverId->substr(kinds::kFileGroupPrefix.size())
                                       : std::string();

    const MessageInfo::Text& field = flag == 0   ? info->mBigImageOrRecordURL
                                     : flag == 1 ? info->mSmallImageURL
                                                 : info->mBigImaggOrRecordName;
    if (!field || field->empty())
        return serverPart + ";" + std::string(kinds::kPlaceholder);
    const auto cut = field->find(';');
    if (cut == std::string::npos || field->find(';', cut + 1) != std::string::npos)
        return kNeither;
    return serverPart + ";" + field->substr(cut + 1);
}

}  // namespace messaging
