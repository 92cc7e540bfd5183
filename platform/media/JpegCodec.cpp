// JPEG through libjpeg-turbo. libjpeg reports fatal errors by calling an
// error_exit hook that must not return; we longjmp back to the function that
// set the jump point. Those functions keep no local objects of their own that
// change after setjmp: everything they fill lives in their caller's frame.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/media/ImageCodec.h"
#include "platform/media/PictureLoading.h"
#include "platform/media/PixelOrder.h"

namespace media {
namespace {

// Memory for the coefficient buffer of a big progressive picture; beyond it
// libjpeg fails cleanly (we give it no backing store).
constexpr long kMaxJpegMemory = 768L * 1024 * 1024;

// One of these serves a single decode or encode and sits in the caller's frame, where the hooks
// reach it through cinfo->err. It must outlive the cinfo it is installed in, and no member may go
// before `pub`.
struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    int maxScans = 0;
    jpeg_progress_mgr progress;
};

JpegErrors& errorsOf(j_common_ptr cinfo) {
    // `pub` is the first member, so the manager's address is ours.
    return *reinterpret_cast<JpegErrors*>(cinfo->err);
}

// Keeps a message that is already written, such as the scan limit's, and otherwise has libjpeg
// format its own. The jump is valid only while the function that called setjmp is still running.
[[noreturn]] void failWith(j_common_ptr cinfo) {
    auto& errors = errorsOf(cinfo);
    if (errors.message[0] == '\0') {
        (*cinfo->err->format_message)(cinfo, errors.message);
    }
    std::longjmp(errors.jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    failWith(cinfo);
}

// In libjpeg a negative level marks a warning about damaged data. Other warnings than the early
// end are counted and decoding goes on.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return;  // trace output
    }
    // A file that ends early decodes to a grey bottom half; refuse it instead.
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        failWith(cinfo);
    }
    cinfo->err->num_warnings++;
}

// A progressive JPEG can pack very many scans into few bytes, each costing a pass over the whole
// picture, so the count is checked while decoding runs. With a limit of 100, scan 100 passes and
// scan 101 stops the decode.
void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) {
        return;
    }
    auto& errors = errorsOf(cinfo);
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > errors.maxScans) {
        std::snprintf(errors.message, sizeof errors.message, "too many JPEG scans (over %d)",
                      errors.maxScans);
        failWith(cinfo);
    }
}

// jpeg_std_error fills in every hook, so ours must be set after it. All of this must come before
// the jpeg_create call, which already reports its own failures through cinfo->err.
void installErrors(JpegErrors& errors, j_common_ptr cinfo) {
    cinfo->err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.emit_message = onMessage;
    errors.message[0] = '\0';
}

