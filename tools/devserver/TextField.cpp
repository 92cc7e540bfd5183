#include "tools/devserver/TextField.h"

namespace devserver {

using foundation::Json;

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
