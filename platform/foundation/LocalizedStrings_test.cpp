/*
 * Checks lookups, language fallback and loading of the localized strings on local instances, so
 * the shared one is left alone. Tables come from JSON literals, except in the last test, which
 * writes files to a temporary folder and loads them from there.
 */
#include "platform/foundation/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/TemporaryDirectory.h"

namespace foundation {
namespace {

using testing::TemporaryDirectory;

TEST(LocalizedStrings, DefaultsToChineseAndFallsBackToTheKey) {
    LocalizedStrings strings;
    EXPECT_EQ(strings.language(), "zh");
    ASSERT_TRUE(
        strings.loadTableFromJson("zh", R"({"Waiting": "等待中", "Sent": "已发送"})").isOk());
    ASSERT_TRUE(strings.loadTableFromJson("en", R"({"Waiting": "Waiting..."})").isOk());
    EXPECT_EQ(strings.localizedString("Waiting"), "等待中");
    EXPECT_EQ(strings.localizedString("Unknown key"), "Unknown key");
    // An empty key is treated like any unknown one and comes back as itself.
    EXPECT_EQ(strings.localizedString(""), "");
    EXPECT_EQ(strings.find("Sent"), "已发送");
    EXPECT_EQ(strings.find("Unknown key"), std::nullopt);

    strings.setLanguage("en");
    EXPECT_EQ(strings.localizedString("Waiting"), "Waiting...");
    EXPECT_EQ(strings.localizedString("Sent"), "Sent");  // no English text: the key

    // No table exists for "fr", and the search does not turn to the default language: the result
    // is the key "Waiting", not the Chinese text.
    strings.setLanguage("fr");
    EXPECT_EQ(strings.localizedString("Waiting"), "Waiting");
}

TEST(LocalizedStrings, RegionalLanguageFallsBackToItsBase) {
    LocalizedStrings strings;
    ASSERT_TRUE(strings.loadTableFromJson("zh", R"({"a": "基础", "b": "基础b"})").isOk());
    ASSERT_TRUE(strings.loadTableFromJson("zh-Hant", R"({"a": "繁體"})").isOk());
    // Has no table of its own, so "a" is found one step down in "zh-Hant" and "b" two steps down
    // in "zh".
    strings.setLanguage("zh-Hant-TW");
    EXPECT_EQ(strings.localizedString("a"), "繁體");
    EXPECT_EQ(strings.localizedString("b"), "基础b");
    EXPECT_EQ(strings.localizedString("c"), "c");
}

struct BadTable {
    const char* label;
    std::string json;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw
// members.
void PrintTo(const BadTable& value, std::ostream* out) {
    *out << value.label;
}

class BadTables : public ::testing::TestWithParam<BadTable> {};

TEST_P(BadTables, AreRefusedAndKeepTheLoadedTable) {
    LocalizedStrings strings;
    ASSERT_TRUE(strings.loadTableFromJson("zh", R"({"k": "好"})").isOk());
    // Loads into the language that already has a table, so a partial replacement would show in the
    // lookup of "k" below.
    const Status status = strings.loadTableFromJson("zh", GetParam().json);
    EXPECT_FALSE(status.isOk());
    EXPECT_FALSE(status.message().empty());
    EXPECT_EQ(strings.localizedString("k"), "好");
}

// The labels become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Json, BadTables,
                         ::testing::Values(BadTable{"notJson", "{\"k\": "},
                                           BadTable{"array", "[\"k\"]"},
                                           BadTable{"numberValue", R"({"k": 1})"},
                                           BadTable{"nestedValue", R"({"k": {"x": "y"}})"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LocalizedStrings, LoadsEveryLanguageFileOfAFolder) {
    TemporaryDirectory temp;
    // Each stream is a temporary, closed at the end of its statement, so the contents are on disk
    // before loadDirectory() reads them.
    std::ofstream(temp / "zh.json") << R"({"OK": "确定"})";
    std::ofstream(temp / "en.json") << R"({"OK": "OK!"})";
    std::ofstream(temp / "README.txt") << "not a table";
    LocalizedStrings strings;
    ASSERT_TRUE(strings.loadDirectory(temp.path()).isOk());
    EXPECT_EQ(strings.localizedString("OK"), "确定");
    strings.setLanguage("en");
    EXPECT_EQ(strings.localizedString("OK"), "OK!");
    // No such file was written, and loading it by name must report an error.
    EXPECT_FALSE(strings.loadTable("de", temp / "de.json").isOk());
}

}  // namespace
}  // namespace foundation
