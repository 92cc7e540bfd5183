#pragma once
// Replies of the servers are read through here: JSON is bounded in size and
// nesting before the parser sees it, and members are read as texts the way
// the servers mean them (codes sometimes arrive as numbers).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace net {

struct JsonLimits {
    std::size_t maxBytes = 8u << 20;
    int maxDepth = 64;
};

// A bad text is a Status naming what is wrong, never an exception.
foundation::Result<foundation::Json> parseBoundedJson(std::string_view text,
                                                      const JsonLimits& limits = {});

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
