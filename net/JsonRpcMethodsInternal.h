#pragma once
// Small helpers shared by the wrapper sources of JsonRpcMethods.

#include <string_view>

#include "platform/foundation/Json.h"

class MySingleton;

namespace net::detail {

// Copies the caller's value under `inputKey` to `member`; an absent value
// leaves the member out.
inline void copyInput(foundation::Json& body, const foundation::Json& input,
                      std::string_view inputKey, std::string_view member) {
    if (!input.is_object())
        return;
    auto it = input.find(inputKey);
    if (it != input.end() && !it->is_null())
        body[std::string(member)] = *it;
}

// Sets `member` unless the value is absent.
template <class Optional>
void setIfPresent(foundation::Json& body, std::string_view member, const Optional& value) {
    if (value)
        body[std::string(member)] = *value;
}

// The refresh of a shown text the user already has (the own nickname, the
// own label): only a JSON string replaces it. A reply without one, or with a
// member of another type, tells nothing new and the known text stays.
// Returns whether the text was stored.
bool refreshShownText(MySingleton& app, std::string_view key, const foundation::Json& reply,
                      std::string_view member);

}  // namespace net::detail
