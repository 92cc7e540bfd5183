/*
 * Decodes a GIF held in memory with giflib, record by record. Each image is painted onto one
 * canvas of the logical screen's size, and the canvas as it then stands becomes a frame, so later
 * frames build on earlier ones. A graphic control extension fills in Control for the image that
 * follows, and its disposal decides what is left on the canvas afterwards. Size limits are checked
 * before the memory they guard is taken.
 */
#include "platform/media/AnimatedGif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gif_lib.h>

namespace media {
namespace {

struct Input {
    std::string_view data;
    std::size_t offset = 0;
};

// giflib's read callback. Near the end it returns fewer bytes than asked, which giflib takes as a
// failed read. The offset never passes the size, so the subtraction cannot wrap.
int readBytes(GifFileType* gif, GifByteType* out, int length) {
    auto& in = *static_cast<Input*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(length, 0)), in.data.size() - in.offset);
    std::memcpy(out, in.data.data() + in.offset, n);
    in.offset += n;
    return static_cast<int>(n);
}

// Lets unique_ptr close the decoder on every return path; the close's error code has no one to go
// to and is dropped.
struct Closer {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

foundation::Status error(const std::string& what) {
    return foundation::Status::error("bad GIF: " + what);
}

// What the graphic control extension says of the next frame.
struct Control {
    // No colour index is negative, so -1 matches no pixel and the whole frame is painted.
    int transparent = -1;
    int disposal = 0;
    double delay = 0;
};

constexpr double kShortestDelay = 0.02;
constexpr double kDefaultDelay = 0.1;

}  // namespace

double AnimatedImage::duration() const {
    double total = 0;
    for (double d : delays)
        total += d;
    return total;
}

foundation::Result<AnimatedImage> decodeAnimatedGif(std::string_view data, double scale,
                                                    const AnimationLimits& limits) {
    if (!isGif(data))
        return foundation::Status::error("not a GIF picture");
    // giflib keeps a pointer to this for its reads, so it must be declared before the decoder and
    // outlive it.
    Input input{data};
    int code = 0;
    std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&input, readBytes, &code));
    if (!gif)
        return error("header");
    // Widened to 64 bits so that the product of the two cannot overflow before it is compared with
    // the limit.
    const std::uint64_t width = static_cast<std::uint64_t>(std::max(gif->SWidth, 0));
    const std::uint64_t height = static_cast<std::uint64_t>(std::max(gif->SHeight, 0));
    if (width == 0 || height == 0)
        return error("empty screen");
    if (width > static_cast<std::uint64_t>(limits.picture.maxDimension) ||
        height > static_cast<std::uint64_t>(limits.picture.maxDimension) ||
        width * height > limits.picture.maxPixels)
        return foundation::Status::error("GIF of " + std::to_string(width) + "x" +
                                         std::to_string(height) + " is too large");

    AnimatedImage out;
    out.loopCount = 0;
    Bitmap canvas(static_cast<int>(width), static_cast<int>(height));
    Control control;
    std::uint64_t total = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            // A cut-off animation keeps the frames that arrived whole.
            if (!out.frames.empty())
                break;
            return error("record");
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int extension = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &extension, &block) == GIF_ERROR)
                return error("extension");
            bool netscape = false;
            if (extension == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                // Block[0] is the length. In block[1], bit 0 says whether there is a transparent
                // index and bits 2 to 4 hold the disposal: 0x09 means transparent with disposal 2.
                // The delay is in hundredths of a second, low byte first, so 25 and 0 give 0.25 s.
                control.transparent = (block[1] & 0x01) ? block[4] : -1;
                control.disposal = (block[1] >> 2) & 0x07;
                control.delay = (block[2] | (block[3] << 8)) / 100.0;
            } else if (extension == APPLICATION_EXT_FUNC_CODE && block && block[0] >= 11 &&
                       std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0) {
                netscape = true;
            }
            // Sub-blocks are read to the end even for extensions not used here, or the next record
            // would be looked for in the middle of their data.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return error("extension");
                if (netscape && block && block[0] >= 3 && block[1] == 1) {
                    // The loop count, low byte first: 5 and 0 give 5. Only the first such
                    // sub-block counts.
                    out.loopCount = block[2] | (block[3] << 8);
                    netscape = false;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return error("frame");
        const GifImageDesc& desc = gif->Image;
        // A frame's own colour table goes before the one shared by the file.
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colors || !colors->Colors)
            return error("no colour table");
        // With negative offsets refused here, the painting code needs to check only the right and
        // lower edges.
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
            return error("empty frame");
        // Every stored frame has the size of the canvas, however small its rectangle, so each one
        // counts as width times height.
        if (out.frames.size() >= limits.maxFrames || total + width * height > limits.maxTotalPixels)
            return foundation::Status::error("GIF animation is too large");

        Bitmap previous;
        // Saved before painting, as disposal 3 brings back what was there before this frame.
        if (control.disposal == 3)
            previous = canvas;
        std::vector<GifByteType> line(static_cast<std::size_t>(desc.Width));
        const auto readRow = [&](int row) {
            // Decoded even when the row falls below the canvas, because rows can only be read in
            // stream order.
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                return false;
            const int y = desc.Top + row;
            if (y >= canvas.height)
                return true;  // parts outside the screen are not shown
            std::uint32_t* dst = canvas.row(y);
            for (int x = 0; x < desc.Width; ++x) {
                const int cx = desc.Left + x;
                const int index = line[x];
                // A skipped pixel keeps what earlier frames left there. The last test stops an
                // index from reading past the colour table.
                if (cx >= canvas.width || index == control.transparent ||
                    index >= colors->ColorCount)
                    continue;
                const GifColorType& c = colors->Colors[index];
                dst[cx] = argb(255, c.Red, c.Green, c.Blue);
            }
            return true;
        };
        bool whole = true;
        if (desc.Interlace) {
            // Interlaced rows come in four passes. With a height of 10 the order is 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9.
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4 && whole; ++pass)
                for (int row = kStart[pass]; row < desc.Height && whole; row += kStep[pass])
                    whole = readRow(row);
        } else {
            for (int row = 0; row < desc.Height && whole; ++row)
                whole = readRow(row);
        }
        if (!whole) {
            if (!out.frames.empty())
                break;
            return error("pixels");
        }
        out.frames.emplace_back(canvas, scale);
        // A delay of 1 hundredth becomes 0.1 s, while 2 hundredths stay 0.02 s. A frame without a
        // control extension has delay 0 and so gets 0.1 s as well.
        out.delays.push_back(control.delay < kShortestDelay ? kDefaultDelay : control.delay);
        total += width * height;

        // Prepare the canvas for the next frame.
        if (control.disposal == 2) {
            // Disposal 2 clears just this frame's rectangle, cut to the canvas, to transparent.
            for (int y = desc.Top; y < std::min(canvas.height, desc.Top + desc.Height); ++y) {
                std::uint32_t* row = canvas.row(y);
                for (int x = desc.Left; x < std::min(canvas.width, desc.Left + desc.Width); ++x)
                    row[x] = 0;
            }
        } else if (control.disposal == 3) {
            canvas = std::move(previous);
        }
        // Control data holds for one image only; without the reset its transparency and delay
        // would carry over to the next.
        control = Control{};
    }
    if (out.frames.empty())
        return error("no frame");
    return out;
}

}  // namespace media
