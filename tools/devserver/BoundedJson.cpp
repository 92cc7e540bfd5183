#include "tools/devserver/BoundedJson.h"

#include <string>

namespace devserver {

using foundation::Json;
using foundation::Result;
using foundation::Status;

namespace {

// Deepest nesting of arrays and objects, strings skipped. Stops early once
// the limit is passed so a hostile text costs no more than its length.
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

}  // namespace

Result<Json> parseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) {
        return Status::error("JSON text of " + std::to_string(text.size()) +
                             " bytes exceeds the limit of " + std::to_string(limits.maxBytes));
    }
    if (nestingDepth(text, limits.maxDepth) > limits.maxDepth) {
        return Status::error("JSON nesting deeper than " + std::to_string(limits.maxDepth));
    }
    // The parser reports through exceptions; they end here, as a Status.
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return Status::error(std::string("malformed JSON: ") + e.what());
    }
}

Result<Json> parseJsonObject(std::string_view text, const JsonLimits& limits) {
    auto value = parseJson(text, limits);
    if (!value)
        return value.status();
    if (!value->is_object())
        return Status::error("the JSON text is not an object");
    return value;
}

std::string textField(const Json& object, std::string_view key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->dump();
    return {};
}

}  // namespace devserver
