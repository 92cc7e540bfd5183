#pragma once
// Small pictures made with the libraries directly, for the decoder tests:
// each shows one variant of a format (palette, grey, interlace, CMYK,
// transparency...) without checking binary files in.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "platform/media/Image.h"

namespace media::testing {

// Straight-alpha RGBA bytes, 4 per pixel.
using Rgba = std::vector<std::uint8_t>;

struct RawPng {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> samples;  // packed rows as PNG stores them
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // tRNS for a palette picture
    bool grayKey = false;                // tRNS for a grey picture
    png_uint_16 grayKeyValue = 0;
};

inline RawPng rawPng(int width, int height, int colorType, int bitDepth, bool interlaced,
                     std::vector<std::uint8_t> samples) {
    RawPng raw;
    raw.width = width;
    raw.height = height;
    raw.colorType = colorType;
    raw.bitDepth = bitDepth;
    raw.interlaced = interlaced;
    raw.samples = std::move(samples);
    return raw;
}

inline std::string writePng(const RawPng& raw) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, raw.width, raw.height, raw.bitDepth, raw.colorType,
                 raw.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!raw.palette.empty()) {
        png_set_PLTE(png, info, raw.palette.data(), static_cast<int>(raw.palette.size()));
    }
    if (!raw.paletteAlpha.empty()) {
        png_set_tRNS(png, info, raw.paletteAlpha.data(), static_cast<int>(raw.paletteAlpha.size()),
                     nullptr);
    }
    if (raw.grayKey) {
        png_color_16 key{};
        key.gray = raw.grayKeyValue;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const std::size_t rowBytes = raw.samples.size() / raw.height;
    std::vector<png_bytep> rows(raw.height);
    for (int y = 0; y < raw.height; ++y) {
        rows[y] = const_cast<png_bytep>(raw.samples.data() + y * rowBytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

enum class JpegKind { kGray, kCmykAdobe };

// A width x height JPEG of one colour: grey level `level`, or CMYK stored
// inverted as Adobe's encoders do (libjpeg writes the Adobe marker for CMYK).
inline std::string writeJpeg(JpegKind kind, int width, int height, const std::uint8_t* sample) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = kind == JpegKind::kGray ? 1 : 4;
    cinfo.in_color_space = kind == JpegKind::kGray ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * cinfo.input_components);
    for (int x = 0; x < width; ++x) {
        std::memcpy(&row[x * cinfo.input_components], sample, cinfo.input_components);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparentIndex = -1;
    std::vector<GifColorType> localColors;  // empty: the global table
    std::vector<GifByteType> indices;       // width * height, row by row
    int delayCentiseconds = 0;
    int disposal = 0;  // 2: back to the background, 3: to the frame before
};

// A GIF with a logical screen and frames; `globalColors` may be empty.
inline std::string writeGif(int screenW, int screenH, const std::vector<GifColorType>& globalColors,
                            const std::vector<GifFrame>& frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), n);
            return n;
        },
        &error);
    EGifSetGifVersion(gif, true);
    auto makeMap = [](const std::vector<GifColorType>& colors) -> ColorMapObject* {
        if (colors.empty()) {
            return nullptr;
        }
        int size = 2;
        while (size < static_cast<int>(colors.size())) {
            size *= 2;
        }
        std::vector<GifColorType> padded = colors;
        padded.resize(size);
        return GifMakeMapObject(size, padded.data());
    };
    ColorMapObject* global = makeMap(globalColors);
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, global);
    for (const auto& f : frames) {
        if (f.transparentIndex >= 0 || f.delayCentiseconds > 0 || f.disposal > 0) {
            GifByteType gce[4] = {
                static_cast<GifByteType>((f.transparentIndex >= 0 ? 0x01 : 0) | (f.disposal << 2)),
                static_cast<GifByteType>(f.delayCentiseconds & 0xff),
                static_cast<GifByteType>(f.delayCentiseconds >> 8),
                static_cast<GifByteType>(std::max(f.transparentIndex, 0))};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        ColorMapObject* local = makeMap(f.localColors);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        auto putRow = [&](int y) {
            EGifPutLine(gif, const_cast<GifByteType*>(&f.indices[y * f.width]), f.width);
        };
        if (f.interlaced) {
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = start[pass]; y < f.height; y += step[pass]) {
                    putRow(y);
                }
            }
        } else {
            for (int y = 0; y < f.height; ++y) {
                putRow(y);
            }
        }
        GifFreeMapObject(local);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    return out;
}

// A picture whose every pixel differs: colour from position, alpha varying.
inline Image gradient(int w, int h, bool withAlpha, double scale = 1) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto r = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
            const auto g = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
            const auto a = withAlpha
                               ? static_cast<std::uint8_t>((x + y) * 255 / std::max(1, w + h - 2))
                               : std::uint8_t{255};
            b.at(x, y) = premultiply(a, r, g, 128);
        }
    }
    return Image(std::move(b), scale);
}

inline Image solid(int w, int h, std::uint32_t pixel, double scale = 1) {
    return Image(Bitmap(w, h, pixel), scale);
}

}  // namespace media::testing
