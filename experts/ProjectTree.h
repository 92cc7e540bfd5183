#pragma once
// The project directory (the cached reply of the project query): top
// projects, their sub-projects and the staff attached to each, linked in two
// passes so that a sub-project listed before its parent still finds it.
// Built once per reply and read only afterwards, so the background search and
// the main thread can share one instance.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace experts {

struct Project {
    std::string id;
    std::string name;
    std::string desc;
    std::string parentId;
    bool top = false;
    bool hasDeptid = false;              // drawn in the low row look
    int level = 0;                       // depth: 0 for top projects
    std::vector<std::string> projects;   // sub-project ids, in list order
    std::vector<std::size_t> staff;      // indices into ProjectTree::staff
    bool linked = false;                 // a top project or one hanging below one
    std::string foldedName;
    std::string foldedDesc;
};

struct ProjectStaff {
    std::string mobile;  // PHONE_NO: the selection, avatar and online key
    std::string name;
    std::string desc;
    std::string projectId;  // ITERM_ID
    std::optional<int> level;  // ICR
    // Name, description and mobile folded, a line each (see ExpertDirectory).
    std::string searchText;
};

struct ProjectTree {
    std::vector<std::string> topProjects;  // in list order
    std::vector<std::string> subProjects;  // in list order
    std::map<std::string, Project> projects;
    std::vector<ProjectStaff> staff;       // the reply's staff records

    const Project* project(const std::string& id) const {
        auto it = projects.find(id);
        return it == projects.end() ? nullptr : &it->second;
    }
};

ProjectTree buildProjectTree(const foundation::Json& reply);

}  // namespace experts
