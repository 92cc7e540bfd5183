// Position reports to a service account: the question comes once per
// account when its chat first appears, the answer is remembered, "允许"
// reports at once and then every 30 s while the chat is on the stack, one
// reading per report; reports are neither stored nor shown, pause in the
// background and stop when the chat is left.

#include "chat/screen/core/ChatLocationReport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/GlobalCache.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/foundation/FileManager.h"
#include "platform/location/CoordinateConversion.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/Snapshot.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace chatscreen {
namespace {

constexpr const char* kAccount = "gz_weather";
constexpr const char* kMarker = "m1_extend_msg@@@kovara-vesko@@@v1.0";

class ChatLocationReportTest : public testing::IMInfoTest {
  protected:
    ChatLocationReportTest() {
        location::LocationSource::setShared(positions);
        forgetAnswers();
    }
    ~ChatLocationReportTest() override {
        ui::AlertWindow::shared().reset();
        location::LocationSource::setShared(nullptr);
        forgetAnswers();
    }

    // In memory and in the category's file.
    static void forgetAnswers() {
        GlobalCache::clearCachedObjects(GlobalCache::kGeoPublicAccount);
        std::error_code ec;
        std::filesystem::remove(GlobalCache::localPathForCategory(GlobalCache::kGeoPublicAccount), ec);
    }

    chatcore::ChatLocationReport& report() { return *chat->locationReport(); }
    // The question the chat shows, if any.
    ui::AlertView* question() {
        for (const auto& overlay : ui::AlertWindow::shared().overlays())
            if (auto* alert = dynamic_cast<ui::AlertView*>(overlay.get());
                alert && alert->tag() == chatcore::ChatLocationReport::kReportRepeatTag)
                return alert;
        return nullptr;
    }
    void answer(int index) {
        auto* alert = question();
        ASSERT_NE(alert, nullptr);
        alert->clickButton(index);
        ui.advance(1);
    }
    std::vector<chatcore::testing::FakeChatEngine::Sent> reports() {
        std::vector<chatcore::testing::FakeChatEngine::Sent> out;
        for (const auto& s : engine_->sent)
            if (s.body.ends_with("|||subtype=1"))
                out.push_back(s);
        return out;
    }

    std::shared_ptr<location::ScriptedLocationSource> positions =
        std::make_shared<location::ScriptedLocationSource>();
    const location::Coordinate2D here{39.9042, 116.4074};
};

TEST_F(ChatLocationReportTest, AllowedReportsNowAndEveryThirtySecondsWithoutARow) {
    open("chat", kAccount, "天气预报");
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->title(), "“天气预报”想使用您的当前位置");
    EXPECT_EQ(question()->buttonTitleAtIndex(1), "允许");
    answer(1);

    // Remembered, in the category's file too.
    EXPECT_TRUE(report().wasPrompted(kAccount));
    EXPECT_EQ(report().queryGeoPrefs(kAccount), 1);
    auto file = foundation::files::readFile(GlobalCache::localPathForCategory(GlobalCache::kGeoPublicAccount), 1 << 16);
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("promptedUser"), std::string::npos);

    ASSERT_EQ(positions->updatingCount(), 1);
    positions->deliver(here);
    positions->deliver(location::Coordinate2D{1, 1});  // in flight: ignored
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(positions->updatingCount(), 0);
    const auto converted = location::decodeEncodedCoordinate(
        location::coordinateConvert(here, location::kCoordinateFromDevice));
    char expected[256];
    std::snprintf(expected, sizeof expected, "%s|||type=2|||coor=bd09ll|||long=%f|||lat=%f|||loc=|||subtype=1", kMarker,
                  converted.longitude, converted.latitude);
    EXPECT_EQ(reports()[0].body, expected);
    EXPECT_EQ(reports()[0].to, kAccount);
    EXPECT_EQ(reports()[0].mode, "chat");
    EXPECT_EQ(reports()[0].messageId.size(), 36u);
    // Neither stored nor shown, and no time-out waits for it.
    EXPECT_EQ(chat->core().rows().size(), 0);
    EXPECT_TRUE(store->getAllInfoByMode("chat", kAccount).empty());
    EXPECT_TRUE(engine_->waits.empty());

    ui.advance(29);
    EXPECT_EQ(positions->updatingCount(), 0);
    ui.advance(1);
    ASSERT_EQ(positions->updatingCount(), 1);
    positions->deliver(here);
    EXPECT_EQ(reports().size(), 2u);

    // Left by its back action: no more reports.
    chat->backAction();
    ui.advance(61);
    EXPECT_EQ(positions->updatingCount(), 0);
    EXPECT_FALSE(report().isRepeating());
}

