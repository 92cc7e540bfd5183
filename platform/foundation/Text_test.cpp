#include "platform/foundation/Text.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/IcuSupport.h"

namespace foundation {
namespace {

// Texts whose UTF-16 shape the tests lean on.
constexpr const char* kGrin = "\U0001F600";                 // 2 units
constexpr const char* kChinaFlag = "\U0001F1E8\U0001F1F3";  // 4 units, one character
constexpr const char* kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 units
constexpr const char* kDecomposedE = "e\u0301";  // 2 units, one character

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts)
        out.append(p);
    return out;
}

TEST(TextTest, FixedDecimalTextIsWhatPrintfWrites) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,   -0.0,    1.0,  44.0,       17.5,
                             0.1,   2.5e-7,  5e-7, -3.0000005, 123456.789,
                             1e300, -1e-300, kMax, kInfinity,  -kInfinity};
    for (const double value : values) {
        char printed[400];
        std::snprintf(printed, sizeof printed, "%f", value);
        EXPECT_EQ(foundation::fixedDecimalText(value), printed) << value;
    }
}

TEST(TextTest, Utf16LengthCountsAsThePhoneDoes) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文", 2},
        {kGrin, 2},
        {kChinaFlag, 4},
        {kFamily, 8},
        {cat({"a", kGrin, "中"}), 4},
        {"\u00e9", 1},
        {kDecomposedE, 2},
        {"\xff", 1},        // ill-formed byte: one unit, as U+FFFD
        {"\xe4\xb8", 1},    // truncated sequence
        {"a\xc0\xafz", 4},  // overlong: each byte is its own ill-formed piece
    };
    for (const auto& [text, length] : cases) {
        EXPECT_EQ(utf16Length(text), length) << text;
        EXPECT_EQ(toUtf16(text).size(), length) << text;
    }
}

TEST(TextTest, CharacterAtGivesSurrogateHalves) {
    const std::string text = cat({"a", kGrin, "中"});
    EXPECT_EQ(characterAt(text, 0), u'a');
    EXPECT_EQ(characterAt(text, 1), char16_t(0xD83D));
    EXPECT_EQ(characterAt(text, 2), char16_t(0xDE00));
    EXPECT_EQ(characterAt(text, 3), u'中');
    EXPECT_EQ(characterAt(text, 4), std::nullopt);
    EXPECT_EQ(characterAt("a\xff", 1), char16_t(0xFFFD));
}

TEST(TextTest, SubstringClampsAndLeavesOutSplitSurrogatePairs) {
    const std::string grinText = cat({"a", kGrin, "b"});  // a=0, grin=1..2, b=3
    struct Case {
        std::string text;
        Range range;
        std::string expected;
    };
    const Case cases[] = {
        {grinText, {0, 2}, "a"},  // cuts the grin after its first half
        {grinText, {1, 2}, kGrin},
        {grinText, {2, 2}, "b"},  // starts on the second half
        {grinText, {2, 1}, ""},
        {grinText, {0, 100}, grinText},   // clamped
        {grinText, {3, kNotFound}, "b"},  // length to the end, no overflow
        {grinText, {9, 2}, ""},
        {grinText, kNotFoundRange, ""},
        {"中文abc", {1, 3}, "文ab"},
        // Whole code points, not whole characters: half a flag stays a lone
        // regional indicator (widen the range first to avoid that).
        {cat({kChinaFlag, "x"}), {2, 3}, "\U0001F1F3x"},
        {"a\xff"
         "b",
         {1, 1},
         "\xff"},  // ill-formed bytes are copied, not lost
    };
    for (const auto& c : cases) {
        EXPECT_EQ(substring(c.text, c.range), c.expected)
            << c.text << " {" << c.range.location << "," << c.range.length << "}";
    }
    EXPECT_EQ(substringFrom("中文abc", 2), "abc");
    EXPECT_EQ(substringTo(grinText, 2), "a");
}

