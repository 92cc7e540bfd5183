#include "account/GestureLockViewController.h"

#include <gtest/gtest.h>

#include "account/GestureLockSetViewController.h"
#include "account/testing/AccountTest.h"
#include "platform/foundation/UserDefaults.h"

namespace account {
namespace {

class LockDelegate : public GestureLockDelegate, public GestureLockSetDelegate {
  public:
    int completes = 0;
    int cancels = 0;
    int setCompletes = 0;
    int setCancels = 0;
    void GestureLockComplete() override { ++completes; }
    void GestureLockCancel() override { ++cancels; }
    void GestureLockSetComplete() override { ++setCompletes; }
    void GestureLockSetCancel() override { ++setCancels; }
};

class GestureScreensTest : public testing::AccountTest {
  protected:
    std::shared_ptr<GestureLockSetViewController> showSetScreen(bool skip = false) {
        auto screen = std::make_shared<GestureLockSetViewController>(context());
        screen->setDelegate(delegate);
        screen->setIsCancelEnable(skip);
        window = ui.showWindow(screen);
        ui.advance(0);
        return screen;
    }
    std::shared_ptr<GestureLockViewController> showLockScreen(bool presented = false) {
        auto screen = std::make_shared<GestureLockViewController>(context());
        screen->setDelegate(delegate);
        screen->setIsPresentView(presented);
        if (presented) {
            window = ui.showWindow(std::make_shared<ui::ViewController>());
            window->rootViewController()->presentViewController(screen, false);
        } else {
            window = ui.showWindow(screen);
        }
        ui.advance(0);
        return screen;
    }

    std::shared_ptr<LockDelegate> delegate = std::make_shared<LockDelegate>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(GestureScreensTest, APatternDrawnTwiceIsStoredAndCompletes) {
    signInUser();
    auto screen = showSetScreen();
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockSetTitle);
    EXPECT_TRUE(screen->cancelSetBtn()->isHidden());

    testing::drawPattern(*screen->lockView(), {0, 1, 2, 5});
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockConfirmTitle);
    EXPECT_EQ(services->gestureLock().getMobileNumberPrivatePassWord(), std::nullopt);
    testing::drawPattern(*screen->lockView(), {0, 1, 2, 5});
    EXPECT_EQ(services->gestureLock().getMobileNumberPrivatePassWord(), "0,1,2,5");
    EXPECT_EQ(delegate->setCompletes, 1);
}

TEST_F(GestureScreensTest, ADifferentSecondDrawingStartsOver) {
    signInUser();
    auto screen = showSetScreen();
    testing::drawPattern(*screen->lockView(), {0, 1, 2});
    testing::drawPattern(*screen->lockView(), {0, 3, 6});
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockMismatchTitle);
    EXPECT_EQ(screen->passcode(), std::nullopt);
    // The next drawing is a new first one.
    testing::drawPattern(*screen->lockView(), {0, 3, 6});
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockConfirmTitle);
    testing::drawPattern(*screen->lockView(), {0, 3, 6});
    EXPECT_EQ(services->gestureLock().getMobileNumberPrivatePassWord(), "0,3,6");
    EXPECT_EQ(delegate->setCompletes, 1);
}

TEST_F(GestureScreensTest, APatternThatCannotBeStoredIsReportedAndNeverCompletes) {
    auto screen = showSetScreen();  // nobody signed in: no number to keep it under
    testing::drawPattern(*screen->lockView(), {4, 5});
    testing::drawPattern(*screen->lockView(), {4, 5});
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockSaveFailedTitle);
    EXPECT_EQ(delegate->setCompletes, 0);
    EXPECT_EQ(screen->passcode(), std::nullopt);
}

TEST_F(GestureScreensTest, SkippingTellsTheDelegate) {
    signInUser();
    auto screen = showSetScreen(true);
    ASSERT_FALSE(screen->cancelSetBtn()->isHidden());
    ui::testing::tap(*screen->cancelSetBtn());
    EXPECT_EQ(delegate->setCancels, 1);
}

TEST_F(GestureScreensTest, TheRightPatternOpensTheLockAndWrongOnesOnlyChangeTheTitle) {
    signInUser();
    services->gestureLock().setMobileNumberPrivatePassWord("2,4,6");
    auto screen = showLockScreen();
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockTitle);
    EXPECT_FALSE(screen->reLoginBtn()->isHidden());
    EXPECT_TRUE(screen->cancelBtn()->isHidden());
    for (int attempt = 0; attempt < 12; ++attempt) {
        testing::drawPattern(*screen->lockView(), {2, 4});
        ui.advance(1);
    }
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockWrongTitle);
    EXPECT_EQ(delegate->completes, 0);
    testing::drawPattern(*screen->lockView(), {2, 4, 6});
    EXPECT_EQ(delegate->completes, 1);
    // A root lock screen stays for the delegate to replace.
    EXPECT_EQ(window->rootViewController(), screen.get());
}

TEST_F(GestureScreensTest, AStoredPatternThatDoesNotReadBackKeepsTheLockShut) {
    signInUser();
    env.defaults().set(std::string(kPrivatePasswordKey) + testing::kMobile, "garbled");
    auto screen = showLockScreen();
    for (const auto& pattern : std::vector<std::vector<int>>{{0}, {0, 1, 2}, {4, 8}})
        testing::drawPattern(*screen->lockView(), pattern);
    EXPECT_EQ(delegate->completes, 0);
    EXPECT_EQ(screen->titleLabel()->text(), kGestureLockWrongTitle);
}

TEST_F(GestureScreensTest, ForgettingThePatternDismissesThePresentedLockThenSignsOut) {
    signInUser();
    services->gestureLock().setMobileNumberPrivatePassWord("1,2");
    auto screen = showLockScreen(true);
    ASSERT_EQ(window->rootViewController()->presentedViewController(), screen.get());
    ui::testing::tap(*screen->reLoginBtn());
    ui.advance(0.1);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(host->entries, 0);
    ui.advance(2);
    EXPECT_EQ(host->entries, 1);
    EXPECT_EQ(env.defaults().object(std::string(kPrivatePasswordKey) + testing::kMobile),
              foundation::Json(""));
}

TEST_F(GestureScreensTest, ARootLockIsNotDismissedWhenThePatternIsForgotten) {
    signInUser();
    services->gestureLock().setMobileNumberPrivatePassWord("1,2");
    auto screen = showLockScreen(false);
    screen->reLogin();
    ui.advance(2);
    EXPECT_EQ(window->rootViewController(), screen.get());
    EXPECT_EQ(host->entries, 1);
}

}  // namespace
}  // namespace account
