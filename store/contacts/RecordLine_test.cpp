#include "store/contacts/RecordLine.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::optional<Record> expected;
};

class RecordLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RecordLineTest, ReadsWhatAStandardParserReads) {
    const auto& c = GetParam();
    const auto record = parseRecordLine(c.line);
    ASSERT_EQ(record.has_value(), c.expected.has_value()) << c.line;
    if (record) {
        EXPECT_EQ(*record, *c.expected) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecordLineTest,
    ::testing::Values(LineCase{"flat", R"({"type":"2","op":"a","name":"张三"})",
                               Record{{"type", "2"}, {"op", "a"}, {"name", "张三"}}},
                      LineCase{"spaces_and_cr", "  {\"type\" : \"1\" }  \r", Record{{"type", "1"}}},
                      LineCase{"empty_object", "{}", Record{}},
                      LineCase{"escapes", R"({"n":"a\"b\\c\/d\n\u00e9\ud83d\ude00"})",
                               Record{{"n", "a\"b\\c/d\n\xC3\xA9\xF0\x9F\x98\x80"}}},
                      LineCase{"integer_kept_as_text", R"({"empseq":12,"neg":-3})",
                               Record{{"empseq", "12"}, {"neg", "-3"}}},
                      LineCase{"reals_literals_and_nested_left_out",
                               R"({"a":1.5,"b":true,"c":null,"d":{"x":[1,{"y":"}"}]},"e":"kept"})",
                               Record{{"e", "kept"}}},
                      LineCase{"later_duplicate_wins", R"({"k":"1","k":"2"})", Record{{"k", "2"}}},
                      LineCase{"empty_line", "", std::nullopt},
                      LineCase{"comment_after", R"({"type":"0"} // note)", std::nullopt},
                      LineCase{"text_after", R"({"type":"0"}x)", std::nullopt},
                      LineCase{"array_value", R"([{"type":"0"}])", std::nullopt},
                      LineCase{"string_value", R"("type")", std::nullopt},
                      LineCase{"unclosed", R"({"type":"0")", std::nullopt},
                      LineCase{"trailing_comma", R"({"type":"0",})", std::nullopt},
                      LineCase{"leading_zero", R"({"n":01})", std::nullopt},
                      LineCase{"raw_control", "{\"n\":\"a\tb\"}", std::nullopt},
                      LineCase{"lone_surrogate", R"({"n":"\ud800"})", std::nullopt},
                      LineCase{"bad_nested", R"({"d":{"x":}})", std::nullopt},
                      LineCase{"invalid_utf8", "{\"n\":\"\xC3\x28\"}", std::nullopt}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

}  // namespace
}  // namespace contacts
