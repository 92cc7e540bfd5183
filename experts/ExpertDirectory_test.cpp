/*
 * Checks a directory built from the fixture's contacts store and expert answer, then the row lists
 * laid over it as the department and subject trees. Each test calls build() for itself, after any
 * change to the fixture's answer, and gets a directory that is read only from then on. The tree
 * tests start from the top rows and let toggle() fetch the children of the row being opened, so
 * row positions shift with each step and later indices depend on the earlier ones.
 */
#include "experts/ExpertDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "experts/DirectoryRows.h"
#include "experts/testing/ExpertDirectoryFixture.h"

namespace experts {
namespace {

using testing::ExpertDirectoryFixture;
using testing::kLiSi;
using testing::kOwnMobile;
using testing::kWangWu;
using testing::kZhangSan;
using Kind = DirectoryRow::Kind;

class DirectoryModel : public ExpertDirectoryFixture {};

TEST_F(DirectoryModel, ExpertsAreTheMarkedEmployeesOfTheAnswerWithoutTheUser) {
    const auto d = build();
    // Every listed expert of the generated directory plus the three hand-made ones.
    EXPECT_EQ(d->experts().size(), options.employees / options.expertEvery + 3);
    // A mobile the directory does not list gives kNone, the largest size_t, and not 0, which is a
    // real expert's index.
    EXPECT_EQ(d->expertIndex(kOwnMobile), kNone);
    const Expert& zhang = d->experts()[d->expertIndex(kZhangSan)];
    EXPECT_EQ(zhang.pyName, "zhang san");
    EXPECT_EQ(zhang.groups, (std::vector<std::string>{"V0", "V1"}));
    EXPECT_EQ(zhang.level, 3);
    EXPECT_EQ(zhang.deptNameForSub, "存储组");
    EXPECT_EQ(zhang.desc, "数据库调优");
    EXPECT_EQ(d->experts()[d->expertIndex(kLiSi)].level, std::nullopt);  // ICR null
}

TEST_F(DirectoryModel, NothingWithoutARootOrAnAnswer) {
    EXPECT_TRUE(build("")->experts().empty());
    // The answer is erased before the second build, because a directory already built would not
    // notice the change. The root is present this time, so the two conditions are tested
    // separately.
    answer.erase("experts");
    const auto d = build();
    EXPECT_TRUE(d->experts().empty());
    EXPECT_TRUE(d->topRows().empty());
    EXPECT_TRUE(d->subjects().empty());
}

TEST_F(DirectoryModel, TopRowsPutHomelessExpertsFirstAndPruneEmptyDepartments) {
    const auto d = build();
    const auto& top = d->topRows();
    ASSERT_FALSE(top.empty());
    // Experts outside the root's subtree stand above every department, with
    // the root's name as their department.
    bool hasWangWu = false;
    bool departmentsBegan = false;
    bool hasH1 = false;
    for (const TopRow& row : top) {
        if (row.isExpert) {
            // Once a department row has been seen, an expert row fails here, which is how the
            // order of the two kinds is checked.
            EXPECT_FALSE(departmentsBegan);
            const Expert& e = d->experts()[row.expert];
            hasWangWu = hasWangWu || e.mobile == kWangWu;
            EXPECT_EQ(e.deptNameForSub, d->rootName());
            continue;
        }
        departmentsBegan = true;
        const Department* dept = d->department(row.code);
        ASSERT_NE(dept, nullptr);
        EXPECT_TRUE(dept->hasTree || !dept->experts.empty()) << row.code;
        EXPECT_NE(row.code, "H3");  // neither sub-departments nor experts
        hasH1 = hasH1 || row.code == "H1";
    }
    EXPECT_TRUE(hasH1);
    EXPECT_TRUE(hasWangWu);
    EXPECT_FALSE(d->rootName().empty());
}

TEST_F(DirectoryModel, OpeningAndClosingTheDepartmentTree) {
    const auto d = build();
    RowList rows(departmentTreeTop(*d));
    auto children = [&](const DirectoryRow& row, int level) {
        return departmentTreeChildren(*d, row, level);
    };
    std::size_t h1 = 0;
    while (rows[h1].code != "H1")
        ++h1;
    // H1: its experts only inside their subject groups (李四 in V1), then H2.
    ASSERT_EQ(rows.toggle(h1, children), 2);
    EXPECT_EQ(rows[h1 + 1].kind, Kind::kSubject);
    EXPECT_EQ(rows[h1 + 1].code, "V1");
    EXPECT_EQ(rows[h1 + 1].superMiddle, "H1");
    EXPECT_EQ(rows[h1 + 2].code, "H2");
    EXPECT_EQ(rows[h1 + 2].level, 1);
    // H2: V0 and V1, each with 张三.
    ASSERT_EQ(rows.toggle(h1 + 2, children), 2);
    // Opening H2 put V0 at h1 + 3 and V1 at h1 + 4. Opening V0 inserts its expert at h1 + 4 and
    // pushes V1 down to h1 + 5.
    ASSERT_EQ(rows.toggle(h1 + 3, children), 1);
    EXPECT_EQ(rows[h1 + 4].kind, Kind::kExpert);
    EXPECT_EQ(d->experts()[rows[h1 + 4].expert].mobile, kZhangSan);
    EXPECT_EQ(rows[h1 + 4].level, 3);
    // Closing H1 removes the whole subtree; opening it again shows it closed.
    const std::size_t before = rows.size();
    // A negative result counts the removed rows: V1, H2, and below H2 V0, its expert and V1, five
    // in all.
    EXPECT_EQ(rows.toggle(h1, children), -5);
    EXPECT_EQ(rows.size(), before - 5);
    EXPECT_EQ(rows.toggle(h1, children), 2);
    EXPECT_FALSE(rows[h1 + 2].open);
}

TEST_F(DirectoryModel, SubjectTreeListsEveryGroupInSequenceWithItsExperts) {
    const auto d = build();
    RowList rows(subjectTreeTop(*d));
    ASSERT_EQ(rows.size(), options.subjectGroups);
    // The bound is written as i + 1 < size because size() - 1 would wrap around on an empty list.
    // Sequences are compared as numbers, since as text "10" would sort before "9"; equal ones may
    // stand side by side.
    for (std::size_t i = 0; i + 1 < d->subjects().size(); ++i)
        EXPECT_LE(std::stol(d->subjects()[i].seq), std::stol(d->subjects()[i + 1].seq));
    std::size_t v1 = 0;
    while (rows[v1].code != "V1")
        ++v1;
    const long opened = rows.toggle(v1, [&](const DirectoryRow& row, int level) {
        return subjectTreeChildren(*d, row, level);
    });
    std::vector<std::string> mobiles;
    // The opened rows directly follow the group's row, at v1 + 1 to v1 + opened. Their order is
    // left open, so the experts are searched for and not indexed.
    for (long i = 1; i <= opened; ++i)
        mobiles.push_back(d->experts()[rows[v1 + static_cast<std::size_t>(i)].expert].mobile);
    EXPECT_NE(std::find(mobiles.begin(), mobiles.end(), kZhangSan), mobiles.end());
    EXPECT_NE(std::find(mobiles.begin(), mobiles.end(), kLiSi), mobiles.end());
}

TEST_F(DirectoryModel, ARowWithoutChildrenOpensEmptyAndClosesAgain) {
    RowList rows({DirectoryRow{Kind::kDepartment, "NOPE"}});
    const auto d = build();
    auto children = [&](const DirectoryRow& row, int level) {
        return departmentTreeChildren(*d, row, level);
    };
    // Both toggles report 0 changed rows, so only the open flag tells an opened childless row from
    // a closed one.
    EXPECT_EQ(rows.toggle(0, children), 0);
    EXPECT_TRUE(rows[0].open);
    EXPECT_EQ(rows.toggle(0, children), 0);
    EXPECT_FALSE(rows[0].open);
}

TEST(FirstLevel, IsTheFourthFieldOfTheGroupPath) {
    // The leading comma makes the first field empty: "", P0, D0, H1. A path that ends at the root
    // has an empty fourth field.
    EXPECT_EQ(firstLevelOf(",P0,D0,H1,H2,"), "H1");
    EXPECT_EQ(firstLevelOf(",P0,D0,H1,"), "H1");
    EXPECT_EQ(firstLevelOf(",P0,D0,"), "");
    EXPECT_EQ(firstLevelOf(""), "");
}

}  // namespace
}  // namespace experts
