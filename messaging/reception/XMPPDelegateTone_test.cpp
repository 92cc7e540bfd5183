#include "messaging/reception/XMPPDelegateTone.h"

#include <gtest/gtest.h>

#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Clock.h"

namespace messaging {
namespace {

using foundation::Json;
using testing::EngineRig;
using namespace std::chrono_literals;

class ToneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rig.hasStore());
        rig.engine().resetToneState();  // as after sign-in
    }
    void message(const std::string& jid, const std::string& mode, const std::string& active = "1") {
        rig.engine().newMessageAlertAction("查看", "text", mode, jid, active, "");
    }
    std::size_t sounds() { return rig.sounds().sounds().size(); }

    foundation::ScopedVirtualClock clock;
    EngineRig rig;
};

TEST_F(ToneTest, FirstMessageAfterSignInSoundsWhateverItsConversation) {
    rig.store().insertTable4NewMode("chat", "p1", "no", "yes", "no", "no", "", "", "");
    message("p1", "chat");
    EXPECT_EQ(rig.sounds().sounds(), std::vector<std::string>{"sms-received1.caf"});
    clock->advance(10s);
    message("p1", "chat");
    EXPECT_EQ(sounds(), 1u);  // its Tone flag is "no"
}

TEST_F(ToneTest, ChatSoundsWaitFiveTicksAfterTheFirst) {
    message("p1", "chat");
    clock->advance(2s);
    message("p1", "chat");
    EXPECT_EQ(sounds(), 1u);
    clock->advance(3s);
    EXPECT_TRUE(rig.engine().toneState().chatTone);
    message("p1", "chat");
    EXPECT_EQ(sounds(), 2u);
    // Other modes never sound; an inactive stanza does not either.
    clock->advance(2s);
    message("list", "gs");
    message("p1", "chat", "0");
    EXPECT_EQ(sounds(), 2u);
}

TEST_F(ToneTest, AStreamOfMessagesSoundsOnceAtItsStart) {
    message("room1", "room");
    for (int i = 0; i < 20; ++i) {
        clock->advance(500ms);
        message("room1", "room");
    }
    EXPECT_EQ(sounds(), 1u);
    clock->advance(1500ms);
    message("room1", "room");
    EXPECT_EQ(sounds(), 2u);
}

TEST_F(ToneTest, RoomSyncMutesRoomsForFiveTicks) {
    message("room1", "room");  // starts the ticks
    rig.engine().setXmppGroupChatToneBoolIsNo();
    clock->advance(2s);
    message("room1", "room");
    EXPECT_EQ(sounds(), 1u);
    clock->advance(5s);
    const auto state = rig.engine().toneState();
    EXPECT_TRUE(state.groupChatTone);
    EXPECT_FALSE(state.ticking);
    message("room1", "room");
    EXPECT_EQ(sounds(), 2u);
}

// A tick that can change nothing costs no wake-up: once chat and room sounds
// are both on, the timer leaves the clock until a room sync gives it work,
// and it comes back on the grid of the first sound.
TEST_F(ToneTest, TheTickTimerRunsOnlyWhileATickHasSomethingToCount) {
    message("p1", "chat");  // the first sound starts the ticks
    EXPECT_TRUE(rig.engine().isToneTimerArmed());
    clock->advance(5s);
    auto state = rig.engine().toneState();
    EXPECT_TRUE(state.chatTone);
    EXPECT_TRUE(state.ticking);
    EXPECT_FALSE(rig.engine().isToneTimerArmed());
    clock->advance(60s);
    EXPECT_FALSE(rig.engine().isToneTimerArmed());

    // A room sync 65.5 s after the first sound: room sounds come back at the
    // fifth tick of the old grid, 70 s after it.
    clock->advance(500ms);
    rig.engine().setXmppGroupChatToneBoolIsNo();
    EXPECT_TRUE(rig.engine().isToneTimerArmed());
    clock->advance(4s);  // 70 s less half a second: four ticks
    EXPECT_FALSE(rig.engine().toneState().groupChatTone);
    clock->advance(500ms);
    state = rig.engine().toneState();
    EXPECT_TRUE(state.groupChatTone);
    EXPECT_FALSE(state.ticking);
    EXPECT_FALSE(rig.engine().isToneTimerArmed());
}

