#include "platform/foundation/SafeName.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

struct NameCase {
    const char* label;
    std::string name;
};

void PrintTo(const NameCase& value, std::ostream* out) {
    *out << value.label;
}

class RefusedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RefusedName, IsRefusedWithAReason) {
    const auto result = safeFileName(GetParam().name);
    ASSERT_FALSE(result.isOk());
    EXPECT_FALSE(result.status().message().empty());
    EXPECT_FALSE(safeJoin("/data", GetParam().name).isOk());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedName,
    ::testing::Values(
        NameCase{"empty", ""}, NameCase{"dot", "."}, NameCase{"dotdot", ".."},
        NameCase{"climbs", "../x"}, NameCase{"slash", "a/b"}, NameCase{"absolute", "/etc/passwd"},
        NameCase{"trailingSlash", "a/"}, NameCase{"backslash", "a\\b"},
        NameCase{"backslashClimb", "..\\..\\x"}, NameCase{"nul", std::string("a\0b", 3)},
        NameCase{"control", "\x01"}, NameCase{"newline", "a\nb"}, NameCase{"del", "a\x7f"},
        NameCase{"c1Control", "a\xc2\x85"}, NameCase{"overlong", std::string(256, 'a')},
        NameCase{"invalidByte", "\xff.png"}, NameCase{"truncatedSequence", "a\xe5\x9b"},
        NameCase{"overlongSlash", "\xc0\xaf"}, NameCase{"surrogate", "\xed\xa0\x80"},
        NameCase{"beyondUnicode", "\xf4\x90\x80\x80"}),
    [](const auto& info) { return std::string(info.param.label); });

class AcceptedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AcceptedName, IsKeptUnchanged) {
    const auto result = safeFileName(GetParam().name);
    ASSERT_TRUE(result.isOk()) << result.status().message();
    EXPECT_EQ(*result, GetParam().name);
    const auto joined = safeJoin("/data/files", GetParam().name);
    ASSERT_TRUE(joined.isOk());
    EXPECT_EQ(joined->parent_path(), "/data/files");
    EXPECT_EQ(joined->filename().string(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Ordinary, AcceptedName,
                         ::testing::Values(NameCase{"chinese", "图片.png"},
                                           NameCase{"digits", "big_123.png"},
                                           NameCase{"leadingDots", "..a"},
                                           NameCase{"hidden", ".profile"},
                                           NameCase{"spaces", "report 2024 final.pdf"},
                                           NameCase{"emoji", "\xf0\x9f\x98\x80.jpg"},
                                           NameCase{"longest", std::string(255, 'a')},
                                           // 85 three-byte characters: 255 bytes exactly.
                                           NameCase{"longestChinese",
                                                    [] {
                                                        std::string name;
                                                        for (int i = 0; i < 85; ++i)
                                                            name += "图";
                                                        return name;
                                                    }()}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SafeName, CountsBytesNotCharacters) {
    std::string name;
    for (int i = 0; i < 86; ++i)
        name += "图";  // 258 bytes
    EXPECT_FALSE(safeFileName(name).isOk());
}

}  // namespace
}  // namespace foundation
