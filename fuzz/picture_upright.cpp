// A peer's photo through the upright, reduced-size path: the Exif block and
// the frame header are read with checked offsets, and whatever decodes must
// come back whole and no larger than asked.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/media/PictureLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int orientation = static_cast<int>(media::jpegOrientation(bytes));
    if (orientation < 1 || orientation > 8) __builtin_trap();
    (void)media::jpegDimensions(bytes);
    media::DecodeLimits limits;
    limits.maxPixels = 1 << 20;
    limits.maxDimension = 4096;
    limits.maxJpegScans = 64;
    if (auto image = media::decodeUpright(bytes, 64, 1, limits)) {
        if (std::max(image->pixelWidth(), image->pixelHeight()) > 64) __builtin_trap();
        if (image->bitmap().pixels.size() !=
            static_cast<std::size_t>(image->pixelWidth()) * image->pixelHeight())
            __builtin_trap();
    }
    return 0;
}
