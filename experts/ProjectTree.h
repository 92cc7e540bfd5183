#pragma once
// The project directory (the cached reply of the project query): top
// projects, their sub-projects and the staff attached to each, linked in two
// passes so that a sub-project listed before its parent still finds it.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace experts {

struct Project {
    std::string id;
    std::string name;
    bool top = false;
    int level = 0;                       // depth: 0 for top projects
    std::vector<std::string> projects;   // sub-project ids, in list order
    std::vector<std::size_t> staff;      // indices into ProjectTree::staff
    bool linked = false;                 // a top project or one hanging below one
};

struct ProjectTree {
    std::vector<std::string> topProjects;  // in list order
    std::map<std::string, Project> projects;
    std::vector<foundation::Json> staff;   // the reply's staff records
};

ProjectTree buildProjectTree(const foundation::Json& reply);

}  // namespace experts
