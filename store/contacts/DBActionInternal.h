#pragma once
// Small helpers the theme files of DBAction share.

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace contacts::internal {

// A member of a dictionary from a caller or the server, as text: texts as
// they are, numbers as decimal text, anything else as absent.
inline std::optional<std::string> jsonText(const foundation::Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number())
        return it->dump();
    return std::nullopt;
}

}  // namespace contacts::internal