// Plain text takes a shorter way than the break iterator; mixed with
// every kind of character that joins others, the answer is the iterator's.
TEST(TextTest, ComposedCharacterSequencesAreTheBreakIteratorsForAnyMix) {
    auto reference = [](const std::string& utf8) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> breaks(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        const icu::UnicodeString unicode = icu_support::toUnicode(utf8);
        breaks->setText(unicode);
        std::vector<Range> ranges;
        int32_t start = breaks->first();
        for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
             end = breaks->next()) {
            ranges.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
            start = end;
        }
        return ranges;
    };
    const std::vector<std::string> pieces = {
        "a", " ", "中", "，", "\r", "\n", "\t", "\x7f", "\xc2\xad" /* soft hyphen */,
        "\xcc\x81" /* combining acute */, "👍", "🏽", "🇨", "🇳", "\xe2\x80\x8d" /* ZWJ */,
        "한", "\xe1\x84\x80" /* jamo L */, "\xe1\x85\xa1" /* jamo V */, "©", "\xef\xb8\x8f" /* VS16 */,
        "\xe0\xa4\x95" /* devanagari ka */, "\xe0\xa5\x8d" /* virama */, "\xd8\x80" /* prepend */,
        "𠀀", "\xff", "\xe4\xb8"};
    std::mt19937 random(81);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        ASSERT_EQ(composedCharacterRanges(text), reference(text)) << text;
    }
    const std::vector<Range> plain{{0, 1}, {1, 2}, {3, 1}, {4, 2}, {6, 1}};
    EXPECT_EQ(composedCharacterRanges("a\r\n中𠀀\n"), plain);
}

TEST(TextTest, ComposedCharacterSequences) {
    const std::string text = cat({"a", kChinaFlag, kFamily, kDecomposedE, "中"});
    const std::vector<Range> expected{{0, 1}, {1, 4}, {5, 8}, {13, 2}, {15, 1}};
    EXPECT_EQ(composedCharacterRanges(text), expected);
    EXPECT_EQ(composedCharacterRanges(""), std::vector<Range>{});

    EXPECT_EQ(rangeOfComposedCharacterSequence(text, 3), (Range{1, 4}));
    EXPECT_EQ(rangeOfComposedCharacterSequence(text, 14), (Range{13, 2}));
    EXPECT_EQ(rangeOfComposedCharacterSequence(text, 16), kNotFoundRange);
    // The trail half of a surrogate pair belongs to its own character.
    EXPECT_EQ(rangeOfComposedCharacterSequence("ab你😀", 4), (Range{3, 2}));
    EXPECT_EQ(rangeOfComposedCharacterSequence("ab你😀", 3), (Range{3, 2}));
    EXPECT_EQ(rangeOfComposedCharacterSequence("ab你😀", 2), (Range{2, 1}));
    // Widening a range that cuts into the flag and the family takes both whole.
    EXPECT_EQ(rangeOfComposedCharacterSequences(text, {3, 4}), (Range{1, 12}));
    EXPECT_EQ(substring(text, rangeOfComposedCharacterSequences(text, {3, 4})),
              cat({kChinaFlag, kFamily}));
    EXPECT_EQ(rangeOfComposedCharacterSequences(text, {0, 1}), (Range{0, 1}));
    EXPECT_EQ(rangeOfComposedCharacterSequences(text, {15, 99}), (Range{15, 1}));
}

