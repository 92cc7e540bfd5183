/*
 * Turns the reply into a linked tree in stages: projects are stored under their ids, sub-projects
 * are hung below their parents, then a walk down from the top projects sets depths and the linked
 * flag. Staff come last, since attaching a person needs the finished project map. Links are ids
 * and staff indices rather than pointers, so they survive a copy or move of the tree.
 */
#include "experts/ProjectTree.h"

#include "experts/ExpertDirectory.h"
#include "platform/foundation/JsonText.h"

namespace experts {

using foundation::Json;

namespace {

std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key);
}

// Walks depth first. The limit is the number of projects, so it cannot cut short a real chain, and
// the linked check keeps a project from being entered twice.
void setLevels(ProjectTree& tree, Project& project, int level, int depthLeft) {
    project.level = level;
    project.linked = true;
    if (depthLeft == 0)
        return;  // a cycle in the reply's parent links
    for (const auto& id : project.projects) {
        auto it = tree.projects.find(id);
        if (it != tree.projects.end() && !it->second.linked)
            setLevels(tree, it->second, level + 1, depthLeft - 1);
    }
}

}  // namespace

ProjectTree buildProjectTree(const Json& reply) {
    ProjectTree tree;
    if (!reply.is_object() || !reply.contains("items") || !reply["items"].is_array())
        return tree;
    // First pass: every project by its id.
    std::vector<std::pair<std::string, std::string>> parentLinks;  // child, parent
    for (const Json& item : reply["items"]) {
        if (!item.is_object())
            continue;
        Project project;
        project.id = text(item, "ID");
        project.name = text(item, "NAME");
        project.desc = text(item, "DESCRIPTION");
        project.top = text(item, "ILEVEL") == "1";
        project.hasDeptid = item.contains("deptid");
        project.foldedName = searchKey(project.name);
        project.foldedDesc = searchKey(project.desc);
        // The first record with an id wins; a later one would otherwise be listed twice and linked
        // twice.
        if (project.id.empty() || tree.projects.count(project.id))
            continue;
        if (project.top)
            tree.topProjects.push_back(project.id);
        else {
            project.parentId = text(item, "PARENT_ID");
            parentLinks.emplace_back(project.id, project.parentId);
            tree.subProjects.push_back(project.id);
        }
        tree.projects.emplace(project.id, std::move(project));
    }
    // Second pass: each sub-project below its parent, wherever the parent stood.
    for (const auto& [child, parent] : parentLinks) {
        // A sub-project whose parent is unknown or itself stays in the map and in subProjects, but
        // hangs nowhere and keeps linked false.
        auto it = tree.projects.find(parent);
        if (it != tree.projects.end() && parent != child)
            it->second.projects.push_back(child);
    }
    const int limit = static_cast<int>(tree.projects.size());
    for (const auto& id : tree.topProjects)
        setLevels(tree, tree.projects[id], 0, limit);
    if (auto staff = reply.find("staffs"); staff != reply.end() && staff->is_array()) {
        for (const Json& person : *staff) {
            if (!person.is_object())
                continue;
            ProjectStaff member;
            member.mobile = text(person, "PHONE_NO");
            member.name = text(person, "NAME");
            member.desc = text(person, "DESCRIPTION");
            member.projectId = text(person, "ITERM_ID");
            member.level = expertLevelOf(person);
            member.searchText = searchKey(member.name) + "\n" + searchKey(member.desc) + "\n" + member.mobile;
            // Looked up before the move below empties member.projectId. A person with no known
            // project still enters tree.staff, only no project points to them.
            auto it = tree.projects.find(member.projectId);
            tree.staff.push_back(std::move(member));
            if (it != tree.projects.end())
                it->second.staff.push_back(tree.staff.size() - 1);
        }
    }
    return tree;
}

}  // namespace experts