TEST_F(ToneTest, BackgroundNotificationsFollowTheConversationsRules) {
    rig.services().active = false;
    // Owned rooms are recorded by the store as the owner's member row.
    rig.store().insertNewMember("dorva_0_own", "member", "13800000001", "owner");
    rig.store().insertNewMember("dorva_0_muted", "member", "13800000001", "owner");
    rig.store().insertTable4NewMode("room", "dorva_0_muted", "no", "no", "yes", "no", "", "", "");
    struct Case {
        const char* jid;
        const char* mode;
        bool notified;
    };
    const Case cases[] = {
        {"13900000002", "chat", false},
        {"dorva_1_13800000001_0", "room", true},   // the user's own question
        {"dorva_1_13900000002_0", "room", false},  // someone else's
        {"dorva_1_13800000001_1", "room", false},
        {"dorva_1_13800000001_0_4_9", "room", true},   // the user's own, as the server names it
        {"dorva_1_13900000002_0_4_9", "room", false},  // someone else's, as an expert sees it
        {"dorva_1_13800000001_9", "room", false},      // an earlier room of the user's
        {"dorva_0_own", "room", true},
        {"dorva_0_theirs", "room", false},
        {"plainroom", "room", false},
        {"dorva_0_muted", "room", false},  // its Push flag is "no"
    };
    for (const auto& c : cases) {
        const auto before = rig.notices().presented().size();
        message(c.jid, c.mode);
        EXPECT_EQ(rig.notices().presented().size() - before, c.notified ? 1u : 0u) << c.jid;
    }
    const auto last = rig.notices().presented().back();
    EXPECT_EQ(last.alertAction, "查看");
    EXPECT_EQ(last.userInfo, (Json{{"type", "LOCALMESSAGE"}, {"name", "dorva_0_own"}}));
    EXPECT_EQ(sounds(), 0u);
}

TEST_F(ToneTest, SystemAccountNoticesByTag) {
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    auto& engine = rig.engine();
    engine.alertNew900MessageNotice("看看", Json("a###b###c"), 110024);
    engine.alertNew900MessageNotice("看看", Json("plain"), 110024);
    engine.alertNew900MessageNotice("看看", Json("body"), 110021);
    engine.alertNew900MessageNotice("看看", Json("x"), 110023);
    engine.alertNew900MessageNotice("看看", Json{{"text", "点评"}, {"n", 5}, {"z", nullptr}},
                                    110029);
    const auto shown = rig.notices().presented();
    ASSERT_EQ(shown.size(), 5u);
    const Json base{{"type", "LOCALMESSAGE"}, {"name", "900"}};
    Json first = base;
    first.update(Json{{"alertViewTag", "110024"},
                      {"date", "2026-01-05 17:30:00"},
                      {"text", "c"},
                      {"otherMessage", "a"}});
    EXPECT_EQ(shown[0].userInfo, first);
    EXPECT_EQ(shown[0].alertBody, "c");
    EXPECT_EQ(shown[1].userInfo["text"], "plain");
    EXPECT_EQ(shown[1].userInfo["otherMessage"], "plain");
    EXPECT_EQ(shown[2].alertBody, "body");
    EXPECT_EQ(shown[2].userInfo["otherMessage"], "");
    EXPECT_FALSE(shown[2].userInfo.contains("date"));
    EXPECT_EQ(shown[3].alertBody, "有新榜发布啦，赶快来揭榜啦");
    EXPECT_EQ(shown[3].userInfo["otherMessage"], "x");
    EXPECT_EQ(shown[4].alertBody, "点评");
    EXPECT_EQ(shown[4].userInfo["n"], "5");
    EXPECT_EQ(shown[4].userInfo["z"], "");
    EXPECT_EQ(shown[4].userInfo["otherMessage"]["n"], 5);
}

}  // namespace
}  // namespace messaging
