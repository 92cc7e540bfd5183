#pragma once
// JSON texts from the network are read through here: size and nesting depth
// are bounded before the parser sees the text, and a bad text is a Status
// that names what is wrong, never an exception.

#include <cstddef>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace foundation {

struct JsonLimits {
    std::size_t maxBytes = 1024 * 1024;
    int maxDepth = 64;  // arrays and objects inside one another
};

Result<Json> parseBoundedJson(std::string_view text, const JsonLimits& limits);
// As parseBoundedJson, and the value must be an object.
Result<Json> parseBoundedJsonObject(std::string_view text, const JsonLimits& limits);

}  // namespace foundation
