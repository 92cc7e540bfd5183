/*
 * Lists a project tree as rows for browsing and searches it by keyword. searchProjects sorts the
 * matches into three sets of keys and builds the top rows from them. The result keeps the tree and
 * the sets, so that markOf and childrenOf can later answer for single rows without searching
 * again. The sets and the lookups have to build their keys in the same way.
 */
#include "experts/ProjectSearch.h"

#include "experts/ExpertDirectory.h"

namespace experts {

namespace {

// The digit tells the sorts apart: '2' for a top project, '1' for a sub-project and, elsewhere in
// this file, '0' for a person by mobile.
std::string keyOf(const Project& project) { return matchKey(project.top ? '2' : '1', project.id); }

DirectoryRow projectRow(const Project& project, int level) {
    DirectoryRow row;
    // Projects travel as department rows; only `code` leads back to the project.
    row.kind = DirectoryRow::Kind::kDepartment;
    row.code = project.id;
    row.level = level;
    return row;
}

}  // namespace

std::vector<DirectoryRow> projectTreeTop(const ProjectTree& tree) {
    std::vector<DirectoryRow> rows;
    for (const auto& id : tree.topProjects)
        if (const Project* project = tree.project(id))
            rows.push_back(projectRow(*project, 0));
    return rows;
}

std::vector<DirectoryRow> projectTreeChildren(const ProjectTree& tree, const DirectoryRow& row,
                                              int level, bool onlyStaff) {
    std::vector<DirectoryRow> children;
    const Project* project = tree.project(row.code);
    if (row.kind != DirectoryRow::Kind::kDepartment || !project)
        return children;
    // Sub-projects come before staff, and `onlyStaff` leaves them out.
    if (!onlyStaff)
        for (const auto& id : project->projects)
            if (const Project* sub = tree.project(id))
                children.push_back(projectRow(*sub, level));
    for (const std::size_t s : project->staff)
        children.push_back(DirectoryRow::forExpert(s, level));
    return children;
}

Mark ProjectSearchResult::markOf(const DirectoryRow& row) const {
    std::string k;
    if (row.kind == DirectoryRow::Kind::kExpert) {
        // `expert` is an index into this tree's staff, so it is checked before use.
        if (!tree || row.expert >= tree->staff.size())
            return Mark::kNone;
        k = matchKey('0', tree->staff[row.expert].mobile);
    } else if (const Project* project = tree ? tree->project(row.code) : nullptr) {
        k = keyOf(*project);
    } else {
        return Mark::kNone;
    }
    if (level3.count(k))
        return Mark::kDirect;
    if (level2.count(k))
        return Mark::kByName;
    // Also the answer for a top project matched only by its own name or description, held in
    // `level1`.
    return Mark::kOther;
}

std::vector<DirectoryRow> ProjectSearchResult::childrenOf(const DirectoryRow& row, int level,
                                                          bool onlyStaff) const {
    std::vector<DirectoryRow> children;
    const Project* project = tree ? tree->project(row.code) : nullptr;
    if (row.kind != DirectoryRow::Kind::kDepartment || !project)
        return children;
    if (!onlyStaff) {
        // Sub-projects matched by name wait here, so that those with matching staff come first and
        // each group keeps the tree's order.
        std::vector<DirectoryRow> later;
        for (const auto& id : project->projects) {
            const Project* sub = tree->project(id);
            if (!sub)
                continue;
            const std::string k = keyOf(*sub);
            if (level3.count(k))
                children.push_back(projectRow(*sub, level));
            else if (level2.count(k))
                later.push_back(projectRow(*sub, level));
        }
        for (auto& child : later)
            children.push_back(std::move(child));
    }
    // Only matching people are listed, so a project found by its name alone shows no staff.
    for (const std::size_t s : project->staff)
        if (level3.count(matchKey('0', tree->staff[s].mobile)))
            children.push_back(DirectoryRow::forExpert(s, level));
    return children;
}

std::shared_ptr<ProjectSearchResult> searchProjects(std::shared_ptr<const ProjectTree> tree,
                                                    const std::string& keyword) {
    auto result = std::make_shared<ProjectSearchResult>();
    result->keyword = keyword;
    result->tree = tree;
    // The result still carries the keyword and the tree, but no rows.
    if (keyword.empty() || !tree)
        return result;
    const ProjectTree& t = *tree;
    const std::string wanted = searchKey(keyword);
    auto& level3 = result->level3;
    auto& level2 = result->level2;
    auto& level1 = result->level1;
    for (const ProjectStaff& person : t.staff) {
        if (!holdsKeyword(person.searchText, wanted))
            continue;
        // The person counts even when the project is unknown; only the path up to it is then
        // missing.
        level3.insert(matchKey('0', person.mobile));
        const Project* project = t.project(person.projectId);
        if (!project)
            continue;
        if (project->top) {
            level3.insert(matchKey('2', project->id));
            continue;
        }
        // The sub-project and its parent are both marked, so the user can open the tree down to
        // the person.
        level3.insert(matchKey('1', project->id));
        if (t.project(project->parentId))
            level3.insert(matchKey('2', project->parentId));
    }
    // Top projects first, then sub-projects, as the tree lists them.
    for (const auto* list : {&t.topProjects, &t.subProjects}) {
        for (const auto& id : *list) {
            const Project* project = t.project(id);
            if (!project || (!holdsKeyword(project->foldedName, wanted) &&
                             !holdsKeyword(project->foldedDesc, wanted)))
                continue;
            if (project->top) {
                const std::string k = matchKey('2', id);
                if (!level3.count(k) && !level2.count(k))
                    level1.insert(k);
                continue;
            }
            const std::string k = matchKey('1', id);
            if (!level3.count(k))
                level2.insert(k);
            const std::string parent = matchKey('2', project->parentId);
            // A parent rises with its sub-project: a top project first put in `level1` by its own
            // name moves to `level2` once a sub-project matches, and so is listed only once.
            if (t.project(project->parentId) && !level3.count(parent)) {
                level2.insert(parent);
                level1.erase(parent);
            }
        }
    }
    // Three groups in falling rank, each in the tree's order: matching staff, then matching
    // sub-projects, then the top project's own text.
    std::vector<DirectoryRow> rows;
    std::vector<DirectoryRow> second;
    std::vector<DirectoryRow> third;
    for (const auto& id : t.topProjects) {
        const Project* project = t.project(id);
        if (!project)
            continue;
        const std::string k = matchKey('2', id);
        if (level3.count(k))
            rows.push_back(projectRow(*project, 0));
        else if (level2.count(k))
            second.push_back(projectRow(*project, 0));
        else if (level1.count(k))
            third.push_back(projectRow(*project, 0));
    }
    for (auto* group : {&second, &third})
        for (auto& row : *group)
            rows.push_back(std::move(row));
    result->rows = RowList(std::move(rows));
    return result;
}

}  // namespace experts
