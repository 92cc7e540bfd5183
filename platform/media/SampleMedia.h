#pragma once
// Small media files made from nothing, for the seeded photo library of the
// desktop run, the tests and the benchmarks: a photo-like picture, a JPEG
// carrying an EXIF orientation, an EAN-13 bar code picture and a short
// Motion-JPEG video (AVI). Nothing here reads input from outside.

#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"
#include "platform/media/PictureLoading.h"

namespace media {

// A smooth picture with a hue of its own per seed (gradients, a disc).
Image samplePicture(int pixelWidth, int pixelHeight, int seed);

// JPEG bytes with an APP1 Exif block holding only the orientation tag.
foundation::Result<std::string> jpegWithOrientation(const Image& image, ExifOrientation orientation,
                                                    double quality = 0.9);

// The 95 modules of an EAN-13 symbol for 12 or 13 digits (the check digit
// is computed, or verified when given); error for anything else.
foundation::Result<std::string> ean13Modules(std::string_view digits);
// The symbol drawn black on white with quiet zones, `moduleWidth` pixels per module.
foundation::Result<Image> ean13Picture(std::string_view digits, int moduleWidth = 3, int height = 120);

// An AVI of `frames` JPEG frames of samplePicture-like content.
foundation::Result<std::string> mjpegAvi(int pixelWidth, int pixelHeight, int frames, int fps);

}  // namespace media
