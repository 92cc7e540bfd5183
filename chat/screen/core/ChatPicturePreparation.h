#pragma once
// Turning a picked picture into the two files a picture message carries: the
// big picture (compressed to twice the screen's width, or the picked file's
// own bytes at original size) and the small picture of 130 x 100, 100 x 130
// or 100 x 100 pixels. Pure work on pictures and files: it runs on a
// background queue, never on the main thread, and touches no store.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace chatcore {

// The first JPEG of a compressed picture is encoded again when it is larger
// than this.
inline constexpr std::size_t kRecompressAboveBytes = 51200;

// The quality of the second encoding for a first JPEG of `bytes`: nothing
// up to 51,200 bytes, else max(ceil(48,640 / bytes * 10) / 10, 0.8) in 32-bit
// floating point (1.0 up to 54,044 bytes, 0.9 to 60,799, 0.8 from 60,800).
std::optional<float> recompressQuality(std::size_t bytes);

// The small picture: 130 x 100 pixels for a picture wider than high, 100 x
// 130 for one higher than wide, 100 x 100 for a square, comparing the sizes
// in whole points; stretched, not cropped.
media::Image smallPictureOf(const media::Image& picture);

struct PictureFileNames {
    std::string big;
    std::string small;
};

struct PreparedPicture {
    PictureFileNames names;
    std::int64_t bigBytes = 0;
    media::Image smallPicture;
};

// Compressed: `picture` scaled to `widthPixels` wide keeping its proportions
// (never enlarged), JPEG at quality 1.0, encoded again by recompressQuality;
// both files written atomically into `folder`.
foundation::Result<PreparedPicture> prepareCompressedPicture(const media::Image& picture,
                                                             int widthPixels,
                                                             const std::filesystem::path& folder,
                                                             const PictureFileNames& names);

// As picked: `bytes` unchanged as the big picture, the small picture made
// from `picture` (an upright decoding of the bytes).
foundation::Result<PreparedPicture> prepareOriginalPicture(const media::Image& picture,
                                                           std::string_view bytes,
                                                           const std::filesystem::path& folder,
                                                           const PictureFileNames& names);

// Decodes a picked file upright, no larger than needed for either path:
// `maxPixelSide` for the compressed path (0: whole).
foundation::Result<media::Image> decodePicked(std::string_view bytes, int maxPixelSide);

}  // namespace chatcore
