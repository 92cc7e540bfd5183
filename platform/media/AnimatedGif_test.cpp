/*
 * Writes small GIFs with the test helpers, decodes them and checks single pixels, delays, limits
 * and broken input. Frames are plain rectangles of one palette index, so one pixel is enough to
 * tell which frame painted a place and whether disposal cleared it.
 */
#include "platform/media/AnimatedGif.h"

#include <gtest/gtest.h>

#include "platform/media/testing/TestPictures.h"

namespace media {
namespace {

const std::vector<GifColorType> kColours = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
constexpr std::uint32_t kRed = argb(255, 255, 0, 0);
constexpr std::uint32_t kBlue = argb(255, 0, 0, 255);

// Fills the whole rectangle with one index and names index 0 transparent, so a visible frame has
// to use 1 for red or 2 for blue. The delay is in hundredths of a second.
testing::GifFrame frame(int left, int top, int w, int h, GifByteType index, int delay,
                        int disposal = 0) {
    testing::GifFrame f;
    f.left = left, f.top = top, f.width = w, f.height = h;
    f.transparentIndex = 0;
    f.delayCentiseconds = delay;
    f.disposal = disposal;
    f.indices.assign(static_cast<std::size_t>(w * h), index);
    return f;
}

TEST(AnimatedGif, EveryFrameComposedWithItsDelay) {
    // Red square, then a blue pixel drawn over it (kept), then disposal to
    // the background clears the blue one before the third frame.
    auto gif = decodeAnimatedGif(
        testing::writeGif(3, 3, kColours,
                          {frame(0, 0, 2, 2, 1, 10), frame(2, 2, 1, 1, 2, 25, 2),
                           frame(0, 2, 1, 1, 2, 1)}),
        2);
    ASSERT_TRUE(gif.isOk()) << gif.status().message();
    ASSERT_EQ(gif->frames.size(), 3u);
    EXPECT_EQ(gif->delays, (std::vector<double>{0.1, 0.25, 0.1}));  // 0.01 s is shown 0.1 s
    EXPECT_DOUBLE_EQ(gif->duration(), 0.45);
    EXPECT_TRUE(gif->isAnimated());
    EXPECT_EQ(gif->frames[0].pixel(0, 0), kRed);
    // Nothing has painted this corner yet, so it is still fully transparent.
    EXPECT_EQ(gif->frames[0].pixel(2, 2), 0u);
    EXPECT_EQ(gif->frames[1].pixel(0, 0), kRed);
    EXPECT_EQ(gif->frames[1].pixel(2, 2), kBlue);
    // The second frame's disposal 2 cleared its one pixel after that frame was stored, which is
    // why frames[1] still shows it in blue.
    EXPECT_EQ(gif->frames[2].pixel(2, 2), 0u);
    EXPECT_EQ(gif->frames[2].pixel(0, 2), kBlue);
    EXPECT_DOUBLE_EQ(gif->frames[2].scale(), 2);
}

TEST(AnimatedGif, BoundedByTheirPixelsTogether) {
    std::vector<testing::GifFrame> frames(5, frame(0, 0, 10, 10, 1, 10));
    const std::string data = testing::writeGif(10, 10, kColours, frames);
    AnimationLimits limits;
    limits.maxTotalPixels = 400;  // four frames of 100
    EXPECT_FALSE(decodeAnimatedGif(data, 1, limits).isOk());
    // Five frames of 100 pixels reach the limit exactly, and that is still allowed.
    limits.maxTotalPixels = 500;
    EXPECT_TRUE(decodeAnimatedGif(data, 1, limits).isOk());
    // The pixel limit stays at 500, so only the number of frames can cause this refusal.
    limits.maxFrames = 4;
    EXPECT_FALSE(decodeAnimatedGif(data, 1, limits).isOk());
}

TEST(AnimatedGif, BrokenInput) {
    EXPECT_FALSE(decodeAnimatedGif("not a gif").isOk());
    // The signature alone, with no screen size after it.
    EXPECT_FALSE(decodeAnimatedGif("GIF89a").isOk());
    const std::string data =
        testing::writeGif(4, 4, kColours, {frame(0, 0, 4, 4, 1, 10), frame(0, 0, 4, 4, 2, 10)});
    // Cut inside the second frame: the whole first frame is kept.
    auto cut = decodeAnimatedGif(std::string_view(data).substr(0, data.size() - 6));
    ASSERT_TRUE(cut.isOk()) << cut.status().message();
    EXPECT_EQ(cut->frames.size(), 1u);
}

}  // namespace
}  // namespace media
