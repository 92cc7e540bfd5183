#include "experts/ExpertSearch.h"

#include <gtest/gtest.h>

#include <future>

#include "experts/testing/ExpertDirectoryFixture.h"
#include "platform/foundation/RunLoop.h"

namespace experts {
namespace {

using testing::ExpertDirectoryFixture;
using testing::kLiSi;
using testing::kWangWu;
using testing::kZhangSan;
using Kind = DirectoryRow::Kind;

class Search : public ExpertDirectoryFixture {
  protected:
    std::shared_ptr<const ExpertDirectory> d;
    void SetUp() override {
        ExpertDirectoryFixture::SetUp();
        d = build();
    }
    bool found(const SearchResult& r, const std::string& mobile) const {
        return r.matched(d->expertIndex(mobile));
    }
};

TEST_F(Search, FindsByNamePinyinMobileAndDescription) {
    struct Case {
        const char* keyword;
        const char* finds;
        const char* missing;
    };
    const Case cases[] = {
        {"张三", kZhangSan, kLiSi},     {"zs", kZhangSan, kLiSi},
        {"ZS", kZhangSan, kLiSi},       {"zhangsan", kZhangSan, kLiSi},
        {"5700000001", kZhangSan, kLiSi}, {"数据库", kZhangSan, kLiSi},
        {"ls", kLiSi, kWangWu},         {"王", kWangWu, kZhangSan},
    };
    for (const Case& c : cases) {
        const auto result = searchExperts(d, c.keyword, SearchMode::kDepartment);
        EXPECT_TRUE(found(*result, c.finds)) << c.keyword;
        EXPECT_FALSE(found(*result, c.missing)) << c.keyword;
    }
}

TEST_F(Search, EmptyAndPatternCharactersFindNothingAndDoNotFail) {
    for (const char* keyword : {"", ".*", "(", "[z", "\\"}) {
        const auto result = searchExperts(d, keyword, SearchMode::kSubject);
        EXPECT_EQ(result->rows.size(), 0u) << keyword;
    }
}

TEST(Subsequence, IsByCodePoint) {
    EXPECT_TRUE(isSubsequence("zhang san", "zs"));
    EXPECT_TRUE(isSubsequence("zhang san", "g s"));
    EXPECT_FALSE(isSubsequence("zhang san", "sz"));
    EXPECT_TRUE(isSubsequence("张三丰", "张丰"));
    EXPECT_FALSE(isSubsequence("张三", "三张"));
}

TEST_F(Search, DepartmentModeListsHomelessExpertsThenFirstLevelDepartments) {
    // 王五's department is not in the tree: an expert row on top.
    auto result = searchExperts(d, "王五", SearchMode::kDepartment);
    ASSERT_GE(result->rows.size(), 1u);
    EXPECT_EQ(result->rows[0].kind, Kind::kExpert);
    EXPECT_EQ(d->experts()[result->rows[0].expert].mobile, kWangWu);

    // 张三 sits in H2 below H1: H1 is listed and marked direct; opening it
    // shows only H2 (the own department of a match), not 李四's subject.
    result = searchExperts(d, "张三", SearchMode::kDepartment);
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(result->rows[0].code, "H1");
    EXPECT_EQ(result->markOf(result->rows[0]), Mark::kDirect);
    auto children = [&](const DirectoryRow& row, int level) { return result->childrenOf(row, level); };
    ASSERT_EQ(result->rows.toggle(0, children), 1);
    EXPECT_EQ(result->rows[1].code, "H2");
    // H2 below first level: all its subjects with all their experts.
    ASSERT_EQ(result->rows.toggle(1, children), 2);
    EXPECT_EQ(result->rows[2].code, "V0");
    ASSERT_EQ(result->rows.toggle(2, children), 1);
    EXPECT_EQ(result->markOf(result->rows[3]), Mark::kDirect);
}

TEST_F(Search, DepartmentNamesMatchAfterExperts) {
    const auto result = searchExperts(d, "存储组", SearchMode::kDepartment);
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(result->rows[0].code, "H1");
    EXPECT_EQ(result->markOf(result->rows[0]), Mark::kByName);
    ASSERT_EQ(result->rows.toggle(0, [&](const DirectoryRow& row, int level) {
        return result->childrenOf(row, level);
    }), 1);
    EXPECT_EQ(result->rows[1].code, "H2");  // the matched department alone
}

TEST_F(Search, SubjectModeHidesOtherExpertsBehindAPlaceholder) {
    const auto result = searchExperts(d, "张三", SearchMode::kSubject);
    ASSERT_EQ(result->rows.size(), 2u);
    EXPECT_EQ(result->rows[0].code, "V0");
    EXPECT_EQ(result->rows[1].code, "V1");
    auto children = [&](const DirectoryRow& row, int level) { return result->childrenOf(row, level); };
    const long shown = result->rows.toggle(1, children);
    ASSERT_EQ(shown, 2);  // 张三, then the placeholder
    EXPECT_EQ(d->experts()[result->rows[2].expert].mobile, kZhangSan);
    ASSERT_EQ(result->rows[3].kind, Kind::kPlaceholder);
    EXPECT_EQ(result->rows[3].code, "V1_0");
    const long others = result->rows.toggle(3, children);
    EXPECT_GE(others, 1);  // 李四 and the generated experts of V1
    EXPECT_TRUE(result->rows[3].open);
    EXPECT_EQ(result->rows.toggle(3, children), -others);
    EXPECT_FALSE(result->rows[3].open);
}

TEST_F(Search, OnlyTheNewestKeystrokeIsDelivered) {
    auto background = foundation::DispatchQueue::serial("test.search");
    ExpertSearchController controller(background, foundation::DispatchQueue::main());
    controller.setDirectory(d);
    std::vector<std::string> delivered;
    // Hold the background queue so both searches are queued before either runs.
    std::promise<void> gate;
    background->async([f = gate.get_future().share()] { f.wait(); });
    controller.search("李", SearchMode::kDepartment,
                      [&](auto r) { delivered.push_back(r->keyword); });
    controller.search("张三", SearchMode::kDepartment,
                      [&](auto r) { delivered.push_back(r->keyword); });
    gate.set_value();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !delivered.empty(); }));
    background->sync([] {});
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delivered, std::vector<std::string>{"张三"});
}

}  // namespace
}  // namespace experts
