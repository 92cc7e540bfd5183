#pragma once
// Byte order of the 0xAARRGGBB pixel words in memory, for libraries that
// read and write pixels as bytes.

#include <bit>

namespace media {

inline constexpr bool kLittleEndian = std::endian::native == std::endian::little;

}  // namespace media
