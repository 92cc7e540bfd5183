#include "shell/AppSounds.h"

#include <gtest/gtest.h>

#include "platform/av/AudioSystem.h"
#include "platform/av/SystemSounds.h"
#include "platform/foundation/Clock.h"

namespace shell {
namespace {

TEST(AppSounds, TheNewMessageAndRecordingSoundsPlayFromTheResources) {
    foundation::ScopedVirtualClock clock;
    av::ScopedNullAudioSystem audio;
    av::SystemSounds::shared().reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/sounds");
    AppSoundPlayer player;
    struct Case {
        const char* name;
        double seconds;
    };
    const std::vector<Case> cases{{"sms-received1.caf", 0.32}, {"IM-Rec-Touch-Down", 0.14}, {"IM-Rec-Touch-Up", 0.14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = audio->sinks().size();
        player.playSystemSound(c.name);
        ASSERT_EQ(audio->sinks().size(), before + 1);
        EXPECT_NEAR(static_cast<double>(audio->sinks().back()->samples().size()) / 8000, c.seconds, 0.01);
    }
    av::SystemSounds::shared().reset({});
}

TEST(AppSounds, HeadlessRunsRecordTheStandInClip) {
    AppConfiguration config;
    config.headless = true;
    auto previous = av::AudioSystem::currentShared();
    prepareAudio(config, std::filesystem::path(APP_SOURCE_DIR) / "shell/resources");
    EXPECT_TRUE(av::AudioSystem::current().inputAvailable());
    EXPECT_NE(av::AudioSystem::current().makeInput(), nullptr);
    av::AudioSystem::setCurrent(previous);
    av::SystemSounds::shared().reset({});
}

}  // namespace
}  // namespace shell
