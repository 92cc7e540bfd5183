#pragma once
// Reading the notices the server says in rooms, for the handler tests.

#include <string>

namespace devserver::testing {

// Whether the notice body holds the whole field (`key=value`).
inline bool has(const std::string& body, const std::string& field) {
    const std::string needle = "|||" + field;
    const auto at = body.find(needle);
    if (at == std::string::npos)
        return false;
    const auto end = at + needle.size();
    return end == body.size() || body.compare(end, 3, "|||") == 0;
}

}  // namespace devserver::testing