TEST(TextTest, Trimming) {
    struct Case {
        std::string text;
        CharacterSet set;
        std::string expected;
    };
    const Case cases[] = {
        {" \t abc \n", CharacterSet::WhitespaceAndNewline, "abc"},
        {" \tabc\n ", CharacterSet::Whitespace, "abc\n"},  // the send test: line breaks count
        {"\r\nabc\u2028", CharacterSet::Newline, "abc"},
        {"\u3000中文\u3000", CharacterSet::WhitespaceAndNewline, "中文"},  // ideographic space
        {"\u00a0x\u2003", CharacterSet::Whitespace, "x"},                  // no-break and em space
        {"\u200bx", CharacterSet::WhitespaceAndNewline, "\u200bx"},  // zero width: not a space
        {" a b ", CharacterSet::Whitespace, "a b"},
        {" \n\t\u0085 ", CharacterSet::WhitespaceAndNewline, ""},
        {"", CharacterSet::WhitespaceAndNewline, ""},
        {" \xff ", CharacterSet::Whitespace, "\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.text, c.set), c.expected) << c.text;
    }
}

TEST(TextTest, CaseMapping) {
    EXPECT_EQ(uppercased("straße zhang"), "STRASSE ZHANG");
    EXPECT_EQ(lowercased("ÀB中"), "àb中");
}

TEST(TextTest, InsensitiveSearchReportsUtf16Ranges) {
    const auto cd = kCaseAndDiacriticInsensitive;
    const auto c = SearchOptions::CaseInsensitive;
    struct Case {
        std::string text;
        std::string needle;
        SearchOptions options;
        Range expected;
    };
    const Case cases[] = {
        {"Café au lait", "cafe", cd, {0, 4}},
        {"Café", "CAFÉ", c, {0, 4}},
        {"Café", "cafe", c, kNotFoundRange},     // the accent counts without [d]
        {"\u00e9", "e", c, kNotFoundRange},      // precomposed
        {kDecomposedE, "e", c, kNotFoundRange},  // decomposed
        {"cafe\u0301!", "café", c, {0, 5}},      // either form finds the other
        {"cafe\u0301!", "cafe", cd, {0, 5}},     // the dropped accent stays in the range
        {"naïve", "I", cd, {2, 1}},
        {cat({kGrin, "Café"}), "cafe", cd, {2, 4}},
        {"张三Zhang", "zhang", c, {2, 5}},
        {"Straße", "STRASSE", c, {0, 6}},
        {"abcABC", "abc", c | SearchOptions::Backwards, {3, 3}},
        {"中文abc中文", "中文", SearchOptions::Backwards, {5, 2}},
        {"中文abc", "ABC", SearchOptions::None, kNotFoundRange},
        {cat({kGrin, "abc"}), "bc", SearchOptions::None, {3, 2}},
        {"abc", "", cd, kNotFoundRange},
        {"", "a", cd, kNotFoundRange},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(rangeOf(k.text, k.needle, k.options), k.expected) << k.text << " / " << k.needle;
    }
    EXPECT_TRUE(contains("Zhang San 张三", "SAN", c));
}

TEST(TextTest, CompareAndFold) {
    EXPECT_EQ(compare("café", "CAFE", kCaseAndDiacriticInsensitive), 0);
    EXPECT_LT(compare("a", "B", SearchOptions::CaseInsensitive), 0);
    EXPECT_GT(compare("a", "B"), 0);  // code point order: "B" < "a"
    EXPECT_EQ(compare("中", "中"), 0);
    // Code point order, not UTF-16 unit order: U+FF5E sorts before an emoji.
    EXPECT_LT(compare("\uff5e", kGrin, SearchOptions::CaseInsensitive), 0);
    EXPECT_EQ(folded("Ça Va ÉTÉ", kCaseAndDiacriticInsensitive), "ca va ete");
}

TEST(TextTest, Utf8ConversionAndValidation) {
    const std::string mixed = cat({"a中", kGrin, kFamily});
    EXPECT_EQ(toUtf8(toUtf16(mixed)), mixed);
    EXPECT_EQ(toUtf8(u"a\xD83D"
                     "b"),
              "a\uFFFDb");  // unpaired surrogate
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {mixed, true},
        {"\xc0\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},      // an encoded surrogate
        {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xe4\xb8", false},          // truncated
        {"\xf0\x9f\x98\x80", true},
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(isValidUtf8(bytes), valid);
    }
}

}  // namespace
}  // namespace foundation
