#pragma once
// Random (version 4) UUIDs in the phone's text form: 36 characters, upper-case
// hex, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". Message ids are made this way.

#include <string>

namespace foundation {

std::string newUuidString();

}  // namespace foundation
