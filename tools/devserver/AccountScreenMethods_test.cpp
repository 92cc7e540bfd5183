// The sign-in screens' methods through their table: one-time passwords are
// taken once and only while fresh, and a password set after the seed
// replaces the seed's.

#include <gtest/gtest.h>

#include <fstream>

#include "tools/devserver/testing/SeededAccountsTest.h"

namespace devserver {
namespace {

using foundation::Json;

constexpr const char* kAlice = "13800000001";

class AccountScreenMethodsTest : public testing::SeededAccountsTest {
  protected:
    std::string signIn(const std::string& password) {
        return call("m1_contact_voktlogin",
                    {{"username", std::string("0086") + kAlice}, {"password", password}})["status"];
    }
};

TEST_F(AccountScreenMethodsTest, AOneTimePasswordSignsInOnce) {
    EXPECT_EQ(signIn("000001"), "3");  // not asked for yet
    EXPECT_EQ(call("m1_send_dynamic_pwd", {{"mobile", kAlice}})["status"], "0");
    EXPECT_EQ(signIn("000002"), "3");
    const Json reply = call("m1_contact_voktlogin",
                            {{"username", std::string("0086") + kAlice}, {"password", "000001"}});
    EXPECT_EQ(reply["status"], "0");
    EXPECT_EQ(reply["mobile"], kAlice);
    EXPECT_EQ(signIn("000001"), "3");
    // The account password still works beside it.
    EXPECT_EQ(signIn("123456"), "0");
}

TEST_F(AccountScreenMethodsTest, AOneTimePasswordExpiresAfterFiveMinutes) {
    call("m1_send_dynamic_pwd", {{"mobile", kAlice}});
    later(5 * 60);
    EXPECT_EQ(signIn("000001"), "3");
    call("m1_send_dynamic_pwd", {{"mobile", kAlice}});
    later(5 * 60 - 1);
    EXPECT_EQ(signIn("000001"), "0");
}

TEST_F(AccountScreenMethodsTest, OnlyKnownWellFormedNumbersGetOne) {
    EXPECT_EQ(call("m1_send_dynamic_pwd", {{"mobile", "19900000000"}})["status"], "2");
    EXPECT_EQ(call("m1_send_dynamic_pwd", {{"mobile", "13800x"}})["status"], "1");
    EXPECT_EQ(call("m1_send_dynamic_pwd", Json::object())["status"], "1");
}

TEST_F(AccountScreenMethodsTest, APasswordSetLaterReplacesTheSeeds) {
    context->users.setPassword(kAlice, "n3w");
    EXPECT_EQ(signIn("123456"), "3");
    EXPECT_EQ(signIn("n3w"), "0");
    EXPECT_EQ(
        call("m1_contact_voktlogin", {{"username", "19900000000"}, {"password", "x"}})["status"],
        "2");
}

}  // namespace
}  // namespace devserver
