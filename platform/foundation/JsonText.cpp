#include "platform/foundation/JsonText.h"

namespace foundation {

std::optional<std::string> jsonText(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return value.dump();
    return std::nullopt;
}

std::optional<std::string> jsonMemberText(const Json& object, std::string_view name) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(name);
    return it == object.end() ? std::nullopt : jsonText(*it);
}

std::string jsonMemberTextOr(const Json& object, std::string_view name, std::string_view fallback) {
    auto text = jsonMemberText(object, name);
    return text ? std::move(*text) : std::string(fallback);
}

}  // namespace foundation
