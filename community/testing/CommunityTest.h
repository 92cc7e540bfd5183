#pragma once
// What the community's screen tests run in: a virtual clock and a 320 x 568
// screen, the app's services on a private folder with 13800000001 signed in,
// recorded prompts, the app's pictures and a forum that answers when the test
// says.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/services/UserPrompts.h"
#include "app/testing/AppTestEnvironment.h"
#include "community/CommunityContext.h"
#include "community/testing/FakeCommunityServer.h"
#include "media/VoiceClipCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace community::testing {

inline constexpr const char* kMe = "13800000001";

class CommunityTest : public ::testing::Test {
  protected:
    CommunityTest() {
        env.app().setUserMobile(kMe);
        env.app().setUserPrompts(prompts);
        const auto resources = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources";
        media::ImageResources::shared().reset(resources / "images", 2);
    }
    ~CommunityTest() override {
        // Unanswered calls hold the screens that hold the server.
        server->calls.clear();
        media::ImageResources::shared().reset({}, 1);
    }

    CommunityContext context() {
        CommunityContext c;
        c.app = &env.app();
        c.server = server;
        c.center = &center;
        c.defaults = &env.defaults();
        c.prompts = prompts;
        c.voices = voices;
        // A plain view stands for the questions' clip view, which lives above this module.
        c.clipViews.make = [](const std::string&) { return std::make_shared<ui::View>(); };
        // A video's first frame: a dusk-blue picture, at once.
        c.videoStill = [this](const std::string& url, std::function<void(const ui::Image&)> done) {
            videoStills.push_back(url);
            media::Bitmap frame(64, 48, 0xFF3A6EA5);
            for (int y = 30; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    frame.row(y)[x] = 0xFF5C8A3A;
            done(ui::Image(std::move(frame)));
        };
        return c;
    }

    // The centre outlives the windows, which hold the screens that observe it.
    foundation::NotificationCenter center;
    AppTestEnvironment env;
    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<FakeCommunityServer> server = std::make_shared<FakeCommunityServer>();
    // The videos whose first frame was asked for.
    std::vector<std::string> videoStills;
    // Clip downloads wait here until the test finishes them.
    std::vector<std::pair<std::string, std::function<void(bool)>>> downloads;
    std::shared_ptr<media::VoiceClipCache> voices = std::make_shared<media::VoiceClipCache>(
        env.root().path() / "audio", "VoiceClips.plist", "http://127.0.0.1:1/download/",
        [this](const std::string& url, const std::string&, const std::string&,
               std::function<void(bool)> done) { downloads.emplace_back(url, std::move(done)); });
};

}  // namespace community::testing
