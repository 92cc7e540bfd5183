#include "tools/devserver/WireText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devserver {
namespace {

TEST(WireTextTest, ChinaTimeIsUtcPlusEight) {
    // 2026-01-05 09:30:00 UTC
    const std::int64_t t = 1767605400;
    EXPECT_EQ(chinaDateTime(t), "2026-01-05 17:30:00");
    EXPECT_EQ(chinaCompactTime(t), "20260105173000");
    EXPECT_EQ(parseChinaCompactTime("20260105173000"), t);
    // Crossing midnight in China but not in UTC.
    EXPECT_EQ(chinaDateTime(1767628800), "2026-01-06 00:00:00");
}

TEST(WireTextTest, CompactTimeRefusesOtherText) {
    for (const char* text : {"", "2026010517300", "202601051730000", "2026-01-05 17:3",
                             "20261305173000", "2026010517300x"}) {
        EXPECT_FALSE(parseChinaCompactTime(text).has_value()) << text;
    }
}

TEST(WireTextTest, StampForms) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {"1767605400", 1767605400},
        {"2026-01-05T09:30:00Z", 1767605400},
        {"2026-01-05T09:30:00.123Z", 1767605400},
        {"2026-01-05T17:30:00+08:00", 1767605400},
        {"2026-01-05T04:30:00-05:00", 1767605400},
        {"2026-01-05 09:30:00", 1767605400},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-01-05T09:30:00+0800", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseStamp(c.text), c.seconds) << c.text;
}

TEST(WireTextTest, SafeNodes) {
    for (const char* ok :
         {"13800000001", "900", "dv_2_13800000001_0", "Ios_GS_123456_V10", "a.b-c"}) {
        EXPECT_TRUE(isSafeNode(ok)) << ok;
    }
    const std::string tooLong(65, 'a');
    for (const std::string& bad : std::vector<std::string>{"", "a@b", "a/b", "../x", "a b", "a###b",
                                                           "a\nb", "名字", "x'y", tooLong}) {
        EXPECT_FALSE(isSafeNode(bad)) << bad;
    }
}

TEST(WireTextTest, JidParts) {
    EXPECT_EQ(nodeOf("room@conference.kovara.local/138"), "room");
    EXPECT_EQ(domainOf("room@conference.kovara.local/138"), "conference.kovara.local");
    EXPECT_EQ(resourceOf("room@conference.kovara.local/138"), "138");
    EXPECT_EQ(nodeOf("plain"), "plain");
    EXPECT_EQ(domainOf("plain"), "");
    EXPECT_EQ(resourceOf("a@b"), "");
}

TEST(WireTextTest, XmlEscapeAndRandomForms) {
    EXPECT_EQ(xmlEscape("<a href='x'>&\"</a>"),
              "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_EQ(randomHex(16).size(), 32u);
    EXPECT_NE(randomHex(16), randomHex(16));
    std::string digits = randomDigits(6);
    EXPECT_EQ(digits.size(), 6u);
    EXPECT_NE(digits[0], '0');
}

}  // namespace
}  // namespace devserver
