#pragma once
// Reading members of server dictionaries as texts, the way the app's replies
// carry them: a text as it stands, a number as its decimal text, anything
// else (or nothing) as absent.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

inline std::optional<std::string> jsonMemberText(const foundation::Json& object,
                                                 std::string_view name) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number())
        return it->dump();
    return std::nullopt;
}

inline std::string jsonMemberTextOr(const foundation::Json& object, std::string_view name,
                                    std::string fallback = {}) {
    return jsonMemberText(object, name).value_or(std::move(fallback));
}