// Computes a * b / 255, rounded, without a division, for factors of 0 to 255. For 100 and 100: t
// is 10128, t >> 8 is 39, and 10167 >> 8 gives 39 (the exact value is 39.2).
std::uint8_t mul255(unsigned a, unsigned b) {
    unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// Fills `out`; false with errors.message set when the picture is refused.
bool decodeInto(jpeg_decompress_struct& cinfo, JpegErrors& errors, std::string_view data,
                const DecodeLimits& limits, int denominator, Bitmap& out,
                std::vector<std::uint8_t>& cmykRow, std::string& refusal) {
    // A libjpeg error in a call below lands here with 1. `refusal` is still empty then, which
    // tells the caller to use errors.message.
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // jpeg_create_decompress clears the struct except for err and client_data, so the memory limit
    // and the progress hook can only be set after it.
    cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    cinfo.progress = &errors.progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);

    const std::uint64_t w = cinfo.image_width;
    const std::uint64_t h = cinfo.image_height;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    if (denominator > 1) {
        // A reduced picture is a preview: the plain upsampling and the fast
        // transform cost little visible quality and much time.
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.dct_method = JDCT_IFAST;
    }
    // Works out the reduced size before anything is allocated for the pixels. Sides round up: 1001
    // pixels at 1/4 become 251.
    jpeg_calc_output_dimensions(&cinfo);
    const std::uint64_t outPixels =
        std::uint64_t{cinfo.output_width} * std::uint64_t{cinfo.output_height};
    // The side limit applies to the full picture, the pixel limit to the reduced one: 8000x6000 at
    // 1/8 counts as 750,000 pixels. The product is taken in 64 bits so that it cannot wrap.
    if (w == 0 || h == 0 || w > static_cast<std::uint64_t>(limits.maxDimension) ||
        h > static_cast<std::uint64_t>(limits.maxDimension) || outPixels > limits.maxPixels) {
        refusal = "JPEG of " + std::to_string(w) + "x" + std::to_string(h) + " is too large";
        return false;
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so those pictures are converted by hand
    // below. For the rest, the byte order is chosen so that each pixel lands directly as a 32-bit
    // ARGB value.
    cinfo.out_color_space = cmyk ? JCS_CMYK : (kLittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    jpeg_start_decompress(&cinfo);

    out = Bitmap(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    if (cmyk) {
        cmykRow.resize(static_cast<std::size_t>(out.width) * 4);
    }
    // Adobe's encoders store CMYK inverted; nearly every CMYK JPEG is theirs.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row number has to be taken before
        // the call.
        const int y = static_cast<int>(cinfo.output_scanline);
        if (!cmyk) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(out.row(y));
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        JSAMPROW row = cmykRow.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        std::uint32_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* s = cmykRow.data() + x * 4;
            unsigned c = s[0], m = s[1], yy = s[2], k = s[3];
            // From here on 255 means no ink. Plain CMYK with no cyan and a black of 55 becomes c =
            // 255 and k = 200, so red is mul255(255, 200) = 200.
            if (!inverted) {
                c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
            }
            dst[x] = argb(255, mul255(c, k), mul255(m, k), mul255(yy, k));
        }
    }
    // Reads on to the end marker and can still fail after the last row, so a filled `out` alone
    // does not mean success.
    jpeg_finish_decompress(&cinfo);
    return true;
}

// libjpeg allocates the output and grows it as needed. The caller passes a null buffer and
// releases the result with std::free.
bool encodeInto(jpeg_compress_struct& cinfo, JpegErrors& errors, const Bitmap& bitmap, int quality,
                unsigned char** buffer, unsigned long* size) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.width);
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.height);
    cinfo.input_components = 4;
    // The fourth byte of each pixel is skipped, as JPEG has no alpha. The colour space must be set
    // before jpeg_set_defaults, which derives its settings from it.
    cinfo.in_color_space = kLittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&cinfo);
    // Must follow jpeg_set_defaults, which would put its own quality back.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's API is not const-correct; it only reads the row.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            const_cast<std::uint32_t*>(bitmap.row(static_cast<int>(cinfo.next_scanline))));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes out what is still buffered and stores the final address and size, which are not
    // meaningful before this.
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

foundation::Result<Image> decodeJpegReduced(std::string_view data, int denominator,
                                            double scale, const DecodeLimits& limits) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
        return foundation::Status::error("JPEG reduction must be 1, 2, 4 or 8");
    }
    if (data.size() < 4 || detectFormat(data) != ImageFormat::kJpeg) {
        return foundation::Status::error("not a JPEG picture");
    }
    jpeg_decompress_struct cinfo;
    // If creation itself fails, the zeroed memory manager pointer lets jpeg_destroy_decompress
    // return without touching anything.
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrors errors;
    installErrors(errors, reinterpret_cast<j_common_ptr>(&cinfo));
    errors.maxScans = limits.maxJpegScans;
    errors.progress.progress_monitor = onProgress;
    Bitmap bitmap;
    std::vector<std::uint8_t> cmykRow;
    std::string refusal;
    const bool ok =
        decodeInto(cinfo, errors, data, limits, denominator, bitmap, cmykRow, refusal);
    // Runs after success and failure alike. The error text survives it because it is held in
    // `errors`, not in cinfo.
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        return foundation::Status::error(
            !refusal.empty() ? refusal : std::string("bad JPEG: ") + errors.message);
    }
    return Image(std::move(bitmap), scale);
}

foundation::Result<Image> decodeJpeg(std::string_view data, double scale,
                                     const DecodeLimits& limits) {
    return decodeJpegReduced(data, 1, scale, limits);
}

foundation::Result<std::string> jpegRepresentation(const Image& image, double quality) {
    if (image.isNull()) {
        return foundation::Status::error("no picture to encode");
    }
    // std::clamp passes NaN through and lround has no defined result for it. NaN and both
    // infinities therefore mean best quality.
    if (!std::isfinite(quality)) {
        quality = 1;
    }
    // Maps 0 to 1 onto percent, so 0.8 gives 80. The call below raises 0 to 1, the lowest quality
    // libjpeg uses.
    const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrors errors;
    installErrors(errors, reinterpret_cast<j_common_ptr>(&cinfo));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeInto(cinfo, errors, image.bitmap(), std::max(q, 1), &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    std::string bytes;
    if (ok) {
        bytes.assign(reinterpret_cast<const char*>(buffer), size);
    }
    std::free(buffer);
    if (!ok) {
        return foundation::Status::error(std::string("JPEG encoding failed: ") + errors.message);
    }
    return bytes;
}

}  // namespace media
