// PNG through libpng. libpng leaves a failing call by longjmp to the point
// set with png_jmpbuf; as for JPEG, the functions that set it keep nothing of
// their own that changes after setjmp.

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "platform/media/ImageCodec.h"
#include "platform/media/PixelOrder.h"

namespace media {
namespace {

// Ancillary chunks (text, ICC profiles) bigger than this are refused rather
// than buffered; and no file gets to make libpng keep thousands of them.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 kMaxCachedChunks = 1000;

struct PngContext {
    std::string_view input;
    std::size_t offset = 0;
    std::string* output = nullptr;
    std::string message;
};

PngContext& contextOf(png_structp png) {
    return *static_cast<PngContext*>(png_get_error_ptr(png));
}

void onError(png_structp png, png_const_charp message) {
    contextOf(png).message = message ? message : "unknown error";
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, png_size_t length) {
    auto& ctx = *static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > ctx.input.size() - ctx.offset) {
        png_error(png, "file ends early");
    }
    std::memcpy(data, ctx.input.data() + ctx.offset, length);
    ctx.offset += length;
}

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto& ctx = *static_cast<PngContext*>(png_get_io_ptr(png));
    ctx.output->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

bool decodeInto(png_structp png, png_infop info, const DecodeLimits& limits, Bitmap& out,
                std::vector<png_bytep>& rows, std::string& refusal) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_user_limits(png, static_cast<png_uint_32>(limits.maxDimension),
                        static_cast<png_uint_32>(limits.maxDimension));
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_read_info(png, info);

    const std::uint64_t w = png_get_image_width(png, info);
    const std::uint64_t h = png_get_image_height(png, info);
    if (w * h > limits.maxPixels) {
        refusal = "PNG of " + std::to_string(w) + "x" + std::to_string(h) + " is too large";
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        hasAlpha = true;
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    // Bytes B,G,R,A on little-endian machines, A,R,G,B on big-endian ones:
    // either way one native 0xAARRGGBB word per pixel.
    if (kLittleEndian) {
        png_set_bgr(png);
    } else {
        png_set_swap_alpha(png);
    }
    if (!hasAlpha) {
        png_set_filler(png, 0xff, kLittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != w * 4) {
        refusal = "PNG layout not supported";
        return false;
    }

    out = Bitmap(static_cast<int>(w), static_cast<int>(h));
    rows.resize(h);
    for (std::size_t y = 0; y < h; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(out.row(static_cast<int>(y)));
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    if (hasAlpha) {
        for (auto& p : out.pixels) {
            p = premultiply(alphaOf(p), redOf(p), greenOf(p), blueOf(p));
        }
    }
    return true;
}

bool encodeInto(png_structp png, png_infop info, const Image& image,
                std::vector<std::uint32_t>& row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    const bool opaque = image.isOpaque();
    const Bitmap& bitmap = image.bitmap();
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width),
                 static_cast<png_uint_32>(bitmap.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screens and photos: the SUB filter at level 3 writes a screen twice as
    // fast as libpng's defaults, and smaller (bench_render).
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    if (kLittleEndian) {
        png_set_bgr(png);
    } else {
        png_set_swap_alpha(png);
    }
    if (opaque) {
        // Drop the fourth byte of each word when writing.
        png_set_filler(png, 0, kLittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    }
    row.resize(static_cast<std::size_t>(bitmap.width));
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint32_t* src = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x) {
            row[x] = opaque ? src[x] : unpremultiply(src[x]);
        }
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

foundation::Result<Image> decodePng(std::string_view data, double scale,
                                    const DecodeLimits& limits) {
    if (detectFormat(data) != ImageFormat::kPng) {
        return foundation::Status::error("not a PNG picture");
    }
    PngContext ctx;
    ctx.input = data;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning);
    if (!png) {
        return foundation::Status::error("out of memory for PNG");
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return foundation::Status::error("out of memory for PNG");
    }
    png_set_read_fn(png, &ctx, readBytes);
    Bitmap bitmap;
    std::vector<png_bytep> rows;
    std::string refusal;
    const bool ok = decodeInto(png, info, limits, bitmap, rows, refusal);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        return foundation::Status::error(!refusal.empty() ? refusal : "bad PNG: " + ctx.message);
    }
    return Image(std::move(bitmap), scale);
}

foundation::Result<std::string> pngRepresentation(const Image& image) {
    if (image.isNull()) {
        return foundation::Status::error("no picture to encode");
    }
    std::string bytes;
    PngContext ctx;
    ctx.output = &bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning);
    if (!png) {
        return foundation::Status::error("out of memory for PNG");
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return foundation::Status::error("out of memory for PNG");
    }
    png_set_write_fn(png, &ctx, writeBytes, flushNothing);
    std::vector<std::uint32_t> row;
    const bool ok = encodeInto(png, info, image, row);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        return foundation::Status::error("PNG encoding failed: " + ctx.message);
    }
    return bytes;
}

}  // namespace media
