#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

RegularExpression regex(std::string_view pattern, unsigned options = RegularExpression::None) {
    auto made = RegularExpression::make(pattern, options);
    EXPECT_TRUE(made.isOk()) << pattern << ": " << made.status().message();
    return std::move(made).value();
}

TEST(RegexTest, FindAllReportsUtf16Ranges) {
    // An emoji first, so that UTF-8 bytes, code points and UTF-16 units all differ.
    const std::string text = "\U0001F600@张三 hi @bob";
    const auto found = regex("@[a-zA-Z0-9\\u4e00-\\u9fa5]+").matches(text);
    ASSERT_TRUE(found.isOk());
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].range(), (Range{2, 3}));
    EXPECT_EQ((*found)[0].text(), "@张三");
    EXPECT_EQ((*found)[1].range(), (Range{9, 4}));
    EXPECT_EQ(substring(text, (*found)[1].range()), "@bob");
}

TEST(RegexTest, CaptureGroupsIncludingOnesThatTookNoPart) {
    const auto first = regex("<b>(.+?)</b>").firstMatch("x<b>粗</b>y");
    ASSERT_TRUE(first.isOk() && first->has_value());
    const RegexMatch& m = **first;
    EXPECT_EQ(m.range(), (Range{1, 8}));
    EXPECT_EQ(m.range(1), (Range{4, 1}));
    EXPECT_EQ(m.text(1), "粗");

    const auto alternative = regex("(a)|(b)").firstMatch("b");
    ASSERT_TRUE(alternative.isOk() && alternative->has_value());
    EXPECT_EQ((*alternative)->range(1), kNotFoundRange);
    EXPECT_EQ((*alternative)->text(1), "");
    EXPECT_EQ((*alternative)->range(2), (Range{0, 1}));

    const auto none = regex("z").firstMatch("abc");
    ASSERT_TRUE(none.isOk());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(regex("(a)(?:b)(c)?").numberOfCaptureGroups(), 2u);
}

TEST(RegexTest, Replacing) {
    struct Case {
        const char* pattern;
        const char* text;
        std::string replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"(\\d+)", "a1b22", "<$1>", "a<1>b<22>"},
        {"\\s+", "张 三\t李", "", "张三李"},
        {"x", "axbx", RegularExpression::escapedTemplate("$1\\"), "a$1\\b$1\\"},
        {"(\\w+)@(\\w+)", "bob@host", "$2 at $0", "host at bob@host"},
    };
    for (const auto& c : cases) {
        const auto out = regex(c.pattern).replacing(c.text, c.replacement);
        ASSERT_TRUE(out.isOk()) << c.pattern;
        EXPECT_EQ(*out, c.expected);
    }
    EXPECT_FALSE(regex("(a)").replacing("a", "$9").isOk());
}

TEST(RegexTest, OptionsAndWholeMatches) {
    const auto anchored = regex("^b", RegularExpression::AnchorsMatchLines).firstMatch("a\nb");
    ASSERT_TRUE(anchored.isOk() && anchored->has_value());
    EXPECT_EQ((*anchored)->range(), (Range{2, 1}));
    EXPECT_FALSE(regex("^b").firstMatch("a\nb")->has_value());

    const auto dotAll = regex(".+", RegularExpression::DotMatchesLineSeparators).firstMatch("a\nb");
    EXPECT_EQ((*dotAll)->range(), (Range{0, 3}));

    // The keyword search of the expert directory: the letters in order, any case.
    const auto letters = regex(".*z.*s.*", RegularExpression::CaseInsensitive);
    EXPECT_TRUE(*letters.matchesEntirely("ZhangSan"));
    EXPECT_FALSE(*letters.matchesEntirely("li si"));

    const auto literal = regex(RegularExpression::escapedPattern("a.b(*"));
    EXPECT_TRUE(literal.firstMatch("xa.b(*")->has_value());
    EXPECT_FALSE(literal.firstMatch("axb(*")->has_value());
    EXPECT_TRUE(
        regex("a.b(", RegularExpression::IgnoreMetacharacters).firstMatch("xa.b(")->has_value());
}

TEST(RegexTest, MalformedPatternIsAnError) {
    for (const char* pattern : {"(", "[a-", "a{2,1}", "\\"}) {
        EXPECT_FALSE(RegularExpression::make(pattern).isOk()) << pattern;
    }
}

TEST(RegexTest, RunawayBacktrackingStopsWithAnError) {
    const std::string text = std::string(64, 'a') + "b";
    const auto result = regex("(a+)+$").matches(text);
    ASSERT_FALSE(result.isOk());
    EXPECT_NE(result.status().message().find("step limit"), std::string::npos);
    EXPECT_FALSE(regex("(a+)+$").withStepLimit(1).matchesEntirely(text).isOk());
}

}  // namespace
}  // namespace foundation
