#include "net/ReplyParsing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace net {

using foundation::Json;

namespace {

bool typeIn(std::string_view contentType, const std::array<std::string_view, 5>& accepted) {
    const std::string type = mediaType(contentType);
    return std::find(accepted.begin(), accepted.end(), type) != accepted.end();
}

}  // namespace

std::optional<std::string> memberText(const Json& object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->dump();
    if (it->is_number_float()) {
        // A whole number sent as 2.0 means "2". Outside the range of long long
        // the conversion is undefined, so such values stay as written.
        const double v = it->get<double>();
        if (std::fabs(v) < 0x1p63 && v == std::trunc(v))
            return std::to_string(static_cast<long long>(v));
        return it->dump();
    }
    return std::nullopt;
}

std::string memberTextOr(const Json& object, std::string_view key, std::string_view fallback) {
    auto text = memberText(object, key);
    return text ? *text : std::string(fallback);
}

bool hasMember(const Json& object, std::string_view key) {
    return object.is_object() && object.contains(key) && !object.at(std::string(key)).is_null();
}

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
