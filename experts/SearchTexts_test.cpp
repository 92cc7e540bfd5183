#include "experts/SearchTexts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace experts {
namespace {

using Rows = std::vector<std::vector<std::string>>;

SearchTexts textsOf(const Rows& rows) {
    SearchTexts texts;
    for (const auto& fields : rows) {
        if (fields.size() == 1)
            texts.add({fields[0]});
        else if (fields.size() == 2)
            texts.add({fields[0], fields[1]});
        else
            texts.add({fields[0], fields[1], fields[2]});
    }
    return texts;
}

std::vector<std::size_t> rowsHolding(const SearchTexts& texts, const std::string& keyword) {
    const auto cut = SearchTexts::cut(keyword);
    std::vector<std::size_t> hits;
    texts.eachRowHolding(cut, [&](std::size_t row) { hits.push_back(row); });
    return hits;
}

// The plain answer: a row holds the keyword when one of its fields does.
std::vector<std::size_t> plainRowsHolding(const Rows& rows, const std::string& keyword) {
    std::vector<std::size_t> hits;
    if (keyword.empty() || keyword.find('\n') != std::string::npos)
        return hits;
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (const auto& field : rows[i])
            if (field.find(keyword) != std::string::npos) {
                hits.push_back(i);
                break;
            }
    return hits;
}

TEST(SearchTexts, FindsEachRowOnceWhateverFieldHoldsTheKeyword) {
    const std::string longField(40, 'x');
    const Rows rows = {
        {"zhang", "", "13900000001"},
        {"li", "database tuning", "13900000002"},
        {"张三", "数据库", "15700000001"},
        {longField + "needle" + longField, "needle again", ""},
        {"ab", "cd", "ef"},
        {"", "", longField + "tail"},
    };
    const SearchTexts texts = textsOf(rows);
    struct Case {
        const char* keyword;
        std::vector<std::size_t> rows;
    };
    const Case cases[] = {
        {"zhang", {0}},
        {"tuning", {1}},
        {"0000000", {0, 1, 2}},
        {"1", {0, 1, 2}},       // one byte, in the mobiles
        {"张", {2}},
        {"数据", {2}},
        {"needle", {3}},        // twice in the row, once in the answer
        {"bc", {}},             // never across fields
        {"b\nc", {}},           // a line break matches nothing
        {"", {}},
        {"xtail", {5}},         // at the very end of the text
        {"zhangli", {}},        // never across rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsHolding(texts, c.keyword), c.rows) << c.keyword;
}

TEST(SearchTexts, AnswersAsAFieldByFieldScanDoes) {
    // Short fields over a small alphabet, so keywords hit near and across
    // every block edge of the scan, in rows far apart and close together.
    std::mt19937 random(7);
    const std::string alphabet = "ab\xe5\xbc\xa0 1";
    auto text = [&](std::size_t most) {
        std::string t;
        const std::size_t length = random() % (most + 1);
        for (std::size_t i = 0; i < length; ++i)
            t += alphabet[random() % alphabet.size()];
        return t;
    };
    Rows rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back({text(i % 50 == 0 ? 60 : 9), text(3), text(5)});
    const SearchTexts texts = textsOf(rows);
    for (int k = 0; k < 200; ++k) {
        const std::string keyword = text(1 + k % 5);
        ASSERT_EQ(rowsHolding(texts, keyword), plainRowsHolding(rows, keyword)) << keyword;
    }
}

TEST(SearchTexts, SubsequenceByCodePointWithinTheRow) {
    SearchTexts texts;
    texts.add({"zhang san"});
    texts.add({"li si"});
    texts.add({"张三丰"});
    texts.add({""});
    struct Case {
        const char* keyword;
        std::vector<bool> rows;
    };
    const Case cases[] = {
        {"zs", {true, false, false, false}},
        {"sz", {false, false, false, false}},
        {"is", {false, true, false, false}},
        {"张丰", {false, false, true, false}},
        {"丰张", {false, false, false, false}},
        {"zhang san ", {false, false, false, false}},  // longer than the row
        {"n\n", {false, false, false, false}},        // the row's own line break is not text
        {"", {true, true, true, true}},
    };
    for (const Case& c : cases) {
        const auto cut = SearchTexts::cut(c.keyword);
        for (std::size_t row = 0; row < texts.size(); ++row)
            EXPECT_EQ(texts.holdsSubsequence(row, cut), c.rows[row]) << c.keyword << " row " << row;
    }
}

}  // namespace
}  // namespace experts
