#pragma once
// Every frame of an animated GIF, composed on its logical screen as browsers
// show it (frame disposal included), with each frame's delay and the loop
// count. Bounded like every decoder: the canvas by the decode limits, and
// the frames together by `maxTotalPixels`, so a long animation of a large
// canvas cannot take the memory of the app.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/media/ImageCodec.h"

namespace media {

struct AnimatedImage {
    std::vector<Image> frames;
    // Seconds each frame stays; a delay under 0.02 s is shown for 0.1 s.
    std::vector<double> delays;
    // 0: forever (the NETSCAPE2.0 extension's count, forever when absent).
    int loopCount = 0;

    double duration() const;
    bool isAnimated() const { return frames.size() > 1; }
};

struct AnimationLimits {
    DecodeLimits picture;
    // Pixels of all frames together (16 M: 64 MiB of pixels).
    std::uint64_t maxTotalPixels = 16ull * 1024 * 1024;
    std::size_t maxFrames = 1000;
};

foundation::Result<AnimatedImage> decodeAnimatedGif(std::string_view data, double scale = 1,
                                                    const AnimationLimits& limits = {});

}  // namespace media
