#pragma once
// Small media files made from nothing, for the seeded photo library of the
// desktop run, the tests and the benchmarks: a photo-like picture, a JPEG
// carrying an EXIF orientation, EAN-13 and I2/5 bar code pictures and a short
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

// Interleaved 2 of 5 of an even number of digits (narrow 3 pixels, wide 9),
// black on white; error for anything else.
foundation::Result<Image> interleaved2of5Picture(std::string_view digits);

// `code` pasted at (x, y) into a photo-like picture of the given size, as a
// camera would see a printed code.
Image pictureWithCode(const Image& code, int pixelWidth = 640, int pixelHeight = 480, int x = 160, int y = 40,
                      int seed = 5);

// An AVI of `frames` JPEG frames of samplePicture-like content.
foundation::Result<std::string> mjpegAvi(int pixelWidth, int pixelHeight, int frames, int fps);

}  // namespace media
