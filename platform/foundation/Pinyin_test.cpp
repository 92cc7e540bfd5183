#include "platform/foundation/Pinyin.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

TEST(PinyinTest, NamesAndWords) {
    struct Case {
        const char* text;
        PinyinOptions options;
        const char* expected;
    };
    const PinyinOptions spaced{};
    const PinyinOptions joined{false, LetterCase::Unchanged};
    const Case cases[] = {
        {"张三", spaced, "zhang san"},
        {"张三", joined, "zhangsan"},
        {"李四", {true, LetterCase::Upper}, "LI SI"},
        {"欧阳娜娜", joined, "ouyangnana"},
        {"吕布", spaced, "lu bu"},  // ü loses its dots
        {"Café 张", spaced, "Cafe zhang"},
        {"张三ABC", {false, LetterCase::Lower}, "zhangsanabc"},
        {"", spaced, ""},
        {"abc 123", spaced, "abc 123"},
        // Polyphones: ICU reads these by context...
        {"重庆", spaced, "chong qing"},
        {"重要", spaced, "zhong yao"},
        // ...and these with the everyday reading, not the one a person would use.
        {"曾国藩", spaced, "ceng guo fan"},  // the surname is zeng
        {"单于", spaced, "dan yu"},          // chan yu
        {"银行", spaced, "yin xing"},        // yin hang
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pinyin(c.text, c.options), c.expected) << c.text;
    }
}

TEST(PinyinTest, Initials) {
    const std::pair<const char*, const char*> cases[] = {
        {"张三", "zs"},     {"欧阳娜娜", "oynn"}, {"重庆", "cq"},
        {"A组3号", "az3h"}, {"王 五!", "ww"},     {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(pinyinInitials(text), expected) << text;
    }
    EXPECT_EQ(pinyinInitials("张三", LetterCase::Upper), "ZS");
}

TEST(PinyinTest, SharedTransliteratorIsSafeAcrossThreads) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                wrong[t] += pinyin("欧阳娜娜", {false, LetterCase::Unchanged}) != "ouyangnana";
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace foundation
