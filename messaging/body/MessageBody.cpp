#include "messaging/body/MessageBody.h"

namespace messaging::body {

BodyForm formOf(std::string_view body) {
    if (body.starts_with(kExtendMarker))
        return BodyForm::kExtension;
    if (body.starts_with(kFileMarker))
        return BodyForm::kFile;
    if (body.starts_with(kChatroomMarker))
        return BodyForm::kRoomMemberNotice;
    if (body == kServerReceipt)
        return BodyForm::kServerReceipt;
    if (body == kPeerReceivedReceipt)
        return BodyForm::kPeerReceived;
    if (body == kPeerReadReceipt)
        return BodyForm::kPeerRead;
    if (body == kClientReceipt)
        return BodyForm::kClientReceipt;
    return BodyForm::kText;
}

std::string_view fieldOf(std::string_view body, std::string_view key) {
    if (body.empty() || key.empty())
        return {};
    const auto at = body.find(key);
    if (at == std::string_view::npos)
        return {};
    const std::string_view value = body.substr(at + key.size());
    return value.substr(0, value.find(kFieldSeparator));
}

std::map<std::string, std::string> parseFields(std::string_view body) {
    std::map<std::string, std::string> fields;
    for (;;) {
        const auto cut = body.find(kFieldSeparator);
        const std::string_view piece = body.substr(0, cut);
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            fields.insert_or_assign(std::string(piece), std::string());
        } else {
            fields.insert_or_assign(std::string(piece.substr(0, eq)),
                                    std::string(piece.substr(eq + 1)));
        }
        if (cut == std::string_view::npos)
            break;
        body.remove_prefix(cut + kFieldSeparator.size());
    }
    return fields;
}

bool isRoomLink(std::string_view body) {
    return body.starts_with("http") && body.find(kRoomLinkMarker) != std::string_view::npos;
}

namespace {

foundation::Result<std::string> build(std::string_view marker, const Fields& fields) {
    std::size_t size = marker.size();
    for (const auto& [key, value] : fields) {
        if (value.find(kFieldSeparator) != std::string_view::npos) {
            return foundation::Status::error("the value of \"" + std::string(key) +
                                             "\" holds the field separator");
        }
        size += kFieldSeparator.size() + key.size() + 1 + value.size();
    }
    std::string text;
    text.reserve(size);
    text.append(marker);
    for (const auto& [key, value] : fields)
        text.append(kFieldSeparator).append(key).append("=").append(value);
    return text;
}

}  // namespace

foundation::Result<std::string> extensionBody(std::string_view type, const Fields& fields) {
    Fields all;
    all.reserve(fields.size() + 1);
    all.emplace_back("type", type);
    all.insert(all.end(), fields.begin(), fields.end());
    return build(kExtendMarker, all);
}

foundation::Result<std::string> pictureBody(std::string_view fileId, std::string_view smallFileId,
                                            std::int64_t fileSize, std::string_view fileName) {
    const std::string size = std::to_string(fileSize);
    return build(kFileMarker, {{"fileid", fileId},
                               {"smallfileid", smallFileId},
                               {"filename", fileName},
                               {"filesize", size},
                               {"filetype", "pic"}});
}

foundation::Result<std::string> videoBody(std::string_view fileId, std::string_view smallFileId,
                                          std::string_view fileName, std::int64_t fileSize) {
    const std::string size = std::to_string(fileSize);
    return build(kFileMarker, {{"fileid", fileId},
                               {"smallfileid", smallFileId},
                               {"filename", fileName},
                               {"filesize", size},
                               {"filetype", "video"}});
}

foundation::Result<std::string> voiceBody(std::string_view fileId, std::string_view fileName,
                                          std::string_view fileSize) {
    return build(
        kFileMarker,
        {{"fileid", fileId}, {"filename", fileName}, {"filesize", fileSize}, {"filetype", "call"}});
}

foundation::Result<std::string> locationBody(std::string_view coor, std::string_view longitude,
                                             std::string_view latitude, std::string_view place,
                                             std::optional<std::string_view> subtype) {
    Fields fields{{"coor", coor}, {"long", longitude}, {"lat", latitude}, {"loc", place}};
    if (subtype)
        fields.emplace_back("subtype", *subtype);
    return extensionBody("2", fields);
}

foundation::Result<std::string> expressionBody(std::string_view name, std::string_view desc) {
    return extensionBody("3", {{"name", name}, {"desc", desc}});
}

foundation::Result<std::string> documentBody(std::string_view fileId, std::string_view name,
                                             std::string_view size) {
    return extensionBody("8", {{"url", fileId}, {"name", name}, {"size", size}});
}

std::string shakeBody() {
    return std::string(kExtendMarker) + "|||type=28";
}

}  // namespace messaging::body