TEST_F(ChatLocationReportTest, TheQuestionComesOnceAndItsAnswerHolds) {
    struct Case {
        const char* name;
        int answer;
        bool reportsOnReopen;
    };
    for (const Case& c : {Case{"refused", 0, false}, Case{"allowed", 1, true}}) {
        SCOPED_TRACE(c.name);
        forgetAnswers();
        engine_->sent.clear();
        open("chat", kAccount, "天气预报");
        answer(c.answer);
        chat->backAction();
        ui.advance(1);
        ui::AlertWindow::shared().reset();

        // From the file, as after a restart.
        GlobalCache::clearCachedObjects(GlobalCache::kGeoPublicAccount);
        open("chat", kAccount, "天气预报");
        EXPECT_EQ(question(), nullptr);
        EXPECT_EQ(report().isRepeating(), c.reportsOnReopen);
        EXPECT_EQ(positions->updatingCount(), c.reportsOnReopen ? 1 : 0);
        chat->backAction();
        ui.advance(1);
    }
}

TEST_F(ChatLocationReportTest, OtherChatsAreNotAskedAndDeniedLocationStartsNothing) {
    open("chat", "13800000002");
    EXPECT_EQ(question(), nullptr);
    chat->backAction();
    ui.advance(1);

    positions->setAuthorizationStatus(location::AuthorizationStatus::Denied);
    open("chat", kAccount, "天气预报");
    answer(1);
    EXPECT_TRUE(report().wasPrompted(kAccount));
    EXPECT_FALSE(report().isRepeating());
    EXPECT_EQ(positions->startCount(), 0);
}

// A user may call a room anything, "gz_" and "系统通知" included: a room is
// never asked, an answer stored for its name starts nothing, and no report
// is said into it.
TEST_F(ChatLocationReportTest, ARoomNamedLikeAServiceAccountIsNeverOne) {
    const std::string room = "gz_5f3a9c1e";
    open("room", room, "系统通知");
    EXPECT_EQ(question(), nullptr);
    chat->backAction();
    ui.advance(1);

    // An "allowed" answer kept under the room's name (an earlier run asked).
    report().setGeoPrefs(room, 1);
    GlobalCache::clearCachedObjects(GlobalCache::kGeoPublicAccount);
    open("room", room, "系统通知");
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(report().isRepeating());
    report().answerLocationSharing(chatcore::ChatLocationReport::kReportRepeatTag, 1);
    report().startReportGeoLocation(room, chatcore::ChatLocationReport::kReportOnce);
    EXPECT_FALSE(report().isRepeating());
    EXPECT_EQ(positions->startCount(), 0);
    report().reportGeoLocation(room, here);
    ui.advance(61);
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(store->getAllInfoByMode("room", room).empty());
}

TEST_F(ChatLocationReportTest, TheTimerWaitsInTheBackgroundAndAPoppedChatStopsIt) {
    open("chat", kAccount, "天气预报");
    answer(1);
    positions->deliver(here);
    ASSERT_EQ(reports().size(), 1u);

    center.post(ui::kApplicationDidEnterBackgroundNotification);
    ui.advance(120);
    EXPECT_EQ(positions->updatingCount(), 0) << "nothing while in the background";
    center.post(ui::kApplicationDidBecomeActiveNotification);
    ui.advance(0);
    ASSERT_EQ(positions->updatingCount(), 1) << "the report that fell due goes out on return";
    positions->deliver(here);
    ui.advance(29);
    EXPECT_EQ(positions->updatingCount(), 0);
    ui.advance(1);
    ASSERT_EQ(positions->updatingCount(), 1);
    positions->deliver(here);
    EXPECT_EQ(reports().size(), 3u);

    // Popped some other way than its back action: the next tick stops the timer.
    nav->popViewController(false);
    ui.advance(31);
    EXPECT_FALSE(report().isRepeating());
    EXPECT_EQ(positions->updatingCount(), 0);
    EXPECT_EQ(reports().size(), 3u);
}

TEST_F(ChatLocationReportTest, SnapshotOfTheQuestion) {
    ui::ScopedTextMeasurer font(render::PangoTextMeasurer::create().value());
    open("chat", kAccount, "天气预报");
    ui.advance(1);
    ASSERT_NE(question(), nullptr);
    ASSERT_NE(ui::AlertWindow::shared().window(), nullptr);
    ui::AlertWindow::shared().window()->layoutIfNeeded();
    auto status = render::testing::matchesSnapshot(
        *ui::AlertWindow::shared().window(),
        std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "chat_location_sharing_question.png");
    EXPECT_TRUE(status.isOk()) << status.message();
}

}  // namespace
}  // namespace chatscreen
