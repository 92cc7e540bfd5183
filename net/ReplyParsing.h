#pragma once
// The content types each kind of reply may carry. The JSON itself is parsed
// by foundation::parseBoundedJson and its members read through
// platform/foundation/JsonText.h, the one set of readers of network data.

#include <string>
#include <string_view>

namespace net {

// The media type of a Content-Type field, lower case, without parameters.
std::string mediaType(std::string_view contentType);
// JSON replies: application/json, text/json, text/javascript, text/html, text/plain.
bool isAcceptedJsonType(std::string_view contentType);
// XML replies: application/xml, text/xml, text/html, application/xhtml+xml.
bool isAcceptedXmlType(std::string_view contentType);

}  // namespace net
