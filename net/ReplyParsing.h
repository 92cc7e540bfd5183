#pragma once
// Replies of the servers are read through here: members as texts the way the
// servers mean them (codes sometimes arrive as numbers), and the content types
// each kind of reply may carry. The JSON itself is parsed by
// foundation::parseBoundedJson.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace net {

// The member as text: a string as it stands, a number written out. Nothing
// for another kind, a missing member or a value that is not an object.
std::optional<std::string> memberText(const foundation::Json& object, std::string_view key);
// As memberText, "" when there is none.
std::string memberTextOr(const foundation::Json& object, std::string_view key,
                         std::string_view fallback = {});
bool hasMember(const foundation::Json& object, std::string_view key);

// The media type of a Content-Type field, lower case, without parameters.
std::string mediaType(std::string_view contentType);
// JSON replies: application/json, text/json, text/javascript, text/html, text/plain.
bool isAcceptedJsonType(std::string_view contentType);
// XML replies: application/xml, text/xml, text/html, application/xhtml+xml.
bool isAcceptedXmlType(std::string_view contentType);

}  // namespace net
