#pragma once
// Checks on web addresses that came from elsewhere (a server, a message)
// before they are handed on.

#include <cstddef>
#include <string_view>

namespace foundation {

// An http or https address with something after the scheme, at most
// `maxBytes` long, without spaces or control characters: safe to hand to a
// browser as one argument (it can never read as an option or a local file).
bool isPlainWebAddress(std::string_view url, std::size_t maxBytes = 2048);

}  // namespace foundation
