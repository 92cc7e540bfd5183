#include <gtest/gtest.h>

#include <string>

#include "messaging/body/Authority.h"

namespace messaging::authority {
namespace {

TEST(AuthorityColleagueTest, OnlyAUsersAddressOnOurServerIsAColleague) {
    const std::string domain = "kovara.test";
    const struct {
        const char* from;
        bool colleague;
    } cases[] = {
        {"13800000002@kovara.test/android", true},
        {"13800000002@kovara.test", true},
        {"13800000002@KOVARA.test/pc", true},  // the same server, spelt otherwise
        {"900@kovara.test", true},             // the system account has its own rules
        {"kovara.test", false},                // the server itself
        {"kovara.test/admin", false},
        {"example.com", false},
        {"13800000002@example.com/android", false},
        // A room's private message: the room's name is its maker's choice.
        {"13800000002@conference.kovara.test/13800000009_android", false},
        {"10000@conference.kovara.test/x", false},
        {"dorva_1_13800000001_0_7_1@conference.kovara.test/13800000009_android", false},
        {"13800000002@kovara.test.evil.example/android", false},
        {"", false},
        {"@kovara.test", false},
        {"a@b@kovara.test", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isColleagueAddress(c.from, domain), c.colleague) << c.from;
    // Without a known domain of our own nobody counts.
    EXPECT_FALSE(isColleagueAddress("13800000002@kovara.test", ""));
    EXPECT_FALSE(isColleagueAddress("13800000002@kovara.test", "a@kovara.test"));
}

}  // namespace
}  // namespace messaging::authority
