#include "platform/xmpp/Jid.h"

#include <gtest/gtest.h>

#include <string>

namespace xmpp {
namespace {

TEST(JidTest, ParsesAndPreparesValidAddresses) {
    struct Case {
        std::string in;
        std::string node, domain, resource, full;
    };
    const Case cases[] = {
        {"13800000001@kovara.local/iPhone", "13800000001", "kovara.local", "iPhone",
         "13800000001@kovara.local/iPhone"},
        {"kovara.local", "", "kovara.local", "", "kovara.local"},
        {"room@conference.kovara.local", "room", "conference.kovara.local", "",
         "room@conference.kovara.local"},
        // Node and domain fold case; the resource keeps it.
        {"Alice@Example.COM/Home Office", "alice", "example.com", "Home Office",
         "alice@example.com/Home Office"},
        // The resource starts at the first slash and may hold '@' and '/'.
        {"a@b/c@d/e", "a", "b", "c@d/e", "a@b/c@d/e"},
        {"b/c", "", "b", "c", "b/c"},
        {"a@kovara.local.", "a", "kovara.local", "", "a@kovara.local"},
        {"Ärger@Bücher.example", "ärger", "bücher.example", "", "ärger@bücher.example"},
        {"用户@例子.中国/资源", "用户", "例子.中国", "资源", "用户@例子.中国/资源"},
        {"a@127.0.0.1", "a", "127.0.0.1", "", "a@127.0.0.1"},
        {"a@[::1]/r", "a", "[::1]", "r", "a@[::1]/r"},
        {"13800000001_res@conference.kovara.local", "13800000001_res", "conference.kovara.local",
         "", "13800000001_res@conference.kovara.local"},
    };
    for (const auto& c : cases) {
        auto jid = Jid::parse(c.in);
        ASSERT_TRUE(jid.isOk()) << c.in << ": " << jid.status().message();
        EXPECT_EQ(jid->node(), c.node) << c.in;
        EXPECT_EQ(jid->domain(), c.domain) << c.in;
        EXPECT_EQ(jid->resource(), c.resource) << c.in;
        EXPECT_EQ(jid->toString(), c.full) << c.in;
    }
}

TEST(JidTest, RejectsInvalidAddresses) {
    const std::string cases[] = {
        "",
        "@kovara.local",      // empty node
        "a@",                 // empty domain
        "a@kovara.local/",    // empty resource
        "/r",                 // no domain
        "a b@kovara.local",   // space in node
        "a\"b@kovara.local",  // nodeprep prohibits quotes
        "a<b@kovara.local",   //   and angle brackets
        "a:b@kovara.local",   //   and colons
        "a@b@kovara.local",   // '@' in domain
        "a@kov ara.local",    // space in domain
        "a@kovara..local",    // empty label
        "a@.kovara.local",
        "a@kovara.local/\xEF\xBF\xBF",  // noncharacter in resource
        std::string("a\0b@kovara.local", 16),
        std::string(1024, 'n') + "@kovara.local",
        "a@kovara.local/" + std::string(1024, 'r'),
    };
    for (const auto& in : cases) {
        auto jid = Jid::parse(in);
        EXPECT_FALSE(jid.isOk()) << "accepted: " << in;
        if (!jid.isOk()) {
            EXPECT_FALSE(jid.status().message().empty());
        }
    }
}

TEST(JidTest, SpellingsOfOneAddressCompareEqualAndBareDropsTheResource) {
    auto a = Jid::parse("ALICE@KOVARA.local/Res");
    auto b = Jid::make("alice", "kovara.LOCAL", "Res");
    ASSERT_TRUE(a.isOk() && b.isOk());
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, Jid::parse("alice@kovara.local/res").value());

    EXPECT_EQ(a->bare().toString(), "alice@kovara.local");
    EXPECT_TRUE(a->bare().isBare());
    EXPECT_EQ(a->bareString(), "alice@kovara.local");
    auto other = a->withResource("Ｐｈｏｎｅ");  // resourceprep maps full-width forms
    ASSERT_TRUE(other.isOk());
    EXPECT_EQ(other->toString(), "alice@kovara.local/Phone");
    EXPECT_FALSE(a->withResource(std::string("x\x01", 2)).isOk());
}

TEST(JidTest, NodeOfReadsTheUserPartWithoutPreparing) {
    EXPECT_EQ(nodeOf("13800000001@kovara.local/iPhone"), "13800000001");
    EXPECT_EQ(nodeOf("Room@conference.kovara.local/nick@x"), "Room");
    EXPECT_EQ(nodeOf("kovara.local"), "");
    EXPECT_EQ(nodeOf("kovara.local/a@b"), "");
    EXPECT_EQ(nodeOf(""), "");
}

}  // namespace
}  // namespace xmpp
