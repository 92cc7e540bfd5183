// The movie player: pictures on the clock, the sound into the audio port's
// sink, once through to the last picture, "完成" closes it, and an unreadable
// file says so.

#include "media/MoviePlayerViewController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/av/AudioSink.h"
#include "platform/av/AudioSystem.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "platform/video/testing/TestClips.h"

namespace photos {
namespace {

class MoviePlayer : public ::testing::Test {
  protected:
    std::string clip(const video::testing::ClipSpec& spec) {
        const auto path = (dir.path() / "clip.mp4").string();
        EXPECT_TRUE(video::testing::writeClip(path, spec));
        return path;
    }
    // Presented over a root screen, as the chat presents it.
    std::shared_ptr<MoviePlayerViewController> present(const std::string& url) {
        auto player = std::make_shared<MoviePlayerViewController>(url);
        root->presentViewController(player, false);
        ui.advance(0);
        return player;
    }

    ui::testing::UiTestEnvironment ui;
    av::ScopedNullAudioSystem audio;
    foundation::testing::TemporaryDirectory dir;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window = ui.showWindow(root);
};

TEST_F(MoviePlayer, PicturesFollowTheClockAndTheSoundGoesToTheSink) {
    auto player = present(clip({320, 240, 1.0, 10, 0, true}));
    ASSERT_TRUE(player->isPlaying());
    EXPECT_EQ(player->framesShown(), 1);
    EXPECT_FALSE(player->imageView()->image().isNull());
    ASSERT_TRUE(player->sink());
    EXPECT_EQ(player->sink()->format().sampleRate, 44100);
    EXPECT_EQ(player->sink()->format().channels, 2);

    ui.advance(0.5);
    EXPECT_NEAR(player->position(), 0.5, 0.051);
    EXPECT_NEAR(player->sink()->playedFrames(), 22050, 2205);

    ui.advance(1.0);
    EXPECT_TRUE(player->hasFinished());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_GE(player->position(), 0.8);
    EXPECT_GE(player->framesShown(), 6);
    // About a second of sound was played.
    EXPECT_NEAR(player->sink()->playedFrames(), 44100, 2048);
}

TEST_F(MoviePlayer, DoneClosesItAndStopsTheSound) {
    auto player = present(clip({320, 240, 2.0, 10, 0, true}));
    ui.advance(0.3);
    auto sink = player->sink();
    ASSERT_TRUE(sink);
    player->doneAction();
    ui.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(sink->queuedFrames(), 0);
}

TEST_F(MoviePlayer, AnUnreadableFileSaysSo) {
    const auto path = dir.path() / "broken.mp4";
    std::ofstream(path) << "not a video";
    auto player = present(path.string());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->hasFinished());
    EXPECT_FALSE(player->messageLabel()->isHidden());
    EXPECT_EQ(player->messageLabel()->text(), "无法播放此视频");
    EXPECT_EQ(player->sink(), nullptr);
}

TEST_F(MoviePlayer, Snapshot) {
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    auto player = present(clip({320, 240, 1.0, 10, 90, false}));
    ui.advance(0.05);
    window->layoutIfNeeded();
    auto status = render::testing::matchesSnapshot(
        *window, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "movie_player.png");
    EXPECT_TRUE(status) << status.message();
}

}  // namespace
}  // namespace photos
