/*
 * Checks the app's sounds against replaceable audio systems, so no sound card is needed. Null
 * sinks keep the samples played into them, which lets clip lengths be measured, while a device
 * that refuses to open drives the failure report. The audio system and the sound folder are shared
 * by the whole process, so the tests that change them also put them back.
 */
#include "shell/AppSounds.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        // Stops the test here if no sink was added, since back() below would then read an earlier
        // case's sink or an empty list.
        ASSERT_EQ(audio->sinks().size(), before + 1);
        // Samples divided by 8000 give seconds: 0.32 s is 2560 samples, and the tolerance of 0.01
        // s allows 80 either way.
        EXPECT_NEAR(static_cast<double>(audio->sinks().back()->samples().size()) / 8000, c.seconds, 0.01);
    }
    av::SystemSounds::shared().reset({});
}

// Sound hardware whose output never opens, as on a machine without a card.
class NoDevice final : public av::AudioSystem {
  public:
    class Sink final : public av::AudioSink {
      public:
        foundation::Status open(av::AudioFormat) override {
            return foundation::Status::error("cannot open the audio output: no card");
        }
        av::AudioFormat format() const override { return {}; }
        void enqueue(std::span<const std::int16_t>) override {}
        std::int64_t playedFrames() const override { return 0; }
        std::int64_t queuedFrames() const override { return 0; }
        void setPaused(bool) override {}
        bool isPaused() const override { return false; }
        void close() override {}
    };
    std::shared_ptr<av::AudioSink> makeSink() override { return std::make_shared<Sink>(); }
    std::unique_ptr<av::AudioSource> makeInput() override { return nullptr; }
    bool inputAvailable() const override { return false; }
};

TEST(AppSounds, AMachineWithoutASoundDeviceIsToldOnce) {
    // Shared ownership keeps the earlier system alive while NoDevice replaces it, so it can be
    // reinstated below.
    auto previous = av::AudioSystem::currentShared();
    av::AudioSystem::setCurrent(std::make_shared<NoDevice>());
    av::SystemSounds::shared().reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/sounds");
    AppSoundPlayer player;
    ::testing::internal::CaptureStderr();
    for (int message = 0; message < 3; ++message)
        player.playSystemSound("sms-received1.caf");
    const std::string said = ::testing::internal::GetCapturedStderr();
    av::AudioSystem::setCurrent(previous);
    av::SystemSounds::shared().reset({});
    // The report ends in its single newline, so three failed plays must leave a count of 1, not 3.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The text comes from Sink::open, which shows that the device's own error reaches the report.
    EXPECT_NE(said.find("no card"), std::string::npos) << said;
}

TEST(AppSounds, VibrationGoesToTheAppsStandIn) {
    int vibrations = 0;
    AppSoundPlayer player([&] { ++vibrations; });
    player.vibrate();
    EXPECT_EQ(vibrations, 1);
}

TEST(AppSounds, HeadlessRunsRecordTheStandInClip) {
    AppConfiguration config;
    config.headless = true;
    auto previous = av::AudioSystem::currentShared();
    prepareAudio(config, std::filesystem::path(APP_SOURCE_DIR) / "shell/resources");
    EXPECT_TRUE(av::AudioSystem::current().inputAvailable());
    // A non-null input tells the null system from NoDevice above, whose makeInput returns null.
    EXPECT_NE(av::AudioSystem::current().makeInput(), nullptr);
    av::AudioSystem::setCurrent(previous);
    av::SystemSounds::shared().reset({});
}

}  // namespace
}  // namespace shell
