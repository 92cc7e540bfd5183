#include "net/ReplyParsing.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace net {

namespace {

bool typeIn(std::string_view contentType, const std::array<std::string_view, 5>& accepted) {
    const std::string type = mediaType(contentType);
    return std::find(accepted.begin(), accepted.end(), type) != accepted.end();
}

}  // namespace

std::string mediaType(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front())))
        type.remove_prefix(1);
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
        type.remove_suffix(1);
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool isAcceptedJsonType(std::string_view contentType) {
    static constexpr std::array<std::string_view, 5> kTypes = {
        "application/json", "text/json", "text/javascript", "text/html", "text/plain"};
    return typeIn(contentType, kTypes);
}

bool isAcceptedXmlType(std::string_view contentType) {
    static constexpr std::array<std::string_view, 5> kTypes = {
        "application/xml", "text/xml", "text/html", "application/xhtml+xml", "application/xml"};
    return typeIn(contentType, kTypes);
}

}  // namespace net
