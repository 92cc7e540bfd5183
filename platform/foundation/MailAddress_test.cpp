/*
 * Runs isMailAddress() over a table of accepted and refused addresses, many of the refused ones
 * breaking a single rule.
 */
#include "platform/foundation/MailAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

TEST(MailAddressTest, OnlyDeliverableAddressesPass) {
    const std::string domain = "@kovara.cn";
    // Exactly as long as an address may be.
    const std::string local(kMaxMailAddressBytes - domain.size(), 'a');
    // The longest accepted address has 244 letters before a 10-byte domain, 254 in all, and one
    // more letter is refused. The text with a zero byte is given its length of 8, since it would
    // otherwise end after the "a".
    const struct {
        std::string address;
        bool deliverable;
    } cases[] = {
        {"li.na@kovara.local", true},
        {"a@b.cn", true},
        {"first+tag@mail.example.com", true},
        {"张三@例子.中国", true},
        {local + domain, true},
        {local + "a" + domain, false},
        {"", false},
        {"desk", false},
        {"@b.cn", false},
        {"a@", false},
        {"a@@b.cn", false},
        {"a@b@c.cn", false},
        {"a@localhost", false},
        {"a@.b.cn", false},
        {"a@b.cn.", false},
        {"a b@c.cn", false},
        {" a@b.cn", false},
        {"a@b.cn\n", false},
        {"a\tb@c.cn", false},
        {std::string("a\0b@c.cn", 8), false},
        {"a@b.cn\x7f", false},
        {"a@b.cn,c@d.cn", false},
        {"a@b.cn;", false},
        {"<a@b.cn>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMailAddress(c.address), c.deliverable) << c.address;
}

}  // namespace
}  // namespace foundation
