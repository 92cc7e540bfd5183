#pragma once
// Members of requests, seed files and Prosody's replies read as texts.

#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace devserver {

// The member as text when it is a string; numbers are written out, since some
// clients send codes as numbers. Empty for anything else or when absent.
std::string textField(const foundation::Json& object, std::string_view key);

}  // namespace devserver
