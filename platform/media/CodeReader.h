#pragma once
// Reading QR codes and bar codes from pictures (zbar), and drawing QR codes
// (libqrencode).
//
// A CodeReader owns one zbar image scanner. Interleaved 2 of 5 is turned
// off (its short codes turn up in any striped surface); every other
// symbology stays as zbar's defaults have it. Only symbologies this build of
// zbar was made with are ever configured or asked about: Debian's zbar
// crashes when asked for a setting of one it lacks (PDF417).
//
// A camera reader keeps the scanner's cache on, so a code held in view is
// reported once rather than in every frame; flushCache() forgets what was
// seen. A picture reader scans with the cache off.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace media {

struct DecodedSymbol {
    std::string typeName;  // zbar's name: "QR-Code", "EAN-13", ...
    std::string data;      // the code's text, as zbar gives it (UTF-8)
};

// A grey (Y800) frame, one byte per pixel, rows packed.
struct GreyFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Luma of a picture over white (transparent pixels read as paper).
GreyFrame greyFrame(const Image& image);
// The same into `frame`, reusing its buffer.
void greyFrameInto(const Image& image, GreyFrame& frame);

class CodeReader {
  public:
    // Pictures larger than this are refused rather than scanned.
    static constexpr int kMaxSide = 8192;

    explicit CodeReader(bool cacheResults = false);
    ~CodeReader();
    CodeReader(const CodeReader&) = delete;
    CodeReader& operator=(const CodeReader&) = delete;

    // The symbols found, first as zbar reports them first; an empty list
    // when there is none (or, with the cache on, none new). An error only
    // for a picture that cannot be scanned at all.
    foundation::Result<std::vector<DecodedSymbol>> scan(const Image& image);
    foundation::Result<std::vector<DecodedSymbol>> scan(const GreyFrame& frame);

    void flushCache();
    bool cachesResults() const { return cache_; }

  private:
    struct Scanner;
    std::unique_ptr<Scanner> scanner_;
    bool cache_;
    GreyFrame grey_;  // kept from frame to frame: a camera's frames share a size
};

// The QR code of `text` (bytes as given, error correction level M), black
// modules of `moduleSize` pixels on white with a quiet zone of `margin`
// modules. Error for an empty text or one too long for any QR version.
foundation::Result<Image> qrCodePicture(std::string_view text, int moduleSize = 8, int margin = 4);

}  // namespace media
