#pragma once
// Values of dictionaries from the servers read as texts, the way the replies
// carry them: a text as it stands, a number as its decimal text, anything
// else (or nothing, or a member of a value that is not an object) as absent.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace foundation {

std::optional<std::string> jsonText(const Json& value);
std::optional<std::string> jsonMemberText(const Json& object, std::string_view name);
std::string jsonMemberTextOr(const Json& object, std::string_view name,
                             std::string_view fallback = {});

}  // namespace foundation
