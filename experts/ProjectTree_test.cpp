/*
 * Checks the linking of buildProjectTree on small replies: order of records, depth, missing
 * parents, staff without a project and parent cycles. Each test builds a tree from literal JSON
 * and reads its public fields.
 */
#include "experts/ProjectTree.h"

#include <gtest/gtest.h>

namespace experts {
namespace {

using foundation::Json;

// P2 precedes its parent P1, and P3 hangs below P2, so the depths must come out as 1 and 2.
TEST(ProjectTree, ASubProjectListedBeforeItsParentIsStillLinked) {
    const Json reply = {
        {"items", Json::array({
                      {{"ID", "P2"}, {"ILEVEL", "2"}, {"PARENT_ID", "P1"}, {"NAME", "子项目"}},
                      {{"ID", "P1"}, {"ILEVEL", "1"}, {"NAME", "项目"}},
                      {{"ID", "P3"}, {"ILEVEL", "2"}, {"PARENT_ID", "P2"}, {"NAME", "孙项目"}},
                      {{"ID", "P9"}, {"ILEVEL", "2"}, {"PARENT_ID", "GONE"}},
                  })},
        {"staffs", Json::array({{{"ITERM_ID", "P2"}, {"PHONE_NO", "139"}},
                                {{"ITERM_ID", "NONE"}, {"PHONE_NO", "138"}}})}};
    const ProjectTree tree = buildProjectTree(reply);
    EXPECT_EQ(tree.topProjects, std::vector<std::string>{"P1"});
    EXPECT_EQ(tree.projects.at("P1").projects, std::vector<std::string>{"P2"});
    EXPECT_EQ(tree.projects.at("P2").level, 1);
    EXPECT_EQ(tree.projects.at("P3").level, 2);
    EXPECT_FALSE(tree.projects.at("P9").linked);  // its parent is missing
    EXPECT_EQ(tree.projects.at("P2").staff, std::vector<std::size_t>{0});
    // The person of the unknown project NONE is kept too, attached to nothing.
    EXPECT_EQ(tree.staff.size(), 2u);
}

TEST(ProjectTree, NoItemsNoTreeAndCyclesEnd) {
    EXPECT_TRUE(buildProjectTree(Json::object()).projects.empty());
    const Json cycle = {{"items", Json::array({{{"ID", "A"}, {"ILEVEL", "2"}, {"PARENT_ID", "B"}},
                                               {{"ID", "B"}, {"ILEVEL", "2"}, {"PARENT_ID", "A"}}})}};
    // A and B name each other as parent and neither is top, so the walk from the top projects does
    // not reach them.
    const ProjectTree tree = buildProjectTree(cycle);
    EXPECT_TRUE(tree.topProjects.empty());
    EXPECT_FALSE(tree.projects.at("A").linked);
}

}  // namespace
}  // namespace experts
