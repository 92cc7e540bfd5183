#include "experts/ProjectSearch.h"

#include <gtest/gtest.h>

#include "experts/DirectoryCells.h"
#include "experts/testing/ProjectReply.h"

namespace experts {
namespace {

using testing::kLi;
using testing::kWang;
using testing::kZhang;

// A row as "<project id>" or "<mobile>", with its mark when searched.
std::string describe(const ProjectTree& tree, const DirectoryRow& row,
                     const ProjectSearchResult* result = nullptr) {
    std::string text = row.kind == DirectoryRow::Kind::kExpert ? tree.staff[row.expert].mobile : row.code;
    if (result)
        text += "/" + markPicture(result->markOf(row));
    return text;
}

TEST(ProjectSearch, TheTreeListsTopProjectsAndOpensIntoSubProjectsThenStaff) {
    const auto tree = buildProjectTree(testing::projectReply());
    std::vector<std::string> top;
    for (const auto& row : projectTreeTop(tree))
        top.push_back(describe(tree, row));
    EXPECT_EQ(top, (std::vector<std::string>{"T1", "T2", "T3"}));
    // S1 came before T1 in the reply and still hangs below it.
    RowList rows(projectTreeTop(tree));
    rows.toggle(0, [&](const DirectoryRow& r, int level) {
        return projectTreeChildren(tree, r, level, false);
    });
    std::vector<std::string> shown;
    for (const auto& row : rows.rows())
        shown.push_back(describe(tree, row) + "@" + std::to_string(row.level));
    EXPECT_EQ(shown, (std::vector<std::string>{"T1@0", "S1@1", std::string(kLi) + "@1", "T2@0", "T3@0"}));
    EXPECT_EQ(tree.projects.at("S1").level, 1);
    // Without staff: the projects alone.
    auto noStaff = testing::projectReply();
    noStaff.erase("staffs");
    const auto bare = buildProjectTree(noStaff);
    EXPECT_TRUE(bare.staff.empty());
    EXPECT_EQ(projectTreeTop(bare).size(), 3u);
}

TEST(ProjectSearch, MatchesPeopleThenSubProjectsThenProjectsAndOpensOnlyWhatMatched) {
    auto tree = std::make_shared<const ProjectTree>(buildProjectTree(testing::projectReply()));
    const std::string zhang = kZhang, li = kLi, wang = kWang;
    struct Case {
        const char* keyword;
        std::vector<std::string> rows;      // top rows with their marks
        std::vector<std::string> opened;    // the first row's children
    };
    const std::vector<Case> cases = {
        // Only a person's description: the project holding the person.
        {"存储", {"T1/star_0"}, {"S1/star_0"}},
        {"李四", {"T1/star_0"}, {li + "/star_0"}},
        {"15600000004", {"T2/star_0"}, {"S2/star_0"}},
        // Only a sub-project's name: its top project, marked second.
        {"会议室", {"T2/star_1"}, {"S2/star_1"}},
        // A top project's own name and a sub-project's: the second wins.
        {"会议", {"T2/star_1"}, {"S2/star_1"}},
        // People first, then projects that matched only themselves.
        {"网络", {"T2/star_0", "T1/star_2"}, {wang + "/star_0"}},
        {"大数据", {"T3/star_2"}, {}},
        // Case folded; no pinyin.
        {"zs", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const auto result = searchProjects(tree, c.keyword);
        std::vector<std::string> rows;
        for (const auto& row : result->rows.rows())
            rows.push_back(describe(*tree, row, result.get()));
        EXPECT_EQ(rows, c.rows);
        if (result->rows.size() == 0)
            continue;
        std::vector<std::string> opened;
        for (const auto& row : result->childrenOf(result->rows[0], 1, false))
            opened.push_back(describe(*tree, row, result.get()));
        EXPECT_EQ(opened, c.opened);
    }
    // A sub-project hands over only its matching people.
    const auto result = searchProjects(tree, "张");
    DirectoryRow s1;
    s1.kind = DirectoryRow::Kind::kDepartment;
    s1.code = "S1";
    const auto people = result->childrenOf(s1, 2, true);
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(tree->staff[people[0].expert].mobile, zhang);
}

}  // namespace
}  // namespace experts
