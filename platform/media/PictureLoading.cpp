/*
 * Turns encoded picture bytes into an upright image whose longer side stays within a limit. For a
 * JPEG, decodeUpright first reads the orientation and the dimensions from the headers, uses the
 * dimensions to decode at a reduced size, scales down what is left and turns the picture last. The
 * header readers walk the segments of the file and check each length against the data before using
 * it; unreadable orientation data counts as upright instead of failing the load.
 */
#include "platform/media/PictureLoading.h"

#include <algorithm>
#include <cstdint>

#include "platform/media/ImageTransform.h"

namespace media {
namespace {

// The caller must have checked that two bytes are there.
std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Reads 16/32-bit values of a TIFF block in its own byte order, refusing any
// offset outside it.
struct TiffReader {
    // Offsets count from the start of this block, as TIFF offsets do, and not from the start of
    // the JPEG.
    std::string_view block;
    bool little = false;

    bool u16(std::size_t at, std::uint16_t& out) const {
        // The first test keeps the subtraction from wrapping when the offset is beyond the end. In
        // a block of 8 bytes, offset 7 leaves one byte and is refused.
        if (at > block.size() || block.size() - at < 2) {
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(block.data() + at);
        out = little ? static_cast<std::uint16_t>(p[0] | (p[1] << 8))
                     : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
        return true;
    }
    bool u32(std::size_t at, std::uint32_t& out) const {
        if (at > block.size() || block.size() - at < 4) {
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(block.data() + at);
        // Each byte is widened before the shift, because a byte from 0x80 up shifted by 24 would
        // not fit a signed int.
        out = little ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                        std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24)
                     : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                        std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
        return true;
    }
};

ExifOrientation orientationInTiff(std::string_view tiff) {
    TiffReader r{tiff};
    if (tiff.size() < 8) {
        return ExifOrientation::kUp;
    }
    // The mark decides how every later number is read, so it comes first: II is little-endian, MM
    // big-endian.
    if (tiff.substr(0, 2) == "II") {
        r.little = true;
    } else if (tiff.substr(0, 2) != "MM") {
        return ExifOrientation::kUp;
    }
    std::uint32_t ifd = 0;
    std::uint16_t count = 0;
    // The directory offset comes from the file and may be any value; the bounds check in u16
    // catches one that points outside.
    if (!r.u32(4, ifd) || !r.u16(ifd, count)) {
        return ExifOrientation::kUp;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // A directory is a 2-byte count followed by entries of 12 bytes: with the directory at 8,
        // entry 1 starts at 8 + 2 + 12 = 22.
        const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
        std::uint16_t tag = 0, type = 0, value = 0;
        // The count may promise more entries than the block holds; the first one outside ends the
        // search.
        if (!r.u16(entry, tag)) {
            break;
        }
        if (tag != 0x0112) {
            continue;
        }
        // Orientation has type 3, a 16-bit number, and is stored in the entry itself at byte 8
        // rather than behind an offset.
        if (!r.u16(entry + 2, type) || type != 3 || !r.u16(entry + 8, value)) {
            break;
        }
        // Only 1 to 8 are defined, so the cast never makes an undefined orientation; another value
        // counts as upright.
        if (value >= 1 && value <= 8) {
            return static_cast<ExifOrientation>(value);
        }
        break;
    }
    return ExifOrientation::kUp;
}

}  // namespace

ExifOrientation jpegOrientation(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) {
        return ExifOrientation::kUp;
    }
    std::size_t at = 2;
    // Exif sits in an APPn segment before the frame; stop at the first scan.
    while (at + 4 <= n && p[at] == 0xFF) {
        const unsigned char marker = p[at + 1];
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        // The length counts its own two bytes but not the two of the marker. The content is
        // therefore length - 2 bytes from at + 4, and the next segment starts at at + 2 + length.
        const std::size_t length = be16(p + at + 2);
        if (length < 2 || at + 2 + length > n) {
            break;
        }
        const std::string_view segment = data.substr(at + 4, length - 2);
        // Other data such as XMP uses the same marker, so the signature is compared too, with a
        // given length because it contains zeros. A segment that does not match is passed over.
        if (marker == 0xE1 && segment.size() > 6 && segment.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            return orientationInTiff(segment.substr(6));
        }
        at += 2 + length;
    }
    return ExifOrientation::kUp;
}

Image applyOrientation(const Image& image, ExifOrientation orientation) {
    if (image.isNull() || orientation == ExifOrientation::kUp) {
        return image;
    }
    const Bitmap& src = image.bitmap();
    const int w = src.width;
    const int h = src.height;
    // These four include a quarter turn, so width and height change places in the result.
    const bool swaps = orientation == ExifOrientation::kLeftMirrored ||
                       orientation == ExifOrientation::kRight ||
                       orientation == ExifOrientation::kRightMirrored ||
                       orientation == ExifOrientation::kLeft;
    Bitmap out(swaps ? h : w, swaps ? w : h);
    // For each source pixel, where it lands in the upright picture.
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = src.row(y);
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            // For kRight in a 40 x 30 picture, the stored top-left pixel goes to (29, 0), the top
            // right of the upright one, and the stored bottom-left pixel goes to (0, 0).
            switch (orientation) {
                case ExifOrientation::kUpMirrored: dx = w - 1 - x; break;
                case ExifOrientation::kDown: dx = w - 1 - x; dy = h - 1 - y; break;
                case ExifOrientation::kDownMirrored: dy = h - 1 - y; break;
                case ExifOrientation::kLeftMirrored: dx = y; dy = x; break;
                case ExifOrientation::kRight: dx = h - 1 - y; dy = x; break;
                case ExifOrientation::kRightMirrored: dx = h - 1 - y; dy = w - 1 - x; break;
                case ExifOrientation::kLeft: dx = y; dy = w - 1 - x; break;
                case ExifOrientation::kUp: break;
            }
            out.at(dx, dy) = row[x];
        }
    }
    return Image(std::move(out), image.scale());
}

