#include "platform/foundation/BoundedJson.h"

#include <algorithm>
#include <string>

namespace foundation {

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

Result<Json> parseBoundedJson(std::string_view text, const JsonLimits& limits) {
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

Result<Json> parseBoundedJsonObject(std::string_view text, const JsonLimits& limits) {
    auto value = parseBoundedJson(text, limits);
    if (!value)
        return value.status();
    if (!value->is_object())
        return Status::error("the JSON text is not an object");
    return value;
}

}  // namespace foundation
