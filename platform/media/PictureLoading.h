#pragma once
// Pictures from camera and library files as the screens show them: turned
// upright by the file's EXIF orientation and, for thumbnails and full-screen
// pages, decoded at a reduced size (libjpeg scales by 1/2, 1/4 or 1/8 while
// it decodes, so a 12-megapixel photo never exists at full size in memory
// just to become a 150-pixel thumbnail).

#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/media/ImageCodec.h"

namespace media {

// EXIF orientations 1..8: 1 upright, 3 turned half a turn, 6 needs a quarter
// turn clockwise, 8 a quarter turn counter-clockwise, 2/4/5/7 the mirrored
// forms.
enum class ExifOrientation : int {
    kUp = 1,
    kUpMirrored = 2,
    kDown = 3,
    kDownMirrored = 4,
    kLeftMirrored = 5,
    kRight = 6,
    kRightMirrored = 7,
    kLeft = 8,
};

// The orientation tag of a JPEG's APP1 Exif block; kUp when the file has none
// or the block is malformed (every offset is checked against the block).
ExifOrientation jpegOrientation(std::string_view data);

// The picture turned and mirrored so that it shows upright.
Image applyOrientation(const Image& image, ExifOrientation orientation);

// Decodes any supported picture upright. With `maxPixelSide` > 0 the result's
// longer side is at most that many pixels (aspect kept; a smaller picture
// comes back at its own size); JPEGs are then decoded at the smallest DCT
// reduction that still covers the wanted size.
foundation::Result<Image> decodeUpright(std::string_view data, int maxPixelSide = 0,
                                        double scale = 1, const DecodeLimits& limits = {});

// JPEG only: decoded with libjpeg's reduction 1/`denominator` (1, 2, 4 or 8).
foundation::Result<Image> decodeJpegReduced(std::string_view data, int denominator,
                                            double scale = 1, const DecodeLimits& limits = {});
// The pixel size a JPEG header announces, without decoding.
foundation::Result<std::pair<int, int>> jpegDimensions(std::string_view data);

}  // namespace media
