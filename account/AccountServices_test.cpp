#include "account/AccountServices.h"

#include <gtest/gtest.h>

#include "account/testing/AccountTest.h"
#include "app/testing/FakeSignIn.h"

namespace account {
namespace {

class AccountServicesTest : public testing::AccountTest {};

TEST_F(AccountServicesTest, InstalledAsTheSignInNeighbour) {
    EXPECT_EQ(env.app().signIn(), services);
    EXPECT_EQ(AccountServices::of(env.app()), services);
    env.app().setSignIn(std::make_shared<FakeSignIn>());
    EXPECT_EQ(AccountServices::of(env.app()), nullptr);
}

TEST_F(AccountServicesTest, TheNeighbourInterfaceAnswersFromTheCategories) {
    SignIn& signIn = *services;
    signInUser();
    signIn.setUserCountryCode("0086");
    EXPECT_EQ(services->countryCode().getUserCountryCode(), "0086");
    EXPECT_EQ(signIn.dealWithRegStatusCountryCodeForArray({"13800000002"}).size(), 3u);
    EXPECT_EQ(signIn.getGestureLockStatus(), "YES");
    EXPECT_EQ(signIn.getGestureLockDisplaymode(), "Auto");
    services->gestureLock().setMobileNumberPrivatePassWord("3,4,5");
    EXPECT_EQ(signIn.getMobileNumberPrivatePassWord(), "3,4,5");
    signIn.updateLockTime();
    EXPECT_FALSE(signIn.isDisplayGestureLockView());
    EXPECT_FALSE(signIn.getSwitchAccountStatus());
}

TEST_F(AccountServicesTest, RegistrationStatusesAreStoredOffTheCallersThread) {
    services->updateRegistStatusForArray({"13800000007"}, "0");
    ui.advance(0.05);
    ui.advance(0);
    EXPECT_TRUE(contacts->registered.count("13800000007"));
}

TEST_F(AccountServicesTest, ScreensFindTheInstalledServices) {
    AccountContext plain;
    plain.app = &env.app();
    EXPECT_EQ(plain.resolved().services, services);
    // A test's own sign-in neighbour stays installed.
    auto fake = std::make_shared<FakeSignIn>();
    env.app().setSignIn(fake);
    EXPECT_NE(plain.resolved().services, nullptr);
    EXPECT_EQ(env.app().signIn(), fake);
}

}  // namespace
}  // namespace account