// Gives width and height as stored, before any turning, without decoding the picture.
foundation::Result<std::pair<int, int>> jpegDimensions(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) {
        return foundation::Status::error("not a JPEG picture");
    }
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF) {
            break;
        }
        const unsigned char marker = p[at + 1];
        // Moves on by one byte only, so that the last 0xFF before the marker code is taken as its
        // start.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = be16(p + at + 2);
        if (length < 2 || at + 2 + length > n) {
            break;
        }
        // C4, C8 and CC lie in the range of the frame markers but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                           marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7) {
            // After the length come one byte of precision, the height at + 5 and the width at + 7,
            // so the order is swapped for the result. A length of at least 7 keeps these reads
            // inside the checked segment.
            return std::pair<int, int>{be16(p + at + 7), be16(p + at + 5)};
        }
        at += 2 + length;
    }
    return foundation::Status::error("JPEG without a frame header");
}

// A maxPixelSide of 0 or less means full size. Only a JPEG gets an orientation here; other formats
// keep the one they are stored in.
foundation::Result<Image> decodeUpright(std::string_view data, int maxPixelSide, double scale,
                                        const DecodeLimits& limits) {
    // A placeholder that both branches below replace.
    foundation::Result<Image> decoded = foundation::Status::error("not decoded");
    ExifOrientation orientation = ExifOrientation::kUp;
    if (detectFormat(data) == ImageFormat::kJpeg) {
        orientation = jpegOrientation(data);
        int denominator = 1;
        if (maxPixelSide > 0) {
            // If the dimensions cannot be read, the denominator stays 1 and the decoder decides
            // what to make of the data.
            if (auto size = jpegDimensions(data); size.isOk()) {
                const int longer = std::max(size->first, size->second);
                // libjpeg rounds reduced sizes up, so longer / d >= maxPixelSide holds.
                while (denominator < 8 && longer / (denominator * 2) >= maxPixelSide) {
                    denominator *= 2;
                }
            }
        }
        decoded = decodeJpegReduced(data, denominator, scale, limits);
    } else {
        decoded = decodeImage(data, scale, limits);
    }
    if (!decoded.isOk()) {
        return decoded;
    }
    Image image = std::move(decoded).value();
    if (maxPixelSide > 0) {
        const int w = image.pixelWidth();
        const int h = image.pixelHeight();
        const int longer = std::max(w, h);
        // Only shrinks; a picture already within the limit is not enlarged.
        if (longer > maxPixelSide) {
            const double r = static_cast<double>(maxPixelSide) / longer;
            // Rounds to the nearest pixel, but never to zero: a 5000 x 2 picture limited to 100
            // would otherwise lose its height.
            image = scaled(image, std::max(1, static_cast<int>(w * r + 0.5)),
                           std::max(1, static_cast<int>(h * r + 0.5)), scale);
        }
    }
    // Turning comes last so that it moves only the pixels that are left. It may swap the sides but
    // does not change the longer one, so the limit still holds.
    return applyOrientation(image, orientation);
}

}  // namespace media
