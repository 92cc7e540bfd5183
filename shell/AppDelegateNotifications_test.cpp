/*
 * Feeds notifications and launch URLs to a real AppDelegate and checks which banner, screen, tab
 * or stored value results. A notification test builds a payload of a chosen age, hands it to
 * didReceiveLocalNotification, and calls pushToSlectViewController where a user would tap the
 * banner. settle() lets the presentation finish before the presented screen's name is read, and
 * ui.advance() moves the banner's timer. Tests of the lock need the user and the pattern set
 * before launch. The URL tests read the two hand-over values back from the user defaults.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "shell/testing/ShellTest.h"

namespace {

using foundation::Json;
using shell::testing::ShellTest;
using shell::testing::TaggedScreen;

class Notifications : public ShellTest {
  protected:
    // The age decides the path: 1 second is fresh and gives a banner, 5 seconds is stale and opens
    // the target. A negative age leaves the date out altogether.
    Json notice(int tag, const std::string& target, double ageSeconds) {
        Json info = {{"type", "LOCALMESSAGE"},
                     {"name", "900"},
                     {"alertViewTag", std::to_string(tag)},
                     {"text", "新的通知"},
                     {"otherMessage", target}};
        if (ageSeconds >= 0)
            info["date"] = foundation::formatDate(
                foundation::Date::now().addingSeconds(-ageSeconds), "yyyy-MM-dd HH:mm:ss");
        return info;
    }
    // The screen presented over the tab bar, inside its navigation controller.
    std::string presentedName() {
        auto* top = app->topViewController();
        // Presented screens sit inside a navigation controller, so the name is taken from the
        // controller within it. With nothing presented the cast fails and the name is empty.
        if (auto* nav = dynamic_cast<ui::NavigationController*>(top))
            top = nav->topViewController();
        auto* tagged = dynamic_cast<TaggedScreen*>(top);
        return tagged ? tagged->name : std::string();
    }
    ui::View* banner() { return app->window()->viewWithTag(AppDelegate::kBannerTag); }
};

TEST_F(Notifications, AFreshOneShowsTheBannerAndATapOpensItsTarget) {
    launchToTabBar();
    app->didReceiveLocalNotification(notice(110024, "N7", 1));
    ASSERT_NE(banner(), nullptr);
    EXPECT_EQ(app->window()->windowLevel(), ui::WindowLevel::Alert);
    // While the banner is up the target waits; no screen may appear before the tap.
    EXPECT_EQ(presentedName(), "");
    app->pushToSlectViewController();
    settle();
    EXPECT_EQ(presentedName(), "notice N7");
    // The presented navigation bar looks like every other bar of the app.
    auto* nav = dynamic_cast<ui::NavigationController*>(app->topViewController());
    ASSERT_NE(nav, nullptr);
    EXPECT_TRUE(nav->navigationBar()->backgroundImage() || nav->navigationBar()->barTintColor());
    // Once its time is over the banner is gone and the window is back at its normal level.
    ui.advance(AppDelegate::kBannerSeconds);
    EXPECT_EQ(banner(), nullptr);
    EXPECT_EQ(app->window()->windowLevel(), ui::WindowLevel::Normal);
}

// A second banner shortly after the first stays its whole time: the first
// one's timer does not take it away early.
TEST_F(Notifications, ANewerBannerStaysItsWholeTime) {
    launchToTabBar();
    app->didReceiveLocalNotification(notice(110024, "N1", 1));
    ui.advance(0.8);
    app->didReceiveLocalNotification(notice(110023, "O9", 1));
    // The view itself is remembered, so the later comparison shows that this very banner is still
    // up, not merely some banner.
    ui::View* second = banner();
    ASSERT_NE(second, nullptr);
    // Counted from the first banner, the clock now stands 0.1 seconds past its time, while the
    // second one still has 0.7 seconds to go.
    ui.advance(AppDelegate::kBannerSeconds - 0.8 + 0.1);  // past the first one's time
    EXPECT_EQ(banner(), second);
    EXPECT_EQ(app->window()->windowLevel(), ui::WindowLevel::Alert);
    // This takes the clock 0.1 seconds past the second banner's own end.
    ui.advance(0.8);
    EXPECT_EQ(banner(), nullptr);
    EXPECT_EQ(app->window()->windowLevel(), ui::WindowLevel::Normal);
}

// The expected text is the screen's name followed by the arguments it was made with, so a swapped
// or lost argument fails the case.
struct StaleCase {
    int tag;
    const char* opened;
};

class StaleNotifications : public Notifications, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleNotifications, OpenTheirTargetAtOnce) {
    launchToTabBar();
    // Five seconds is well outside the two that count as fresh.
    app->didReceiveLocalNotification(notice(GetParam().tag, "T1", 5));
    settle();
    EXPECT_EQ(banner(), nullptr);
    EXPECT_EQ(presentedName(), GetParam().opened);
}

// The two tab tags are absent because they show a banner at any age, and 110029 because it needs a
// room in its payload. The invitation list takes no id, so T1 does not appear in its name.
INSTANTIATE_TEST_SUITE_P(Tags, StaleNotifications,
                         ::testing::Values(StaleCase{110023, "search T1"},
                                           StaleCase{110024, "notice T1"},
                                           StaleCase{110027, "talk T1 5/13/3"},
                                           StaleCase{110028, "talk T1 9/11/6"},
                                           StaleCase{110030, "invites"}));

// The invitations opened from their notice are looked at, as opened from
// their entry: neither the entry nor the tab goes on counting them.
TEST_F(Notifications, InvitationsOpenedFromTheirNoticeAreNoLongerCounted) {
    // The row is saved before the launch, so the badge already counts it when the tab bar is up.
    ASSERT_EQ(store->saveRedPacketsInfo("inv1", "3", "dorva_5_p2_1", "A1", "",
                                        "2026-12-16 05:20:00", "0"),
              0);
    launchToTabBar();
    ASSERT_EQ(store->get900ChatTotalLookValues("900_invite_", "3"), 1);
    ASSERT_EQ(app->shortProcessBadgeNum(), 1);
    app->didReceiveLocalNotification(notice(110030, "", 1));
    ASSERT_NE(banner(), nullptr);
    app->pushToSlectViewController();
    settle();
    EXPECT_EQ(presentedName(), "invites");
    // The store's count and the tab's badge are kept separately, so both have to fall.
    EXPECT_EQ(store->get900ChatTotalLookValues("900_invite_", "3"), 0);
    EXPECT_EQ(app->shortProcessBadgeNum(), 0);
}

TEST_F(Notifications, UndatedOnesAreStaleAndOthersThanTheSystemsAreIgnored) {
    launchToTabBar();
    // An age of 0 would be fresh and raise a banner, so the silence that follows can only come
    // from the changed name.
    Json other = notice(110024, "N1", 0);
    other["name"] = "901";
    app->didReceiveLocalNotification(other);
    settle();
    EXPECT_EQ(presentedName(), "");
    EXPECT_EQ(banner(), nullptr);
    // Without a date there is no age to compare, and the notice opens directly.
    app->didReceiveLocalNotification(notice(110024, "N2", -1));
    settle();
    EXPECT_EQ(presentedName(), "notice N2");
}

TEST_F(Notifications, TabTagsSelectTheirTab) {
    launchToTabBar();
    // Nine seconds old and still a banner: for the tab tags age does not matter.
    app->didReceiveLocalNotification(notice(110022, "", 9));
    ASSERT_NE(banner(), nullptr);
    app->pushToSlectViewController();
    EXPECT_EQ(app->getSelectedIndex(), 2);
}

TEST_F(Notifications, TheLockAlwaysComesFirst) {
    signInUser();
    // With a pattern set, the first entry leads to the lock instead of the tab bar.
    signIn->pattern = "0,1,2";
    launch();
    app->firstEnterApp();
    settle();
    ASSERT_TRUE(app->isLocked());
    // The banner's tap on a business notice while locked: nothing opens and
    // the lock stays.
    app->didReceiveLocalNotification(notice(110023, "Q5", 0));
    app->pushToSlectViewController();
    settle();
    EXPECT_TRUE(app->isLocked());
    EXPECT_EQ(rootName(), "lock");
    // The list of screens made shows that the page was not even built under the lock, let alone
    // presented.
    EXPECT_EQ(std::count(screens->made.begin(), screens->made.end(), "search Q5"), 0);
    // The right pattern: the tab bar, then the page.
    app->GestureLockComplete();
    settle();
    EXPECT_EQ(presentedName(), "search Q5");
}

TEST_F(Notifications, TheBusinessPageGetsThePasswordInItsFormNotItsAddress) {
    launchToTabBar();
    // The ampersand would split an address or a form written out as text, so the password has to
    // arrive whole.
    ASSERT_EQ(env.app().setUserPassword("s3cret&x"), 0);
    app->didReceiveLocalNotification(notice(110023, "Q5", 5));
    settle();
    ASSERT_TRUE(screens->businessLogin);
    // Only the part before the ampersand is searched for, so the password would be found in the
    // address whether or not it was encoded.
    EXPECT_EQ(screens->businessLogin->url.find("s3cret"), std::string::npos);
    EXPECT_TRUE(screens->businessLogin->url.ends_with("voktBusiness/do/common/login"));
    EXPECT_EQ(screens->businessLogin->form["password"], "s3cret&x");
    EXPECT_EQ(screens->businessLogin->form["phone"], kMobile);
}

TEST_F(Notifications, AProjectRoomWithUnreadMessagesIsMarkedRead) {
    launchToTabBar();
    // Inserted after the launch, so the badge does not know of these three unread messages.
    ASSERT_EQ(store->insertMessageListandMode("room", "dorva_5_p", "t", "s", "2024-01-01 10:00:00",
                                              "3", "1", "0"),
              0);
    Json info = notice(110029, "", 5);
    // The room is named by groupid; otherMessage is empty in this notice.
    info["groupid"] = "dorva_5_p";
    app->didReceiveLocalNotification(info);
    settle();
    EXPECT_EQ(presentedName(), "project dorva_5_p");
    EXPECT_EQ(store->GetOneQueListInfoByJID("dorva_5_p").mLook, "0");
    // The badge started at 0 without these messages, so taking off the room's 3 leaves -3, which
    // proves the exact amount subtracted.
    EXPECT_EQ(app->shortProcessBadgeNum(), -3);
}

// --- The URL scheme ---

struct URLCase {
    const char* url;
    bool handled;
    const char* systemId;
    const char* phone;
};

class URLScheme : public ShellTest, public ::testing::WithParamInterface<URLCase> {};

TEST_P(URLScheme, StoresTheTwoHandOverValues) {
    // Each case launches its own app, so an empty value means that nothing was stored.
    launch();
    EXPECT_EQ(app->handleOpenURL(GetParam().url), GetParam().handled);
    EXPECT_EQ(env.defaults().string("can_open_systemid"), GetParam().systemId);
    EXPECT_EQ(env.defaults().string("can_open_phoneno"), GetParam().phone);
}

// The first three give the same system id from plain, encoded and nameless parts. The next three
// are refused for two ampersands, for none and for a broken escape, and the last for its scheme.
INSTANTIATE_TEST_SUITE_P(
    Hosts, URLScheme,
    ::testing::Values(URLCase{"voktAppAsker://sys=12&tel=13911112222", true, "12", "13911112222"},
                      URLCase{"voktAppAsker://sys%3D12%26tel%3D139", true, "12", "139"},
                      URLCase{"voktAppAsker://12&tel=139", true, "12", "139"},
                      URLCase{"voktAppAsker://a=1&b=2&c=3", true, "", ""},
                      URLCase{"voktAppAsker://only=1", true, "", ""},
                      URLCase{"voktAppAsker://bad%zz&x=1", true, "", ""},
                      URLCase{"http://sys=12&tel=1", false, "", ""}));

TEST_F(Notifications, AHandOverNeverOpensTheAppPastTheLock) {
    // Recording starts before the launch because the launch URL posts its notice during it.
    record("can_open_askpage");
    signInUser();
    signIn->pattern = "0,1,2";
    launch(AppDelegate::LaunchOptions{"voktAppAsker://sys=1&tel=13911112222"});
    EXPECT_EQ(rootName(), "welcome");
    EXPECT_FALSE(app->areAppTimersRunning());
    // The notice goes out even though the app's content stays closed.
    EXPECT_EQ(posted("can_open_askpage").size(), 1u);
    app->firstEnterApp();
    settle();
    app->handleOpenURL("voktAppAsker://sys=1&tel=13911112222");
    // The user is signed in, so only the pending lock keeps the tab bar from loading here.
    EXPECT_EQ(rootName(), "lock");
    EXPECT_EQ(engine->connectCount, 0);
    app->GestureLockComplete();
    settle();
    // Past the lock it reloads the tab bar, keeping one pair of timers.
    app->handleOpenURL("voktAppAsker://sys=1&tel=13911112222");
    EXPECT_EQ(app->window()->rootViewController(), app->MainTabBarController());
    EXPECT_TRUE(app->areAppTimersRunning());
}

}  // namespace
