#include "platform/media/ImageCodec.h"

namespace media {

ImageFormat detectFormat(std::string_view data) {
    if (data.size() >= 3 && data.substr(0, 3) == "\xff\xd8\xff") {
        return ImageFormat::kJpeg;
    }
    if (data.size() >= 8 && data.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
        return ImageFormat::kPng;
    }
    if (isGif(data)) {
        return ImageFormat::kGif;
    }
    return ImageFormat::kUnknown;
}

foundation::Result<Image> decodeImage(std::string_view data, double scale,
                                      const DecodeLimits& limits) {
    switch (detectFormat(data)) {
        case ImageFormat::kJpeg:
            return decodeJpeg(data, scale, limits);
        case ImageFormat::kPng:
            return decodePng(data, scale, limits);
        case ImageFormat::kGif:
            return gifFirstFrame(data, scale, limits);
        case ImageFormat::kUnknown:
            break;
    }
    return foundation::Status::error("not a JPEG, PNG or GIF picture");
}

}  // namespace media
