#include "platform/media/CodeReader.h"

#include <qrencode.h>
#include <zbar.h>

#include <limits>

// zbar.h puts its C interface in namespace zbar when compiled as C++.
using namespace zbar;

namespace media {

GreyFrame greyFrame(const Image& image) {
    GreyFrame frame;
    greyFrameInto(image, frame);
    return frame;
}

void greyFrameInto(const Image& image, GreyFrame& frame) {
    if (image.isNull()) {
        frame = GreyFrame{};
        return;
    }
    frame.width = image.pixelWidth();
    frame.height = image.pixelHeight();
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    const Bitmap& bitmap = image.bitmap();
    std::uint8_t* out = frame.pixels.data();
    for (int y = 0; y < frame.height; ++y) {
        const std::uint32_t* row = bitmap.row(y);
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t p = row[x];
            // Premultiplied: the colour is already weighted by alpha, so adding
            // the missing coverage as white puts the picture on paper.
            const std::uint32_t luma =
                (((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29) >> 8;
            const std::uint32_t paper = 255 - (p >> 24);
            const std::uint32_t v = luma + paper;
            *out++ = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
    }
}

struct CodeReader::Scanner {
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_t* image = zbar_image_create();
    ~Scanner() {
        zbar_image_scanner_recycle_image(scanner, image);
        zbar_image_destroy(image);
        // Turning the cache off hands its symbols back; destroy alone keeps them.
        zbar_image_scanner_enable_cache(scanner, 0);
        zbar_image_scanner_destroy(scanner);
    }
};

CodeReader::CodeReader(bool cacheResults)
    : scanner_(std::make_unique<Scanner>()), cache_(cacheResults) {
    // Only I2/5 is touched; it is built into every zbar, unlike PDF417, whose
    // settings must never be asked for.
    zbar_image_scanner_set_config(scanner_->scanner, ZBAR_I25, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_enable_cache(scanner_->scanner, cache_ ? 1 : 0);
    zbar_image_set_format(scanner_->image, zbar_fourcc('Y', '8', '0', '0'));
}

CodeReader::~CodeReader() = default;

void CodeReader::flushCache() {
    zbar_image_scanner_enable_cache(scanner_->scanner, 0);
    if (cache_) {
        zbar_image_scanner_enable_cache(scanner_->scanner, 1);
    }
}

foundation::Result<std::vector<DecodedSymbol>> CodeReader::scan(const Image& image) {
    if (image.isNull()) {
        return foundation::Status::error("no picture to scan");
    }
    if (image.pixelWidth() > kMaxSide || image.pixelHeight() > kMaxSide) {
        return foundation::Status::error("picture too large to scan");
    }
    greyFrameInto(image, grey_);
    return scan(grey_);
}

foundation::Result<std::vector<DecodedSymbol>> CodeReader::scan(const GreyFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) {
        return foundation::Status::error("no picture to scan");
    }
    if (frame.width > kMaxSide || frame.height > kMaxSide) {
        return foundation::Status::error("picture too large to scan");
    }
    zbar_image_t* image = scanner_->image;
    zbar_image_set_size(image, static_cast<unsigned>(frame.width),
                        static_cast<unsigned>(frame.height));
    zbar_image_set_data(image, frame.pixels.data(), frame.pixels.size(), nullptr);
    const int found = zbar_scan_image(scanner_->scanner, image);
    std::vector<DecodedSymbol> symbols;
    if (found < 0) {
        zbar_image_set_data(image, nullptr, 0, nullptr);
        return foundation::Status::error("the code reader failed on this picture");
    }
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
        // With the cache on, a symbol seen in earlier frames comes back with a
        // count other than zero; only new sightings are reported.
        if (cache_ && zbar_symbol_get_count(s) != 0) {
            continue;
        }
        const char* data = zbar_symbol_get_data(s);
        symbols.push_back(
            {zbar_get_symbol_name(zbar_symbol_get_type(s)),
             std::string(data ? data : "", data ? zbar_symbol_get_data_length(s) : 0)});
    }
    // The frame belongs to the caller; the scanner keeps no pointer into it,
    // and the symbols go back to the scanner for the next frame.
    zbar_image_scanner_recycle_image(scanner_->scanner, image);
    zbar_image_set_data(image, nullptr, 0, nullptr);
    return symbols;
}

foundation::Result<Image> qrCodePicture(std::string_view text, int moduleSize, int margin) {
    if (text.empty()) {
        return foundation::Status::error("no text to encode");
    }
    if (moduleSize < 1 || moduleSize > 64 || margin < 0 || margin > 64) {
        return foundation::Status::error("bad QR module size or margin");
    }
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return foundation::Status::error("text too long for a QR code");
    }
    QRcode* code =
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
    if (!code) {
        return foundation::Status::error("text too long for a QR code");
    }
    const int modules = code->width;
    const int side = (modules + 2 * margin) * moduleSize;
    Bitmap bitmap(side, side, argb(255, 255, 255, 255));
    for (int my = 0; my < modules; ++my) {
        for (int mx = 0; mx < modules; ++mx) {
            if (!(code->data[my * modules + mx] & 1)) {
                continue;
            }
            const int x0 = (mx + margin) * moduleSize;
            const int y0 = (my + margin) * moduleSize;
            for (int y = y0; y < y0 + moduleSize; ++y) {
                for (int x = x0; x < x0 + moduleSize; ++x) {
                    bitmap.at(x, y) = argb(255, 0, 0, 0);
                }
            }
        }
    }
    QRcode_free(code);
    return Image(std::move(bitmap));
}

}  // namespace media
