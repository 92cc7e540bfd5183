#include "experts/ProjectTree.h"

#include "platform/foundation/JsonText.h"

namespace experts {

using foundation::Json;

namespace {

std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key);
}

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
        project.top = text(item, "ILEVEL") == "1";
        if (project.id.empty() || tree.projects.count(project.id))
            continue;
        if (project.top)
            tree.topProjects.push_back(project.id);
        else
            parentLinks.emplace_back(project.id, text(item, "PARENT_ID"));
        tree.projects.emplace(project.id, std::move(project));
    }
    // Second pass: each sub-project below its parent, wherever the parent stood.
    for (const auto& [child, parent] : parentLinks) {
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
            auto it = tree.projects.find(text(person, "ITERM_ID"));
            tree.staff.push_back(person);
            if (it != tree.projects.end())
                it->second.staff.push_back(tree.staff.size() - 1);
        }
    }
    return tree;
}

}  // namespace experts
