#pragma once
// Every JSON text that arrives over the network is read through here: its size
// and nesting depth are bounded before the parser sees it, and a bad text is a
// Status that names what is wrong, never an exception.

#include <cstddef>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace devserver {

struct JsonLimits {
    std::size_t maxBytes = 1024 * 1024;
    int maxDepth = 64;
};

foundation::Result<foundation::Json> parseJson(std::string_view text, const JsonLimits& limits);
// As parseJson, and the value must be an object.
foundation::Result<foundation::Json> parseJsonObject(std::string_view text,
                                                     const JsonLimits& limits);

// The member as text when it is a string; numbers are written out, since some
// clients send codes as numbers. Empty for anything else or when absent.
std::string textField(const foundation::Json& object, std::string_view key);

}  // namespace devserver
