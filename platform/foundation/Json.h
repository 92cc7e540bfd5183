#pragma once
// The dictionary and array type of the app: records from the server, user
// info of notifications, property-list contents.

#include <nlohmann/json.hpp>

namespace foundation {

using Json = nlohmann::json;

}  // namespace foundation
