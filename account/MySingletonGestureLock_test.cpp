#include "account/MySingletonGestureLock.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "platform/foundation/UserDefaults.h"

namespace account {
namespace {

class GestureLockSettingsTest : public testing::AccountTest {
  protected:
    MySingletonGestureLock& lock() { return services->gestureLock(); }
    std::string patternKey() { return std::string(kPrivatePasswordKey) + testing::kMobile; }
};

TEST_F(GestureLockSettingsTest, APatternIsStoredEncryptedForTheSignedInNumber) {
    signInUser();
    ASSERT_EQ(lock().setMobileNumberPrivatePassWord("0,4,8,5"), 0);
    const std::string stored = env.defaults().string(patternKey());
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("0,4,8,5"), std::string::npos);
    EXPECT_EQ(lock().getMobileNumberPrivatePassWord(), "0,4,8,5");
    EXPECT_FALSE(lock().isStoredPatternUnreadable());
    // Another number has a pattern of its own.
    env.app().setUserMobile("13800000002");
    EXPECT_EQ(lock().getMobileNumberPrivatePassWord(), std::nullopt);
}

TEST_F(GestureLockSettingsTest, WithoutANumberNothingIsStoredAndTheFailureIsReported) {
    EXPECT_EQ(lock().getMobilePrivateKey(), std::nullopt);
    EXPECT_EQ(lock().setMobileNumberPrivatePassWord("0,1,2"), 1);
    EXPECT_EQ(lock().getMobileNumberPrivatePassWord(), std::nullopt);
    env.app().setUserMobile("");
    EXPECT_EQ(lock().setMobileNumberPrivatePassWord("0,1,2"), 1);
    EXPECT_TRUE(env.defaults().string(std::string(kPrivatePasswordKey)).empty());
}

TEST_F(GestureLockSettingsTest, AValueThatDoesNotDecryptIsUnreadableNotAbsent) {
    signInUser();
    env.defaults().set(patternKey(), "not-a-cipher-text");
    EXPECT_EQ(lock().getMobileNumberPrivatePassWord(), std::nullopt);
    EXPECT_TRUE(lock().isStoredPatternUnreadable());
    // The empty text the forgotten-pattern log-off leaves is no pattern at all.
    env.defaults().set(patternKey(), "");
    EXPECT_FALSE(lock().isStoredPatternUnreadable());
}

TEST_F(GestureLockSettingsTest, StatusAndModeAreAlwaysOnWhateverIsStored) {
    lock().setGestureLockStatus("NO");
    lock().setGestureLockDisplaymode("Never");
    EXPECT_EQ(env.defaults().string(kGestureLockStatusKey), "NO");
    EXPECT_EQ(lock().getGestureLockStatus(), "YES");
    EXPECT_EQ(lock().getGestureLockDisplaymode(), "Auto");
}

TEST_F(GestureLockSettingsTest, TheOldDevicePatternReadsBack) {
    ASSERT_EQ(lock().setPrivatePassword("2,4,6"), 0);
    EXPECT_EQ(lock().getPrivatePassword(), "2,4,6");
}

struct LockCase {
    double secondsAway;
    bool locks;
};

class LockRuleTest : public GestureLockSettingsTest,
                     public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockRuleTest, LocksAfterThirtyOneWholeSeconds) {
    // The virtual clock starts on a whole second, as the lock time keeps it.
    lock().updateLockTime();
    ui.clock().setWallTime(ui.clock().wallNow() +
                           std::chrono::duration_cast<foundation::Clock::Duration>(
                               std::chrono::duration<double>(GetParam().secondsAway)));
    EXPECT_EQ(lock().isDisplayGestureLockView(), GetParam().locks);
}

INSTANTIATE_TEST_SUITE_P(Seconds, LockRuleTest,
                         ::testing::Values(LockCase{0, false}, LockCase{30, false},
                                           LockCase{30.999, false}, LockCase{31, true},
                                           LockCase{600, true}, LockCase{-5, false}));

TEST_F(GestureLockSettingsTest, NoOrUnreadableLockTimeCountsAsLongAgo) {
    EXPECT_TRUE(lock().isDisplayGestureLockView());
    lock().setLockTime("yesterday");
    EXPECT_TRUE(lock().isDisplayGestureLockView());
}

}  // namespace
}  // namespace account
