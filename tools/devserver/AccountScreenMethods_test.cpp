// The sign-in screens' methods through their table: one-time passwords are
// taken once and only while fresh, and a password set after the seed
// replaces the seed's.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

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
    // Asks for a one-time password and reads it from the SMS log, as the phone would.
    std::string sendOneTimePassword() {
        EXPECT_EQ(call("m1_send_dynamic_pwd", {{"mobile", kAlice}})["status"], "0");
        Json texts = context->sms.sent(kAlice);
        if (texts.empty())
            return {};
        std::smatch match;
        const std::string text = texts.back()["text"];
        return std::regex_search(text, match, std::regex("动态密码是([0-9]{6})，")) ? match[1].str()
                                                                                 : "";
    }
};

TEST_F(AccountScreenMethodsTest, AOneTimePasswordGoesToTheSmsLogAndSignsInOnce) {
    EXPECT_EQ(signIn("000001"), "3");  // the number's tail is no password
    const std::string password = sendOneTimePassword();
    ASSERT_EQ(password.size(), 6u);
    EXPECT_EQ(signIn(password == "999999" ? "000000" : "999999"), "3");
    const Json reply = call("m1_contact_voktlogin",
                            {{"username", std::string("0086") + kAlice}, {"password", password}});
    EXPECT_EQ(reply["status"], "0");
    EXPECT_EQ(reply["mobile"], kAlice);
    EXPECT_EQ(signIn(password), "3");
    // The account password still works beside it.
    EXPECT_EQ(signIn("123456"), "0");
}

TEST_F(AccountScreenMethodsTest, AOneTimePasswordExpiresAfterFiveMinutes) {
    const std::string first = sendOneTimePassword();
    later(5 * 60);
    EXPECT_EQ(signIn(first), "3");
    const std::string second = sendOneTimePassword();
    later(5 * 60 - 1);
    EXPECT_EQ(signIn(second), "0");
}

TEST_F(AccountScreenMethodsTest, OnlyKnownWellFormedNumbersGetOne) {
    EXPECT_EQ(call("m1_send_dynamic_pwd", {{"mobile", "19900000000"}})["status"], "2");
    EXPECT_EQ(call("m1_send_dynamic_pwd", {{"mobile", "13800x"}})["status"], "1");
    EXPECT_EQ(call("m1_send_dynamic_pwd", Json::object())["status"], "1");
    EXPECT_TRUE(context->sms.sent("").empty());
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
