#pragma once
// Message digests (OpenSSL EVP).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Codecs.h"

namespace foundation {

using Md5Digest = std::array<std::uint8_t, 16>;

Md5Digest md5(std::string_view bytes);
// 32 hexadecimal digits.
std::string md5Hex(std::string_view bytes, HexCase letterCase = HexCase::Lower);

}  // namespace foundation
