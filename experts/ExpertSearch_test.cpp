/*
 * Tests the search over a directory built by a shared fixture. Some tests use fixed keywords and
 * spell out the rows, marks and children they expect; one compares many keywords, in both modes,
 * with a plain recomputation of the answer. Rows are opened through toggle, so the tree tests also
 * cover how childrenOf and the row list work together. The last test drives the controller with
 * real queues and a held background task.
 */
#include "experts/ExpertSearch.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "experts/testing/ExpertDirectoryFixture.h"
#include "platform/foundation/RunLoop.h"

namespace experts {
namespace {

using testing::ExpertDirectoryFixture;
using testing::kLiSi;
using testing::kWangWu;
using testing::kZhangSan;
using Kind = DirectoryRow::Kind;

// Builds the directory anew for each test, after the base fixture has been set up.
class Search : public ExpertDirectoryFixture {
  protected:
    std::shared_ptr<const ExpertDirectory> d;
    void SetUp() override {
        ExpertDirectoryFixture::SetUp();
        d = build();
    }
    // Tests name experts by mobile, while a result knows them by index, so this translates.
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
    // Each keyword is paired with an expert it must not find, so a search that matched everybody
    // would fail as well.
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

// What the search must answer, worked out field by field and list by list.
struct Expected {
    std::vector<bool> matched;
    std::vector<std::pair<std::string, Mark>> rows;  // code or "@<mobile>", mark
};

// Goes over plain fields and code sets instead of the prepared search keys and flags. It shares
// searchKey and isSubsequence with the search, so those two rest on the tests with literal
// keywords.
Expected expectedOf(const ExpertDirectory& d, const std::string& keyword, SearchMode mode) {
    const std::string k = searchKey(keyword);
    auto holds = [&](const std::string& text) {
        // A key with a line break is expected to be held by no field.
        return k.find('\n') == std::string::npos && text.find(k) != std::string::npos;
    };
    Expected want;
    for (const Expert& e : d.experts())
        want.matched.push_back(holds(searchKey(e.name)) || holds(searchKey(e.desc)) ||
                               holds(e.mobile) || isSubsequence(searchKey(e.pyName), k));
    // The sets only answer membership. Row order comes from walking the directory's lists
    // afterwards, since a set would sort by code.
    std::set<std::string> direct;
    std::set<std::string> byName;
    if (mode == SearchMode::kSubject) {
        for (std::size_t i = 0; i < d.experts().size(); ++i)
            if (want.matched[i])
                for (const std::size_t s : d.experts()[i].subjectIndices)
                    direct.insert(d.subjects()[s].code);
        // Leaving out direct groups keeps a group from being listed twice, once under each mark.
        for (const SubjectGroup& g : d.subjects())
            if ((holds(searchKey(g.name)) || holds(searchKey(g.desc))) && !direct.count(g.code))
                byName.insert(g.code);
        for (const SubjectGroup& g : d.subjects())
            if (direct.count(g.code))
                want.rows.emplace_back(g.code, Mark::kDirect);
        for (const SubjectGroup& g : d.subjects())
            if (byName.count(g.code))
                want.rows.emplace_back(g.code, Mark::kByName);
        return want;
    }
    for (std::size_t i = 0; i < d.experts().size(); ++i) {
        const Expert& e = d.experts()[i];
        if (!want.matched[i] || e.parentid.empty())
            continue;
        // These rows are added during the walk, so they stand before all departments, in expert
        // order.
        if (e.deptIndex == kNone)
            want.rows.emplace_back("@" + e.mobile, Mark::kDirect);
        else if (!d.departments()[e.deptIndex].firstLevel.empty())
            direct.insert(d.departments()[e.deptIndex].firstLevel);
    }
    // Reads `direct` once it is complete; a department counts by name only if no matching expert
    // sits under its first-level department.
    for (const Department& dept : d.departments())
        if ((holds(searchKey(dept.name)) || holds(searchKey(dept.desc))) &&
            !dept.firstLevel.empty() && !direct.count(dept.firstLevel))
            byName.insert(dept.firstLevel);
    for (const std::size_t i : d.firstLevelDepartments())
        if (direct.count(d.departments()[i].code))
            want.rows.emplace_back(d.departments()[i].code, Mark::kDirect);
    for (const std::size_t i : d.firstLevelDepartments())
        if (byName.count(d.departments()[i].code))
            want.rows.emplace_back(d.departments()[i].code, Mark::kByName);
    return want;
}

// Compares the match of every expert, then the top rows with their order and marks, for each
// keyword in both modes.
TEST_F(Search, MatchesAndTopRowsAreThoseOfAFieldByFieldSearch) {
    // Names, pinyin, mobiles, descriptions, department and group names; a
    // keyword that finds hundreds and one that finds nothing.
    const char* keywords[] = {"张", "zs", "ZS", "wang", "1390000", "0", "三", "数据",
                              "研发", "专业", "zzzz", "q", "王"};
    // Collects which marks the expected rows contained, so the test fails if the keywords stop
    // reaching one of the cases instead of passing on empty lists.
    std::set<std::pair<SearchMode, Mark>> marksSeen;
    bool expertOnTop = false;
    for (const char* keyword : keywords) {
        for (const SearchMode mode : {SearchMode::kDepartment, SearchMode::kSubject}) {
            SCOPED_TRACE(std::string(keyword) +
                         (mode == SearchMode::kSubject ? " subject" : " department"));
            const Expected want = expectedOf(*d, keyword, mode);
            const auto result = searchExperts(d, keyword, mode);
            // The assertion ends the test at the first wrong expert, which keeps one fault from
            // printing hundreds of lines.
            for (std::size_t i = 0; i < d->experts().size(); ++i)
                ASSERT_EQ(result->matched(i), want.matched[i]) << d->experts()[i].name;
            // Rows are flattened to the form of Expected::rows; the "@" keeps a mobile from being
            // taken for a code.
            std::vector<std::pair<std::string, Mark>> rows;
            for (const DirectoryRow& row : result->rows.rows())
                rows.emplace_back(row.kind == Kind::kExpert ? "@" + d->experts()[row.expert].mobile
                                                            : row.code,
                                  result->markOf(row));
            EXPECT_EQ(rows, want.rows);
            for (const auto& [code, mark] : want.rows) {
                marksSeen.emplace(mode, mark);
                expertOnTop = expertOnTop || code[0] == '@';
            }
        }
    }
    // The table reaches every kind of top row.
    for (const SearchMode mode : {SearchMode::kDepartment, SearchMode::kSubject})
        for (const Mark mark : {Mark::kDirect, Mark::kByName})
            EXPECT_TRUE(marksSeen.count({mode, mark}));
    EXPECT_TRUE(expertOnTop);
}

// Keywords are plain text. Read as a pattern, ".*" would match everything and "(" would not even
// compile.
TEST_F(Search, EmptyAndPatternCharactersFindNothingAndDoNotFail) {
    for (const char* keyword : {"", ".*", "(", "[z", "\\"}) {
        const auto result = searchExperts(d, keyword, SearchMode::kSubject);
        EXPECT_EQ(result->rows.size(), 0u) << keyword;
    }
}

TEST(Subsequence, IsByCodePoint) {
    EXPECT_TRUE(isSubsequence("zhang san", "zs"));
    // The space counts like any other code point: the g ends "zhang", then come the space and the
    // s.
    EXPECT_TRUE(isSubsequence("zhang san", "g s"));
    EXPECT_FALSE(isSubsequence("zhang san", "sz"));
    EXPECT_TRUE(isSubsequence("张三丰", "张丰"));
    // Both characters are present, but in the wrong order.
    EXPECT_FALSE(isSubsequence("张三", "三张"));
}

// Follows one match down the tree: homeless expert, first-level department, own department,
// subject, expert.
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
    // toggle returns how many rows it inserted below the opened one, so H2 lands at index 1.
    ASSERT_EQ(result->rows.toggle(0, children), 1);
    EXPECT_EQ(result->rows[1].code, "H2");
    // H2 below first level: all its subjects with all their experts.
    ASSERT_EQ(result->rows.toggle(1, children), 2);
    EXPECT_EQ(result->rows[2].code, "V0");
    ASSERT_EQ(result->rows.toggle(2, children), 1);
    EXPECT_EQ(result->markOf(result->rows[3]), Mark::kDirect);
}

// Covers both ways a first-level department can be listed by name: through a department below it,
// and through its own name.
TEST_F(Search, DepartmentNamesMatchAfterExperts) {
    // The keyword flags H2 as name matched and H1 as first level by name, so opening H1 takes the
    // filtered branch and leaves out its subjects.
    const auto result = searchExperts(d, "存储组", SearchMode::kDepartment);
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(result->rows[0].code, "H1");
    EXPECT_EQ(result->markOf(result->rows[0]), Mark::kByName);
    ASSERT_EQ(result->rows.toggle(0, [&](const DirectoryRow& row, int level) {
        return result->childrenOf(row, level);
    }), 1);
    EXPECT_EQ(result->rows[1].code, "H2");  // the matched department alone

    // The first-level department's own name matched: all below it opens.
    const auto own = searchExperts(d, "中心", SearchMode::kDepartment);
    ASSERT_EQ(own->rows.size(), 1u);
    EXPECT_EQ(own->rows[0].code, "H1");
    EXPECT_EQ(own->markOf(own->rows[0]), Mark::kByName);
    // Here H1 carries both name flags, so nothing is filtered, and sub-departments come before
    // subjects.
    ASSERT_EQ(own->rows.toggle(0, [&](const DirectoryRow& row, int level) {
        return own->childrenOf(row, level);
    }), 2);
    EXPECT_EQ(own->rows[1].code, "H2");
    EXPECT_EQ(own->rows[2].kind, Kind::kSubject);  // 李四's group, with all its experts here
    EXPECT_EQ(own->rows[2].code, "V1");
    // In department mode a subject row's code is looked up among the departments, finds no flag
    // and gives kOther.
    EXPECT_EQ(own->markOf(own->rows[2]), Mark::kOther);
}

// 张三 belongs to both groups, so both are direct. Opening V1 shows the matching expert and folds
// the rest into one row.
TEST_F(Search, SubjectModeHidesOtherExpertsBehindAPlaceholder) {
    const auto result = searchExperts(d, "张三", SearchMode::kSubject);
    ASSERT_EQ(result->rows.size(), 2u);
    EXPECT_EQ(result->rows[0].code, "V0");
    EXPECT_EQ(result->rows[1].code, "V1");
    auto children = [&](const DirectoryRow& row, int level) { return result->childrenOf(row, level); };
    // V1 is the last row, so its children take indices 2 and 3 and V0 stays where it was.
    const long shown = result->rows.toggle(1, children);
    ASSERT_EQ(shown, 2);  // 张三, then the placeholder
    EXPECT_EQ(d->experts()[result->rows[2].expert].mobile, kZhangSan);
    ASSERT_EQ(result->rows[3].kind, Kind::kPlaceholder);
    EXPECT_EQ(result->rows[3].code, "V1_0");
    const long others = result->rows.toggle(3, children);
    EXPECT_GE(others, 1);  // 李四 and the generated experts of V1
    EXPECT_TRUE(result->rows[3].open);
    // Closing returns the negated count of the rows removed, the same number that opening added.
    EXPECT_EQ(result->rows.toggle(3, children), -others);
    EXPECT_FALSE(result->rows[3].open);
}

// Two searches are started before either can run, and only the second may reach its callback.
TEST_F(Search, OnlyTheNewestKeystrokeIsDelivered) {
    // The queue has to be serial, so that one waiting task holds back both searches.
    auto background = foundation::DispatchQueue::serial("test.search");
    ExpertSearchController controller(background, foundation::DispatchQueue::main());
    controller.setDirectory(d);
    std::vector<std::string> delivered;
    // Hold the background queue so both searches are queued before either runs.
    std::promise<void> gate;
    // share() gives a copyable future, so the lambda that holds it can be copied too.
    background->async([f = gate.get_future().share()] { f.wait(); });
    controller.search("李", SearchMode::kDepartment,
                      [&](auto r) { delivered.push_back(r->keyword); });
    controller.search("张三", SearchMode::kDepartment,
                      [&](auto r) { delivered.push_back(r->keyword); });
    gate.set_value();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !delivered.empty(); }));
    // The empty task returns once the work queued before it is done, and the idle run then drains
    // the main queue. A late delivery for the first keyword would therefore be in the list before
    // it is compared.
    background->sync([] {});
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delivered, std::vector<std::string>{"张三"});
}

}  // namespace
}  // namespace experts
