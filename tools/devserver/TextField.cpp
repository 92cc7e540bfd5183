#include "tools/devserver/TextField.h"

#include "platform/foundation/JsonText.h"

namespace devserver {

using foundation::Json;

std::string textField(const Json& object, std::string_view key) {
    // Codes come as texts or integers; a float is read as nothing, like a
    // boolean or a list.
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end() && it->is_number_float())
            return {};
    }
    return foundation::jsonMemberTextOr(object, key);
}

}  // namespace devserver
