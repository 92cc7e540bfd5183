#include "account/WelcomeViewController.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/foundation/UserDefaults.h"

namespace account {
namespace {

class WelcomeTest : public testing::AccountTest {
  protected:
    std::string version() { return env.app().getCurrAppVersion(); }

    void show() {
        nav = WelcomeViewController::makeWelcomeNavigation(context());
        screen = std::static_pointer_cast<WelcomeViewController>(nav->viewControllers().front());
        window = ui.showWindow(nav);
        ui.advance(0);
    }
    void scrollToPage(int page) {
        auto* pages = screen->welcomeScrollView();
        pages->setContentOffset({pages->bounds().width() * page, 0});
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<WelcomeViewController> screen;
    std::shared_ptr<ui::Window> window;
};

TEST_F(WelcomeTest, ASeenVersionEntersAtOnce) {
    env.defaults().set(kHaveScrollKey, version());
    show();
    EXPECT_EQ(host->entries, 1);
    EXPECT_FALSE(screen->isShowingGuide());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // The default picture stands in for a missing welcome picture.
    EXPECT_FALSE(screen->welcomeImageView()->image().isNull());
    EXPECT_EQ(env.defaults().string(kUserBGURLKey), kNoWelcomeImage);
}

TEST_F(WelcomeTest, ANewVersionShowsThreeGuidePagesThatEnterFromTheLast) {
    env.defaults().set(kHaveScrollKey, "4.0.0");
    show();
    EXPECT_EQ(host->entries, 0);
    ASSERT_TRUE(screen->isShowingGuide());
    ui.advance(kGuideTransitionSeconds);
    auto* pages = screen->welcomeScrollView();
    EXPECT_FALSE(pages->isHidden());
    EXPECT_EQ(pages->contentSize().width, 3 * pages->bounds().width());
    EXPECT_EQ(pages->subviews().size(), 3u);

    // On the first page the button only records the version.
    screen->onClickEnterAPP();
    EXPECT_EQ(env.defaults().string(kHaveScrollKey), version());
    EXPECT_EQ(host->entries, 0);
    scrollToPage(2);
    ui::testing::tap(*screen->welcomeBtn());
    EXPECT_EQ(host->entries, 1);
    screen->onClickEnterAPP();
    EXPECT_EQ(host->entries, 1);
}

TEST_F(WelcomeTest, DraggingMoreThanEightyPointsPastTheLastPageEnters) {
    show();
    auto* pages = screen->welcomeScrollView();
    const double end = pages->contentSize().width - pages->bounds().width();
    pages->setContentOffset({end + 80, 0});
    screen->scrollViewDidEndDragging(*pages, false);
    EXPECT_EQ(host->entries, 0);
    pages->setContentOffset({end + 81, 0});
    screen->scrollViewDidEndDragging(*pages, false);
    EXPECT_EQ(host->entries, 1);
    EXPECT_EQ(env.defaults().string(kHaveScrollKey), version());
}

TEST(WelcomeRulesTest, VersionsCompareNumberByNumber) {
    EXPECT_GT(WelcomeViewController::compareVersions("1.3.10", "1.3.3"), 0);
    EXPECT_LT(WelcomeViewController::compareVersions("1.3.2", "1.3.3"), 0);
    EXPECT_EQ(WelcomeViewController::compareVersions("1.3.3", "1.3.3.0"), 0);
    EXPECT_GT(WelcomeViewController::compareVersions("2", "1.9.9"), 0);
    EXPECT_LT(WelcomeViewController::compareVersions("", "0.1"), 0);
}

TEST(WelcomeRulesTest, PicturesFollowTheScreenHeight) {
    EXPECT_EQ(WelcomeViewController::guidePictureNames(480).front(), "td_info1_320.png");
    EXPECT_EQ(WelcomeViewController::guidePictureNames(568).back(), "td_info3_568.png");
    EXPECT_EQ(WelcomeViewController::guidePictureNames(667)[1], "td_info2_667.png");
    EXPECT_EQ(WelcomeViewController::guidePictureNames(900).front(), "td_info1_736.png");
    EXPECT_EQ(WelcomeViewController::enterButtonOffset(480), 40);
    EXPECT_EQ(WelcomeViewController::enterButtonOffset(667), -20);
    EXPECT_EQ(WelcomeViewController::enterButtonOffset(736), -25);
    EXPECT_EQ(WelcomeViewController::launchPictureNames(568).size(), 2u);
}

struct MigrationCase {
    std::optional<std::string> previous;
    std::optional<std::string> current;  // the per-number pattern before
    std::optional<std::string> after;
};

class PatternMigrationTest : public WelcomeTest,
                             public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(PatternMigrationTest, OnlyAnEmptyPerNumberKeyTakesTheOldPattern) {
    signInUser();
    auto& lock = services->gestureLock();
    lock.setPrivatePassword("6,7,8");
    if (GetParam().current)
        lock.setMobileNumberPrivatePassWord(*GetParam().current);
    if (GetParam().previous)
        env.defaults().set(kHaveScrollKey, *GetParam().previous);
    show();
    EXPECT_EQ(lock.getMobileNumberPrivatePassWord(), GetParam().after);
    EXPECT_EQ(lock.getPrivatePassword(), "6,7,8");
}

INSTANTIATE_TEST_SUITE_P(
    Versions, PatternMigrationTest,
    ::testing::Values(MigrationCase{std::nullopt, std::nullopt, "6,7,8"},
                      MigrationCase{"1.3.2", std::nullopt, "6,7,8"},
                      MigrationCase{"1.3.3", std::nullopt, "6,7,8"},
                      // Later versions than 1.3.3, though "1.3.10" < "1.3.3" as text.
                      MigrationCase{"1.3.10", std::nullopt, std::nullopt},
                      MigrationCase{"4.3.5", std::nullopt, std::nullopt},
                      // The current pattern is never overwritten.
                      MigrationCase{"1.3.2", "0,4,8", "0,4,8"},
                      MigrationCase{std::nullopt, "0,4,8", "0,4,8"}));

TEST_F(WelcomeTest, AnUnreadableCurrentPatternIsNotReplacedEither) {
    signInUser();
    services->gestureLock().setPrivatePassword("6,7,8");
    const std::string key = std::string(kPrivatePasswordKey) + testing::kMobile;
    env.defaults().set(key, "garbled");
    show();
    EXPECT_EQ(env.defaults().string(key), "garbled");
}

}  // namespace
}  // namespace account
