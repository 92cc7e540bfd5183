#pragma once
// The text of a message stanza's body, as every client of the system writes
// and reads it: a plain text, or a marker ("<kind>@@@kovara-vesko@@@v1.0")
// followed by fields, each "|||key=value". There is no escaping: a value ends
// at the next "|||". The same text is stored unchanged in the message store.
//
// Two reading rules, and nothing else, read fields:
// - fieldOf (rule 1): the text after the first occurrence of "key=" anywhere
//   in the body, up to the next "|||". The search ignores field boundaries,
//   so "type=" also matches inside "subtype="; writers therefore put "type"
//   before "subtype" and "fileid" before "smallfileid".
// - parseFields (rule 2): every "|||"-separated piece cut at its first "=";
//   a later piece with the same key wins; the marker becomes a key with an
//   empty value.
// The services singleton offers the same two rules to the screens
// (MySingletonString::getStringFromBody and parseExtenedMessage).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace messaging::body {

inline constexpr std::string_view kExtendMarker = "m1_extend_msg@@@kovara-vesko@@@v1.0";
inline constexpr std::string_view kFileMarker = "m1_file_msg@@@kovara-vesko@@@v1.0";
inline constexpr std::string_view kChatroomMarker = "m1_chatroom_msg@@@kovara-vesko@@@v1.0";
// What a receiving client answers: delivered, and with "|||subtype=1" read.
inline constexpr std::string_view kClientReceipt = "m1_feedback_msg@@@kovara-vesko@@@v1.0";
inline constexpr std::string_view kClientReadReceipt =
    "m1_feedback_msg@@@kovara-vesko@@@v1.0|||subtype=1";
// What the server tells a writer: accepted, delivered, read.
inline constexpr std::string_view kServerReceipt = "server_feedback_msg@@@kovara-vesko@@@v1.0";
inline constexpr std::string_view kPeerReceivedReceipt =
    "server_feedback_client_msg@@@kovara-vesko@@@v1.0";
inline constexpr std::string_view kPeerReadReceipt =
    "server_feedback_client_msg@@@kovara-vesko@@@v1.0|||subtype=1";

inline constexpr std::string_view kFieldSeparator = "|||";
// A text beginning with "http" that holds this names a room in its fields.
inline constexpr std::string_view kRoomLinkMarker = "/e0c9a7f3d2b84615?";

// The six forms of a body; receipts are matched on the whole body, the
// others on its beginning, exactly and case-sensitively.
enum class BodyForm {
    kText,
    kFile,
    kExtension,
    kRoomMemberNotice,
    kClientReceipt,  // a client's own delivered receipt; means nothing to a reader
    kServerReceipt,  // status "1"
    kPeerReceived,   // status "2"
    kPeerRead,       // status "3"
};
BodyForm formOf(std::string_view body);

// Rule 1. `key` is given with its "=" ("type="). Empty when the body or the
// key is empty or the key does not occur. The view points into `body`.
std::string_view fieldOf(std::string_view body, std::string_view key);
// Rule 2.
std::map<std::string, std::string> parseFields(std::string_view body);

// A text that begins with "http" and holds the room-link marker.
bool isRoomLink(std::string_view body);

// ---- Builders, in the field order the readers rely on ----
// A value that holds "|||" would cut its field short and forge the fields
// after it, so the builders refuse it instead of sending a different message.

using Fields = std::vector<std::pair<std::string_view, std::string_view>>;

// The extension marker, "|||type=<type>", then the fields in order.
foundation::Result<std::string> extensionBody(std::string_view type, const Fields& fields = {});
foundation::Result<std::string> pictureBody(std::string_view fileId, std::string_view smallFileId,
                                            std::int64_t fileSize,
                                            std::string_view fileName = "iphone_image_file");
foundation::Result<std::string> videoBody(std::string_view fileId, std::string_view smallFileId,
                                          std::string_view fileName, std::int64_t fileSize);
foundation::Result<std::string> voiceBody(std::string_view fileId,
                                          std::string_view fileName = "iphone_recorder_file",
                                          std::string_view fileSize = "2012");
// Location (type 2); the subtype field only when one is given.
foundation::Result<std::string> locationBody(std::string_view coor, std::string_view longitude,
                                             std::string_view latitude, std::string_view place,
                                             std::optional<std::string_view> subtype = {});
foundation::Result<std::string> expressionBody(std::string_view name, std::string_view desc);
foundation::Result<std::string> documentBody(std::string_view fileId, std::string_view name,
                                             std::string_view size);
std::string shakeBody();

}  // namespace messaging::body
