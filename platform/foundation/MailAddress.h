#pragma once
// Checks on mail addresses typed by a user or handed over the network.

#include <cstddef>
#include <string_view>

namespace foundation {

// Longest address a mail gateway delivers to, in bytes.
inline constexpr std::size_t kMaxMailAddressBytes = 254;

// An address as a mail gateway takes it: one "@" between a local part and a
// domain with a dot (not at either end), at most kMaxMailAddressBytes long,
// with no blank, control character or list separator (",", ";", "<", ">").
bool isMailAddress(std::string_view address);

}  // namespace foundation
