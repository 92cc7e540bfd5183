#pragma once
// The fixture of the services tests: a services object on a private folder
// tree, China time, a virtual clock at a fixed moment, and every neighbour
// and phone service replaced by an in-memory stand-in. The shared cache's
// categories these services use start empty in every test.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "app/testing/FakeContactsStore.h"
#include "app/testing/FakeMessageStore.h"
#include "app/testing/FakeMessagingEngine.h"
#include "app/testing/FakeServerClient.h"
#include "app/testing/FakeSignIn.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/FixedMetricsTextMeasurer.h"

class CoreServicesTest : public ::testing::Test {
  protected:
    // "yyyy-MM-dd HH:mm:ss" in China time as a wall time.
    static foundation::Clock::WallTime chinaTime(std::string_view text) {
        auto date =
            foundation::parseDate(text, "yyyy-MM-dd HH:mm:ss", foundation::TimeZone::china());
        EXPECT_TRUE(date.isOk()) << text;
        return date.isOk() ? date->wallTime() : foundation::Clock::WallTime{};
    }

    CoreServicesTest() {
        // The test's thread is the main thread that views and alerts use.
        foundation::RunLoop::main();
        for (const char* category :
             {GlobalCache::kAvatar, GlobalCache::kAvatarSynInfo, GlobalCache::kCellHeight,
              GlobalCache::kCellLabelWidth, GlobalCache::kCellLabelHeight, GlobalCache::kVeskoUser,
              GlobalCache::kUserName, GlobalCache::kEnterAddressSynInfo,
              GlobalCache::kUserInformation, GlobalCache::kCustomInfo,
              GlobalCache::kTimesForImageSyn, GlobalCache::kListCellDate}) {
            GlobalCache::clearCachedObjects(category);
        }
        app.setServerClient(server);
        app.setContactsStore(contacts);
        app.setSignIn(signIn);
        app.setMessageStore(messages);
        app.setMessagingEngine(engine);
        app.setUserPrompts(prompts);
        app.setVibrator(vibrator);
        app.setPhoneDialer(dialer);
        app.setMusicPlayer(music);
        app.setSharePackage(share);
    }

    // Moves the wall clock to a China time.
    void setNow(std::string_view text) { clock->setWallTime(chinaTime(text)); }
    // Runs what was handed to the main queue.
    void drainMain() { foundation::RunLoop::main().runUntilIdle(); }

    foundation::ScopedLocalTimeZone zone{"Asia/Shanghai"};
    foundation::ScopedVirtualClock clock{chinaTime("2016-05-03 14:07:55")};
    ui::ScopedTextMeasurer measurer{std::make_shared<ui::FixedMetricsTextMeasurer>()};
    AppTestEnvironment env;
    MySingleton& app = env.app();
    std::shared_ptr<FakeServerClient> server = std::make_shared<FakeServerClient>();
    std::shared_ptr<FakeContactsStore> contacts = std::make_shared<FakeContactsStore>();
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakeMessageStore> messages = std::make_shared<FakeMessageStore>();
    std::shared_ptr<FakeMessagingEngine> engine = std::make_shared<FakeMessagingEngine>();
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<RecordingVibrator> vibrator = std::make_shared<RecordingVibrator>();
    std::shared_ptr<RecordingPhoneDialer> dialer = std::make_shared<RecordingPhoneDialer>();
    std::shared_ptr<RecordingMusicPlayer> music = std::make_shared<RecordingMusicPlayer>();
    std::shared_ptr<RecordingSharePackage> share = std::make_shared<RecordingSharePackage>();
};
