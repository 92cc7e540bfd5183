#include "platform/ui/AnimatedImageView.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

media::AnimatedImage threeFrames(int loops) {
    media::AnimatedImage animation;
    for (std::uint32_t colour : {0xffff0000u, 0xff00ff00u, 0xff0000ffu})
        animation.frames.emplace_back(media::Bitmap(2, 2, colour));
    animation.delays = {0.1, 0.5, 0.2};
    animation.loopCount = loops;
    return animation;
}

TEST(AnimatedImageView, PlaysEachFrameForItsDelayOnTheClock) {
    testing::UiTestEnvironment ui;
    AnimatedImageView view({0, 0, 2, 2});
    view.setAnimation(threeFrames(0));
    EXPECT_EQ(view.currentFrame(), 0u);
    EXPECT_TRUE(view.image().sharesPixelsWith(view.animation().frames[0]));
    view.startAnimating();
    const struct {
        double after;
        std::size_t frame;
    } steps[] = {{0.09, 0}, {0.02, 1}, {0.45, 1}, {0.05, 2}, {0.2, 0}, {0.1, 1}};
    for (const auto& s : steps) {
        ui.advance(s.after);
        EXPECT_EQ(view.currentFrame(), s.frame) << "after " << s.after;
    }
    EXPECT_EQ(view.completedLoops(), 1);
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.currentFrame(), 0u);
    ui.advance(1);
    EXPECT_EQ(view.currentFrame(), 0u);
}

TEST(AnimatedImageView, StopsAfterItsLoopCount) {
    testing::UiTestEnvironment ui;
    AnimatedImageView view;
    view.setAnimation(threeFrames(2));
    view.startAnimating();
    ui.advance(0.8);
    EXPECT_TRUE(view.isAnimating());
    ui.advance(0.8);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.currentFrame(), 0u);
    EXPECT_EQ(view.completedLoops(), 2);
}

TEST(AnimatedImageView, OneFrameDoesNotPlay) {
    testing::UiTestEnvironment ui;
    AnimatedImageView view;
    media::AnimatedImage still = threeFrames(0);
    still.frames.resize(1);
    still.delays.resize(1);
    view.setAnimation(still);
    view.startAnimating();
    EXPECT_FALSE(view.isAnimating());
}

}  // namespace
}  // namespace ui
