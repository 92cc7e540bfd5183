#pragma once
// Reading and writing pictures: JPEG (libjpeg-turbo), PNG (libpng) and the
// first frame of a GIF (giflib).
//
// Pictures arrive from peers and servers, so every decoder is bounded: a
// picture larger than the limits below, a truncated file or one the library
// rejects comes back as an error value, never as a crash or a half picture.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace media {

struct DecodeLimits {
    // 64 megapixels is well above any phone camera.
    std::uint64_t maxPixels = kMaxImagePixels;
    int maxDimension = 32767;
    // Progressive JPEGs can carry thousands of tiny scans, each a full pass.
    int maxJpegScans = 256;
};

enum class ImageFormat { kUnknown, kJpeg, kPng, kGif };

// Sniffs the first bytes.
ImageFormat detectFormat(std::string_view data);
// The data begins with "GIF8".
bool isGif(std::string_view data);

// Any supported format; a GIF gives its first frame. `scale` is the scale the
// picture gets (pixels per point).
foundation::Result<Image> decodeImage(std::string_view data, double scale = 1,
                                      const DecodeLimits& limits = {});
foundation::Result<Image> decodeJpeg(std::string_view data, double scale = 1,
                                     const DecodeLimits& limits = {});
foundation::Result<Image> decodePng(std::string_view data, double scale = 1,
                                    const DecodeLimits& limits = {});
// The first frame drawn on the GIF's logical screen (transparent where the
// frame does not cover it).
foundation::Result<Image> gifFirstFrame(std::string_view data, double scale = 1,
                                        const DecodeLimits& limits = {});

// JPEG at `quality` between 0 and 1, as the phone takes it (0.9 is libjpeg's
// 90). JPEG has no alpha: the picture is flattened onto black, which is what
// dropping the alpha of premultiplied pixels gives.
foundation::Result<std::string> jpegRepresentation(const Image& image, double quality);
// PNG, RGBA or RGB when the picture is opaque.
foundation::Result<std::string> pngRepresentation(const Image& image);

}  // namespace media
