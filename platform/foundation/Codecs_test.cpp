#include "platform/foundation/Codecs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/foundation/Digest.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Uuid.h"

namespace foundation {
namespace {

using namespace std::string_literals;

TEST(CodecsTest, Base64RoundTripsKnownVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\x00\xff\xfe"s, "AP/+"},
        {"中文", "5Lit5paH"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64Encode(bytes), text);
        const auto decoded = base64Decode(text);
        ASSERT_TRUE(decoded.isOk()) << text;
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(CodecsTest, Base64StrictAndLenientDecoding) {
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "=Zg=", "Zm9v!", "Zm 9v", "Zm9v\n", "Zg"}) {
        EXPECT_FALSE(base64Decode(bad).isOk()) << bad;
    }
    const std::pair<const char*, const char*> lenient[] = {
        {"Zm9v\nYmFy", "foobar"},
        {" Zm9v YmE= ", "fooba"},
        {"Zm9v!", "foo"},
        {"Zm9vYmE=", "fooba"},
        {"", ""},
    };
    for (const auto& [text, bytes] : lenient) {
        const auto decoded = base64Decode(text, Base64Decoding::IgnoreUnknownCharacters);
        ASSERT_TRUE(decoded.isOk()) << text;
        EXPECT_EQ(*decoded, bytes);
    }
    // Skipping junk does not excuse a wrong length.
    EXPECT_FALSE(base64Decode("Zg", Base64Decoding::IgnoreUnknownCharacters).isOk());
}

TEST(CodecsTest, Hex) {
    EXPECT_EQ(hexEncode("\x0a\xff"s), "0aff");
    EXPECT_EQ(hexEncode("\x0a\xff"s, HexCase::Upper), "0AFF");
    EXPECT_EQ(hexDecode("0aFF").value(), "\x0a\xff"s);
    EXPECT_FALSE(hexDecode("abc").isOk());
    EXPECT_FALSE(hexDecode("zz").isOk());
}

TEST(CodecsTest, PercentEncodingSets) {
    struct Case {
        const char* text;
        const char* queryAllowed;
        const char* unreserved;
    };
    const Case cases[] = {
        {"a b&c=d/é", "a%20b&c=d/%C3%A9", "a%20b%26c%3Dd%2F%C3%A9"},
        {"-._~Az09", "-._~Az09", "-._~Az09"},
        {"中", "%E4%B8%AD", "%E4%B8%AD"},
        {"!$'()*+,;:@?", "!$'()*+,;:@?", "%21%24%27%28%29%2A%2B%2C%3B%3A%40%3F"},
        {"\"<>#%{}|\\^`[]\n\t", "%22%3C%3E%23%25%7B%7D%7C%5C%5E%60%5B%5D%0A%09",
         "%22%3C%3E%23%25%7B%7D%7C%5C%5E%60%5B%5D%0A%09"},
        {"\uFFFC", "%EF%BF%BC", "%EF%BF%BC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.text, PercentEncodingSet::UrlQueryAllowed), c.queryAllowed);
        EXPECT_EQ(percentEncode(c.text, PercentEncodingSet::Unreserved), c.unreserved);
        EXPECT_EQ(percentDecode(c.unreserved).value(), c.text);
    }
    EXPECT_EQ(percentDecode("%E4%b8%ad+x").value(), "中+x");
    for (const char* bad : {"%", "%4", "%G1", "%FF", "a%e4%b8"}) {
        EXPECT_FALSE(percentDecode(bad).isOk()) << bad;
    }
}

TEST(CodecsTest, Gb18030) {
    EXPECT_EQ(utf8ToGb18030("中文").value(), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(gb18030ToUtf8("\xD6\xD0\xCE\xC4").value(), "中文");
    const std::string text = "requestJson={\"name\":\"张三\",\"note\":\"\U0001F600 é\"}";
    const auto bytes = utf8ToGb18030(text);
    ASSERT_TRUE(bytes.isOk());
    EXPECT_EQ(gb18030ToUtf8(*bytes).value(), text);
    for (const std::string& bad : {"\x81"s, "\xff"s, "\xD6"s, "a\x81\x30"s}) {
        EXPECT_FALSE(gb18030ToUtf8(bad).isOk());
    }
    EXPECT_FALSE(utf8ToGb18030("\xe4\xb8").isOk());
}

TEST(CodecsTest, NonLossyAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc \n", "abc \n"}, {"中", "\\u4e2d"},  {"\U0001F600", "\\ud83d\\ude00"},
        {"é", "\\351"},       {"a\\b", "a\\\\b"}, {"好\U0001F44Dok", "\\u597d\\ud83d\\udc4dok"},
    };
    for (const auto& [text, ascii] : cases) {
        EXPECT_EQ(nonLossyAsciiEncode(text), ascii);
        EXPECT_EQ(nonLossyAsciiDecode(ascii).value(), text);
    }
    EXPECT_EQ(nonLossyAsciiDecode("\\u4E2D").value(), "中");
    for (const char* bad : {"\\x", "\\u12", "\\ud83d", "\\ude00x", "é", "\\", "\\400", "\\39"}) {
        EXPECT_FALSE(nonLossyAsciiDecode(bad).isOk()) << bad;
    }
}

TEST(CodecsTest, Md5KnownVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
    };
    for (const auto& [text, hex] : cases) {
        EXPECT_EQ(md5Hex(text), hex);
    }
    EXPECT_EQ(md5Hex("abc", HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(md5("abc")[0], 0x90);
}

TEST(CodecsTest, UuidStringsAreUpperCaseVersion4AndUnique) {
    const auto shape = RegularExpression::make(
                           "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")
                           .value();
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string uuid = newUuidString();
        ASSERT_TRUE(*shape.matchesEntirely(uuid)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace foundation
