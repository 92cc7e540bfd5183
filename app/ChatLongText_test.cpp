#include "app/ChatLongText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChatLongText, PrefixKeepsWholeCharacters) {
    const struct {
        const char* text;
        std::size_t bytes;
        const char* prefix;
    } cases[] = {
        {"abcdef", 10, "abcdef"},
        {"abcdef", 3, "abc"},
        {"中文字", 3, "中"},
        {"中文字", 4, "中"},  // the second character's first byte is not enough
        {"中文字", 5, "中"},
        {"中文字", 6, "中文"},
        {"a😀b", 4, "a"},
        {"a😀b", 5, "a😀"},
        {"", 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chattext::prefixOf(c.text, c.bytes), c.prefix) << c.text << " " << c.bytes;
}

TEST(ChatLongText, ALongTextShowsItsBeginningAndTheCutMark) {
    const std::string shortText(chattext::kShownBytes, 'a');
    EXPECT_FALSE(chattext::isLong(shortText));
    EXPECT_EQ(chattext::shownText(shortText), shortText);

    std::string longText;
    while (longText.size() < 256 * 1024)
        longText += "这个方案我看了，整体没问题。";
    ASSERT_TRUE(chattext::isLong(longText));
    const std::string shown = chattext::shownText(longText);
    EXPECT_LE(shown.size(), chattext::kShownBytes + std::string(chattext::kCutMark).size());
    EXPECT_EQ(shown.substr(shown.size() - 3), chattext::kCutMark);
    EXPECT_EQ(longText.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
}

TEST(ChatLongText, TheStoredPartNeverSplitsAnEscape) {
    // Escapes of 4-byte characters as the store keeps them, around the cut.
    std::string stored;
    while (stored.size() < chattext::kShownBytes * 4 + 40)
        stored += "ab\\ud83d\\ude00";
    const std::string_view part = chattext::storedPartToDecode(stored);
    ASSERT_LT(part.size(), stored.size());
    EXPECT_GE(part.size(), chattext::kShownBytes * 4 - 12);
    // The part ends right before an escape, never inside one nor inside a
    // pair of them.
    EXPECT_EQ(stored[part.size()], '\\');
    EXPECT_TRUE(part.ends_with("ab") || part.ends_with("\\ude00")) << part.substr(part.size() - 12);
    // A short text is kept whole, escapes and all.
    EXPECT_EQ(chattext::storedPartToDecode("x\\ud83d\\ude00"), "x\\ud83d\\ude00");
}

}  // namespace
