// The first frame of a GIF through giflib. Only the records up to the first
// image are read, so a long animation costs no more than its first picture.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "platform/media/ImageCodec.h"

namespace media {
namespace {

struct GifInput {
    std::string_view data;
    std::size_t offset = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int length) {
    auto& in = *static_cast<GifInput*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(length, 0)), in.data.size() - in.offset);
    std::memcpy(out, in.data.data() + in.offset, n);
    in.offset += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

foundation::Status gifError(const char* what, int code) {
    const char* text = GifErrorString(code);
    return foundation::Status::error(std::string("bad GIF: ") + what + (text ? ": " : "") +
                                     (text ? text : ""));
}

bool tooLarge(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits) {
    return w > static_cast<std::uint64_t>(limits.maxDimension) ||
           h > static_cast<std::uint64_t>(limits.maxDimension) || w * h > limits.maxPixels;
}

}  // namespace

bool isGif(std::string_view data) {
    return data.substr(0, 4) == "GIF8";
}

foundation::Result<Image> gifFirstFrame(std::string_view data, double scale,
                                        const DecodeLimits& limits) {
    if (!isGif(data)) {
        return foundation::Status::error("not a GIF picture");
    }
    GifInput input{data};
    int error = 0;
    GifHandle gif(DGifOpen(&input, readBytes, &error));
    if (!gif) {
        return gifError("header", error);
    }

    int transparent = -1;  // from the graphic control extension before the frame
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return gifError("record", gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return foundation::Status::error("bad GIF: no frame");
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                return gifError("extension", gif->Error);
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                transparent = (block[1] & 0x01) ? block[4] : -1;
            }
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    return gifError("extension", gif->Error);
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            return gifError("frame", gif->Error);
        }
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colors || !colors->Colors) {
            return foundation::Status::error("bad GIF: no colour table");
        }
        if (desc.Width <= 0 || desc.Height <= 0) {
            return foundation::Status::error("bad GIF: empty frame");
        }
        // A frame reaching past the logical screen widens it, as browsers do.
        const std::uint64_t canvasW =
            std::max<std::uint64_t>(gif->SWidth, std::uint64_t(desc.Left) + desc.Width);
        const std::uint64_t canvasH =
            std::max<std::uint64_t>(gif->SHeight, std::uint64_t(desc.Top) + desc.Height);
        if (tooLarge(canvasW, canvasH, limits)) {  // the frame lies inside the canvas
            return foundation::Status::error("GIF of " + std::to_string(canvasW) + "x" +
                                             std::to_string(canvasH) + " is too large");
        }

        Bitmap canvas(static_cast<int>(canvasW), static_cast<int>(canvasH));
        std::vector<GifByteType> line(static_cast<std::size_t>(desc.Width));
        auto readRow = [&](int row) -> bool {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                return false;
            }
            std::uint32_t* dst = canvas.row(desc.Top + row) + desc.Left;
            for (int x = 0; x < desc.Width; ++x) {
                const int index = line[x];
                if (index == transparent || index >= colors->ColorCount) {
                    continue;
                }
                const GifColorType& c = colors->Colors[index];
                dst[x] = argb(255, c.Red, c.Green, c.Blue);
            }
            return true;
        };
        if (desc.Interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
                    if (!readRow(row)) {
                        return gifError("pixels", gif->Error);
                    }
                }
            }
        } else {
            for (int row = 0; row < desc.Height; ++row) {
                if (!readRow(row)) {
                    return gifError("pixels", gif->Error);
                }
            }
        }
        return Image(std::move(canvas), scale);
    }
}

}  // namespace media
