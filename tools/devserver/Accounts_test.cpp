#include "tools/devserver/Accounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/BoundedJson.h"

namespace devserver {
namespace {

using foundation::Json;

Accounts demoAccounts() {
    auto accounts = Accounts::fromJson(Json::parse(R"([
        {"username": "13800000001", "password": "p1", "xmpp_password": "x1", "nickname": "A"},
        {"username": "900", "password": "p9", "xmpp_password": "x9"},
        {"username": "u254", "mobile": "712345678", "country_code": "254",
         "password": "p2", "xmpp_password": "x2", "sip_password": "s2", "isBinding": "1"}
    ])"));
    EXPECT_TRUE(accounts.isOk()) << accounts.status().message();
    return std::move(accounts).value();
}

TEST(AccountsTest, FillsDefaults) {
    Accounts accounts = demoAccounts();
    const Account* a = accounts.findByUsername("13800000001");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mobile, "13800000001");
    EXPECT_EQ(a->countryCode, "86");
    EXPECT_EQ(a->sipUsername, "13800000001");
    EXPECT_EQ(a->sipPassword, "x1");
    EXPECT_EQ(a->isBinding, "0");
    EXPECT_TRUE(a->profile.is_object());
}

TEST(AccountsTest, SignInNameForms) {
    Accounts accounts = demoAccounts();
    struct Case {
        const char* name;
        const char* username;  // nullptr: no account
    };
    const Case cases[] = {
        {"13800000001", "13800000001"},
        {"008613800000001", "13800000001"},
        {"8613800000001", "13800000001"},
        {"+8613800000001", "13800000001"},
        {"00254712345678", "u254"},
        {"712345678", "u254"},
        {"u254", "u254"},
        {"0025413800000001", nullptr},
        {"9913800000001", nullptr},
        {"3800000001", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const Account* found = accounts.findByLoginName(c.name);
        if (c.username == nullptr) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(found->username, c.username) << c.name;
        }
    }
}

TEST(AccountsTest, RefusesABadListWhole) {
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"username": "1"})", "array"},
        {R"([1])", "not an object"},
        {R"([{"password": "p", "xmpp_password": "x"}])", "username"},
        {R"([{"username": "a b", "password": "p", "xmpp_password": "x"}])", "username"},
        {R"([{"username": "1", "xmpp_password": "x"}])", "password"},
        {R"([{"username": "1", "password": "p"}])", "xmpp_password"},
        {R"([{"username": "1", "password": "p", "xmpp_password": "x", "country_code": "+86"}])",
         "country_code"},
        {R"([{"username": "1", "password": "p", "xmpp_password": "x"},
             {"username": "1", "password": "q", "xmpp_password": "y"}])",
         "twice"},
    };
    for (const Case& c : cases) {
        auto accounts = Accounts::fromJson(Json::parse(c.json));
        ASSERT_FALSE(accounts.isOk()) << c.json;
        EXPECT_NE(accounts.status().message().find(c.reason), std::string::npos)
            << accounts.status().message();
    }
}

// The stack's start script creates the messaging accounts from this file.
TEST(AccountsTest, ShippedSeedLoadsAndHoldsTheSystemAccount) {
    std::ifstream in(APP_SOURCE_DIR "/tools/devserver/seed/accounts.json");
    std::stringstream text;
    text << in.rdbuf();
    auto json = foundation::parseBoundedJson(text.str(), {});
    ASSERT_TRUE(json.isOk()) << json.status().message();
    auto accounts = Accounts::fromJson(*json);
    ASSERT_TRUE(accounts.isOk()) << accounts.status().message();
    EXPECT_NE(accounts->findByUsername("900"), nullptr);
    EXPECT_GE(accounts->all().size(), 4u);
    for (const Json& entry : *json) {
        EXPECT_TRUE(entry.contains("username") && entry.contains("xmpp_password"));
    }
}

}  // namespace
}  // namespace devserver
