#pragma once
// The rows of the project lists over a project tree: the tree's own rows
// (top projects opening into their sub-projects and staff) and the keyword
// search, which matches names, descriptions and mobiles (folded, no pinyin)
// and shows top projects holding a matching person first, then those
// holding a sub-project that matched by name or description, then those that
// matched themselves; an opened project shows only what matched.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "experts/DirectoryRows.h"
#include "experts/LatestSearch.h"
#include "experts/ProjectTree.h"

namespace experts {

// Project rows are group rows whose code is the project id; staff rows are
// person rows whose index is into ProjectTree::staff.
std::vector<DirectoryRow> projectTreeTop(const ProjectTree& tree);
// A project's sub-projects (unless onlyStaff) followed by its staff.
std::vector<DirectoryRow> projectTreeChildren(const ProjectTree& tree, const DirectoryRow& row,
                                              int level, bool onlyStaff);

struct ProjectSearchResult {
    std::uint64_t generation = 0;
    std::string keyword;
    std::shared_ptr<const ProjectTree> tree;
    RowList rows;
    // Match keys "0_<mobile>", "1_<sub-project>", "2_<top project>": what
    // holds a matching person, what holds a sub-project matching by name or
    // description, and top projects that matched only themselves.
    std::unordered_set<std::string> level3;
    std::unordered_set<std::string> level2;
    std::unordered_set<std::string> level1;

    Mark markOf(const DirectoryRow& row) const;
    std::vector<DirectoryRow> childrenOf(const DirectoryRow& row, int level, bool onlyStaff) const;
};

// One search, on the calling thread.
std::shared_ptr<ProjectSearchResult> searchProjects(std::shared_ptr<const ProjectTree> tree,
                                                    const std::string& keyword);

}  // namespace experts
