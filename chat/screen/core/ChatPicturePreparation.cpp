/*
 * Writes a picture to disk as a big and a small file and reports the names, the big file's size
 * and the small picture. The compressed path shrinks to a target width and may encode twice; the
 * original path passes the given bytes through unchanged. Both end in finish, which derives the
 * small picture from the full picture rather than the shrunk one. A failing step returns its
 * status, so a PreparedPicture means both writes succeeded.
 */
#include "chat/screen/core/ChatPicturePreparation.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"
#include "platform/media/PictureLoading.h"

namespace chatcore {

namespace files = foundation::files;

std::optional<float> recompressQuality(std::size_t bytes) {
    if (bytes <= kRecompressAboveBytes)
        return std::nullopt;
    // Rounds up to the next tenth, with 0.8 as the floor. For sizes over the threshold, 60,000
    // bytes give 8.1, then 9, so 0.9; 100,000 give 4.9, then 5, and 0.5 is raised to 0.8.
    const float ratio = 48640.0f / static_cast<float>(bytes) * 10.0f;
    return std::max(std::ceil(ratio) / 10.0f, 0.8f);
}

media::Image smallPictureOf(const media::Image& picture) {
    const long w = static_cast<long>(picture.width());
    const long h = static_cast<long>(picture.height());
    // Only the longer side matters, not the ratio: 400 by 300 and 4000 by 300 both ask for 130 by
    // 100, and a square for 100 by 100.
    int sw = 100;
    int sh = 100;
    if (w > h)
        sw = 130;
    else if (h > w)
        sh = 130;
    return media::scaled(picture, sw, sh, 1);
}

namespace {

foundation::Status writeBoth(const std::filesystem::path& folder, const PictureFileNames& names,
                             std::string_view big, std::string_view small) {
    // Stops at the first failure, so a failed small write leaves the big file in the folder.
    if (auto made = files::createDirectories(folder); !made.isOk())
        return made;
    if (auto written = files::writeAtomically(folder / names.big, big); !written.isOk())
        return written;
    return files::writeAtomically(folder / names.small, small);
}

foundation::Result<PreparedPicture> finish(const media::Image& picture, std::string_view big,
                                           const std::filesystem::path& folder,
                                           const PictureFileNames& names) {
    PreparedPicture prepared;
    prepared.names = names;
    prepared.bigBytes = static_cast<std::int64_t>(big.size());
    prepared.smallPicture = smallPictureOf(picture);
    auto small = media::jpegRepresentation(prepared.smallPicture, 1.0);
    if (!small.isOk())
        return small.status();
    if (auto written = writeBoth(folder, names, big, *small); !written.isOk())
        return written;
    return prepared;
}

}  // namespace

foundation::Result<PreparedPicture> prepareCompressedPicture(const media::Image& picture,
                                                             int widthPixels,
                                                             const std::filesystem::path& folder,
                                                             const PictureFileNames& names) {
    if (picture.isNull() || widthPixels <= 0)
        return foundation::Status::error("no picture");
    media::Image scaled = picture;
    // A picture already narrow enough keeps its size; nothing is enlarged.
    if (picture.pixelWidth() > widthPixels) {
        const double factor = static_cast<double>(widthPixels) / picture.pixelWidth();
        // 4000 by 3000 at width 1000 gives 750. A very flat 5000 by 2 would be cut from 0.4 to 0,
        // so the height is held at 1.
        const int height = std::max(1, static_cast<int>(picture.pixelHeight() * factor));
        scaled = media::scaled(picture, widthPixels, height, 1);
    }
    auto jpeg = media::jpegRepresentation(scaled, 1.0);
    if (!jpeg.isOk())
        return jpeg.status();
    std::string big = std::move(jpeg).value();
    if (auto quality = recompressQuality(big.size())) {
        // Encodes the scaled pixels again rather than the first JPEG, so losses do not add up.
        // This happens once, and the result is kept whatever its size.
        auto again = media::jpegRepresentation(scaled, *quality);
        if (!again.isOk())
            return again.status();
        big = std::move(again).value();
    }
    return finish(picture, big, folder, names);
}

foundation::Result<PreparedPicture> prepareOriginalPicture(const media::Image& picture,
                                                           std::string_view bytes,
                                                           const std::filesystem::path& folder,
                                                           const PictureFileNames& names) {
    // Both are needed: bytes become the big file and picture yields the small one. Nothing here
    // compares the two.
    if (picture.isNull() || bytes.empty())
        return foundation::Status::error("no picture");
    return finish(picture, bytes, folder, names);
}

foundation::Result<media::Image> decodePicked(std::string_view bytes, int maxPixelSide) {
    return media::decodeUpright(bytes, maxPixelSide);
}

}  // namespace chatcore
