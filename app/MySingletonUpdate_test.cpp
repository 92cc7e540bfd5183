#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Application.h"

namespace {

using foundation::Json;

std::string versionReply(const std::string& version) {
    return "<?xml version=\"1.0\"?><root><versioninfo><version>" + version +
           "</version><content>Fixes</content><url>http://download/app</url></versioninfo></root>";
}

class UpdateTest : public CoreServicesTest {
  protected:
    UpdateTest() {
        setInstalled("1.9");
        app.setProcessTerminator([this](int code) { exitCodes.push_back(code); });
        ui::Application::shared().setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~UpdateTest() override {
        ui::Application::shared().setOpenURLHandler(nullptr);
        setInstalled("1.0.0");
    }
    static void setInstalled(const std::string& version) {
        auto device = foundation::DeviceInfo::current();
        device.appVersion = version;
        device.appName = "Kerul";
        foundation::DeviceInfo::setCurrent(device);
    }

    std::vector<int> exitCodes;
    std::vector<std::string> opened;
};

TEST(VersionOrder, ComparesPartByPartAsNumbers) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"1.9", "1.10", -1}, {"2.0", "2.0.1", -1}, {"2.0.0", "2.0", 0}, {"10.0", "9.9", 1},
        {"1.2", "1.2", 0},   {"1.2b", "1.3", -1},  {"", "0.0.1", -1},
    };
    for (const auto& [a, b, order] : cases) {
        const int got = compareVersions(a, b);
        EXPECT_EQ((got > 0) - (got < 0), order) << a << " vs " << b;
    }
}

TEST(VersionReply, ReadsTheVersionRecordAndNothingElse) {
    auto info = versionInfoFromXml(versionReply("2.1"));
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["version"], "2.1");
    EXPECT_EQ((*info)["url"], "http://download/app");
    EXPECT_FALSE(versionInfoFromXml("<root><other/></root>"));
    EXPECT_FALSE(versionInfoFromXml("not xml"));
    // An external entity is not fetched or expanded.
    auto entity = versionInfoFromXml(
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><versioninfo><version>&x;"
        "</version></versioninfo></r>");
    if (entity) {
        EXPECT_EQ((*entity)["version"], "");
    }
}

TEST_F(UpdateTest, ANewerVersionShowsOneAlertThatUpdatesAndEndsTheProcess) {
    server->replies["check_update"] = versionReply("1.10");
    app.checkOutUpdate();
    app.checkOutUpdate();
    auto alerts = prompts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Kerul有新的版本1.10");
    EXPECT_EQ(alerts[0].message, "Fixes");
    EXPECT_EQ(alerts[0].cancelButton, "立即更新");
    EXPECT_EQ(alerts[0].tag, kUpdateAlertTag);

    prompts->tap(0);
    EXPECT_FALSE(app.isAlertDisplay());
    EXPECT_EQ(opened, std::vector<std::string>{"http://download/app"});
    clock->advance(std::chrono::milliseconds(499));
    drainMain();
    EXPECT_TRUE(exitCodes.empty());
    clock->advance(std::chrono::milliseconds(1));
    drainMain();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(UpdateTest, TheSameOrAnOlderVersionShowsNothing) {
    for (const char* version : {"1.9", "1.8.9", "0.10"}) {
        server->replies["check_update"] = versionReply(version);
        app.checkOutUpdate();
    }
    server->replies["check_update"] = std::string("<root/>");
    app.checkOutUpdate();
    EXPECT_TRUE(prompts->alerts().empty());
}

TEST_F(UpdateTest, AFailedCheckSaysSo) {
    app.checkOutUpdate();
    auto alerts = prompts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "提示");
    EXPECT_EQ(alerts[0].message, "检查更新失败！");
}

TEST_F(UpdateTest, PhoneCallsGoThroughTheDiallerOrTheOldUrl) {
    app.SwitchToGSM("10086");
    EXPECT_EQ(dialer->requests(), std::vector<std::string>{"tel:10086"});
    auto device = foundation::DeviceInfo::current();
    device.systemVersion = "5.1";
    foundation::DeviceInfo::setCurrent(device);
    app.SwitchToGSM("10010");
    EXPECT_EQ(opened, std::vector<std::string>{"tel://10010"});
    device.systemVersion = "7.0";
    foundation::DeviceInfo::setCurrent(device);
}

TEST_F(UpdateTest, MusicStopsOnlyAPlayerThatWasStarted) {
    app.stopAudioPlayer();
    EXPECT_TRUE(music->requests().empty());
    app.setAudioPlayer("http://music/a.mp3");
    EXPECT_TRUE(music->isPlaying());
    app.stopAudioPlayer();
    EXPECT_EQ(music->requests(), (std::vector<std::string>{"play http://music/a.mp3", "stop"}));
}

}  // namespace
