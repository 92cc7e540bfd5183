// Pictures as they arrive from peers and servers: the bytes through the
// sniffing decoder and each format's own, with limits small enough that the
// fuzzer spends its time in the parsers rather than in huge allocations. A
// decoded picture must be whole, and survive the transforms and encoders.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void exercise(const media::Image& image) {
    check(!image.isNull());
    check(image.bitmap().pixels.size() ==
          static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight());
    const media::Image small = media::scaled(image, 7, 5);
    check(small.pixelWidth() == 7 && small.pixelHeight() == 5);
    check(media::pngRepresentation(small).isOk());
    check(media::jpegRepresentation(small, 0.5).isOk());
    const media::Image nine = media::resizedImage(image.stretchableImage(1, 1), 9, 9, 1);
    check(nine.pixelWidth() == 9);
    (void)media::withRoundedCorners(media::cropped(image, 1, 1, 8, 8), 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    media::DecodeLimits limits;
    limits.maxPixels = 1 << 20;
    limits.maxDimension = 4096;
    limits.maxJpegScans = 64;
    if (auto image = media::decodeImage(bytes, 1, limits)) {
        exercise(*image);
    }
    // Each decoder on its own, whatever the first bytes say.
    (void)media::decodePng(bytes, 2, limits);
    (void)media::decodeJpeg(bytes, 2, limits);
    (void)media::gifFirstFrame(bytes, 2, limits);
    return 0;
}
