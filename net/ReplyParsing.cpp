#include "net/ReplyParsing.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace net {

using foundation::Json;
using foundation::Status;

namespace {

// The deepest nesting of arrays and objects, counted outside strings; stops
// counting once `limit` is passed.
int nestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

bool typeIn(std::string_view contentType, const std::array<std::string_view, 5>& accepted) {
    const std::string type = mediaType(contentType);
    return std::find(accepted.begin(), accepted.end(), type) != accepted.end();
}

}  // namespace

foundation::Result<Json> parseBoundedJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) {
        return Status::error("JSON text of " + std::to_string(text.size()) +
                             " bytes exceeds the limit of " + std::to_string(limits.maxBytes));
    }
    if (nestingDepth(text, limits.maxDepth) > limits.maxDepth) {
        return Status::error("JSON nested deeper than " + std::to_string(limits.maxDepth));
    }
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return Status::error("reply is not JSON");
    return value;
}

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
        double v = it->get<double>();
        if (v == static_cast<double>(static_cast<long long>(v)))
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
