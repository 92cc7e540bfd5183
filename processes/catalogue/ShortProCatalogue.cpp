/*
 * Turns the server's nested categories and processes into shared node records in one recursive
 * pass, then works out which rows a table shows. The build fills a flat list, code maps and child
 * lists keyed by parent code, and later calls look rows up there. A search leaves the codes it
 * reached in two level sets, which decide how an expanded search row groups its children.
 * Expanding writes depths and open flags into the nodes, and collapsing reads the depths back to
 * find where a row's descendants end.
 */
#include "processes/catalogue/ShortProCatalogue.h"

#include <algorithm>
#include <functional>
#include <set>

#include "platform/foundation/JsonText.h"
#include "platform/foundation/Text.h"

namespace processes {

using foundation::Json;

namespace {

// Deeper nesting than any catalogue has is cut off, so a reply cannot
// exhaust the stack.
constexpr int kMaxDepth = 32;

std::string text(const Json& object, const char* key) {
    return foundation::jsonMemberTextOr(object, key, "");
}

const char* typeCode(ShortProNode::Type type) {
    switch (type) {
        case ShortProNode::Type::kCategory:
            return "1";
        case ShortProNode::Type::kProcess:
            return "9";
        case ShortProNode::Type::kGroup:
            return "2";
    }
    return "";
}

// Holds references to the catalogue's own containers, so it must not outlive the catalogue it
// fills.
class Builder {
  public:
    Builder(NodeList& all, std::map<std::string, NodePtr>& categories,
            std::map<std::string, NodePtr>& processes, std::map<std::string, NodeList>& dirs,
            std::map<std::string, NodeList>& sps)
        : all_(all), categories_(categories), processes_(processes), dirs_(dirs), sps_(sps) {}

    NodePtr addCategory(const Json& cat, int level) {
        auto node = std::make_shared<ShortProNode>();
        node->nodeId = text(cat, "cat_code");
        node->nodeName = text(cat, "cat_name");
        node->parentNodeId = text(cat, "cat_parent_code");
        node->nodeDesc = text(cat, "cat_desc");
        node->type = ShortProNode::Type::kCategory;
        node->showLevel = level;
        if (level == 0) {
            node->relLevel = 0;
            node->relSLevel = 0;
        } else if (node->parentNodeId != node->nodeId) {
            // Listed under the category its record names.
            if (auto it = dirs_.find(node->parentNodeId); it != dirs_.end())
                it->second.push_back(node);
        }
        all_.push_back(node);
        categories_[node->nodeId] = node;
        // These entries must exist before the children are read, since a sub-category is listed
        // only when its parent's entry is found. One that names an unknown parent appears in no
        // child list.
        dirs_[node->nodeId] = {};
        sps_[node->nodeId] = {};

        const Json& sps = foundation::jsonMemberArray(cat, "sps");
        for (const Json& sp : sps) {
            auto process = std::make_shared<ShortProNode>();
            process->nodeId = text(sp, "sp_code");
            process->nodeName = text(sp, "sp_name");
            process->parentNodeId = node->nodeId;
            process->nodeDesc = text(sp, "sp_desc");
            process->type = ShortProNode::Type::kProcess;
            process->showLevel = level + 1;
            process->defaultTimeLine = text(sp, "timelimit");
            all_.push_back(process);
            processes_[process->nodeId] = process;
            sps_[node->nodeId].push_back(process);
        }
        // With a process in C11, below C1, below C, this marks C11 itself and markAncestors marks
        // C1 and C.
        if (!sps.empty()) {
            node->usercount = 1;
            if (level > 0)
                markAncestors(node->parentNodeId);
        }
        // Levels 0 to 31 are read. A category at level 31 keeps its processes, but its
        // sub-categories are dropped.
        if (level + 1 < kMaxDepth) {
            for (const Json& child : foundation::jsonMemberArray(cat, "childs")) {
                if (child.is_object())
                    addCategory(child, level + 1);
            }
        }
        return node;
    }

  private:
    // Follows the parent codes in the records, not the nesting, and stops at an unknown code,
    // below a parent of "-1", or at a code already met. If P names Q and Q names P, a start at Q
    // marks both and ends when Q comes round again.
    void markAncestors(std::string code) {
        std::set<std::string> seen;
        while (seen.insert(code).second) {
            auto it = categories_.find(code);
            if (it == categories_.end())
                return;
            it->second->usercount = 1;
            if (it->second->parentNodeId == "-1")
                return;
            code = it->second->parentNodeId;
        }
    }

    NodeList& all_;
    std::map<std::string, NodePtr>& categories_;
    std::map<std::string, NodePtr>& processes_;
    std::map<std::string, NodeList>& dirs_;
    std::map<std::string, NodeList>& sps_;
};

// A top-level category ends a walk up even when its record names a parent.
bool isTopLevel(const ShortProNode& node) {
    return node.parentNodeId == "-1" || node.showLevel == 0;
}

bool matches(const ShortProNode& node, const std::string& needle) {
    return foundation::contains(node.nodeName, needle, foundation::kCaseAndDiacriticInsensitive) ||
           foundation::contains(node.nodeDesc, needle, foundation::kCaseAndDiacriticInsensitive);
}

}  // namespace

// Numbers and flags go out as strings. Values not yet set have no key, so a reader must allow for
// a missing rel_level, search_level or is_fav.
Json ShortProNode::toJson() const {
    Json out = {{"node_id", nodeId},
                {"node_name", nodeName},
                {"parent_node_id", parentNodeId},
                {"node_desc", nodeDesc},
                {"node_type", typeCode(type)},
                {"show_level", std::to_string(showLevel)},
                {"is_expanded", isExpanded ? "1" : "0"},
                {"is_s_expanded", isSExpanded ? "1" : "0"}};
    if (relLevel)
        out["rel_level"] = std::to_string(*relLevel);
    if (relSLevel)
        out["rel_s_level"] = std::to_string(*relSLevel);
    if (type == Type::kCategory)
        out["usercount"] = usercount > 0 ? "1" : "0";
    if (type == Type::kProcess)
        out["default_time_line"] = defaultTimeLine;
    if (!searchLevel.empty())
        out["search_level"] = searchLevel;
    if (isFav)
        out["is_fav"] = *isFav;
    return out;
}

void sortByUsercount(NodeList& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const NodePtr& a, const NodePtr& b) { return a->usercount > b->usercount; });
}

ShortProCatalogue ShortProCatalogue::fromResults(const Json& results) {
    ShortProCatalogue catalogue;
    if (!results.is_array())
        return catalogue;
    Builder builder(catalogue.all_, catalogue.categories_, catalogue.processes_,
                    catalogue.childDirs_, catalogue.childProcesses_);
    for (const Json& cat : results) {
        if (cat.is_object())
            catalogue.first_.push_back(builder.addCategory(cat, 0));
    }
    // Has to wait until the whole reply is read, because a sub-category may name a parent in
    // another tree and mark it late.
    sortByUsercount(catalogue.first_);
    return catalogue;
}

NodePtr ShortProCatalogue::category(const std::string& code) const {
    const auto it = categories_.find(code);
    return it == categories_.end() ? nullptr : it->second;
}

NodePtr ShortProCatalogue::process(const std::string& code) const {
    const auto it = processes_.find(code);
    return it == processes_.end() ? nullptr : it->second;
}

NodePtr ShortProCatalogue::node(const std::string& code) const {
    if (auto found = category(code))
        return found;
    return process(code);
}

NodeList ShortProCatalogue::childList(const std::string& parentId, int level) {
    NodeList out;
    if (auto it = childDirs_.find(parentId); it != childDirs_.end()) {
        for (const NodePtr& node : it->second) {
            node->relLevel = level + 1;
            // The rows are inserted without their own children, so a flag left open would make the
            // next toggle collapse a row that shows none.
            node->isExpanded = false;
        }
        sortByUsercount(it->second);
        out = it->second;
    }
    if (auto it = childProcesses_.find(parentId); it != childProcesses_.end()) {
        for (const NodePtr& node : it->second) {
            node->relLevel = level + 1;
            node->isExpanded = false;
            out.push_back(node);
        }
    }
    return out;
}

NodeList ShortProCatalogue::searchChildList(const std::string& parentId, int level) {
    // Level 3 is tested first, so a code in both sets counts as 3. A code in neither is 1 and ends
    // up in the expand-others group.
    auto levelOf = [this](const std::string& code) {
        return level3_.count(code) ? "3" : level2_.count(code) ? "2" : "1";
    };
    NodeList dirs3, sps3, dirs2, others1, sps1;
    for (const NodePtr& node : childDirs_[parentId]) {
        node->relSLevel = level + 1;
        node->isSExpanded = false;
        node->searchLevel = levelOf(node->nodeId);
        (node->searchLevel == "3" ? dirs3 : node->searchLevel == "2" ? dirs2 : others1).push_back(node);
    }
    for (const NodePtr& node : childProcesses_[parentId]) {
        node->relSLevel = level + 1;
        node->isSExpanded = false;
        node->searchLevel = levelOf(node->nodeId);
        (node->searchLevel == "3" ? sps3 : sps1).push_back(node);
    }
    sortByUsercount(dirs2);
    // If C holds C1 and C2 and the matching process lies below C1, expanding C gives C1 with level
    // 3 and then the group C___1, under whose code C2 is stored.
    NodeList out = dirs3;
    out.insert(out.end(), sps3.begin(), sps3.end());
    out.insert(out.end(), dirs2.begin(), dirs2.end());
    const std::string groupId = parentId + "___1";
    if (!others1.empty() || !sps1.empty()) {
        auto group = std::make_shared<ShortProNode>();
        group->nodeId = groupId;
        group->nodeName = kExpandOthers;
        group->parentNodeId = parentId;
        group->type = ShortProNode::Type::kGroup;
        group->relSLevel = level + 1;
        out.push_back(group);
    }
    // Stored even when empty, which clears what an earlier search left under this code. toggle
    // later reaches these lists through the group's nodeId.
    childDirs_[groupId] = std::move(others1);
    childProcesses_[groupId] = std::move(sps1);
    return out;
}

NodeList ShortProCatalogue::virtualChildList(const std::string& groupId, int level) {
    NodeList out = childDirs_[groupId];
    sortByUsercount(out);
    const NodeList& sps = childProcesses_[groupId];
    out.insert(out.end(), sps.begin(), sps.end());
    // Replaces the depth searchChildList gave these nodes. In a group at depth 1 they also had 1
    // and must become 2, or collapsing the group would take them for its peers and remove nothing.
    for (const NodePtr& node : out)
        node->relSLevel = level + 1;
    return out;
}

NodeList ShortProCatalogue::search(const std::string& needle) {
    // The sets outlive this call for the sake of searchChildList, so rows kept from an earlier
    // search would expand by the new levels.
    level3_.clear();
    level2_.clear();
    std::vector<std::string> roots;
    auto addRoot = [&roots](const std::string& code) {
        if (std::find(roots.begin(), roots.end(), code) == roots.end())
            roots.push_back(code);
    };
    // Walks up from `code` through its categories, each once (a cycle of
    // parents ends), marking each; a false mark stops the walk there. The
    // top-level category it reaches is a root of the result.
    auto climb = [this, &addRoot](std::string code,
                                  const std::function<bool(const std::string&)>& mark) {
        std::set<std::string> seen;
        while (seen.insert(code).second && mark(code)) {
            const NodePtr up = category(code);
            if (!up)
                break;
            if (isTopLevel(*up)) {
                addRoot(code);
                break;
            }
            code = up->parentNodeId;
        }
    };
    NodeList matchesFound;
    for (const NodePtr& node : all_) {
        if (!needle.empty() && matches(*node, needle))
            matchesFound.push_back(node);
    }
    // First pass: a matching process and the categories above it become level 3. A match on C11a,
    // below C11, C1 and C, puts all four codes in level3_ and makes C a root.
    for (const NodePtr& node : matchesFound) {
        if (node->type != ShortProNode::Type::kProcess)
            continue;
        level3_.insert(node->nodeId);
        if (node->parentNodeId == "-1") {
            addRoot(node->nodeId);
            continue;
        }
        climb(node->parentNodeId, [this](const std::string& code) {
            level3_.insert(code);
            level2_.erase(code);
            return true;
        });
    }
    // Second pass, which needs level3_ complete. If the category C1 and its process C1a both
    // match, C1 is already level 3 and is skipped, so C is not marked as level 2 as well.
    for (const NodePtr& node : matchesFound) {
        if (node->type != ShortProNode::Type::kCategory || level3_.count(node->nodeId))
            continue;
        level2_.insert(node->nodeId);
        if (node->parentNodeId == "-1") {
            addRoot(node->nodeId);
            continue;
        }
        climb(node->parentNodeId, [this](const std::string& code) {
            // The first pass has already walked up from a category it climbed through, so going on
            // would put the codes above it in both sets.
            if (level3_.count(code))
                return false;
            level2_.insert(code);
            return true;
        });
    }
    NodeList out;
    NodeList seconds;
    for (const std::string& code : roots) {
        const NodePtr root = node(code);
        if (!root)
            continue;
        // The result holds the roots alone, so a root left open by an earlier search has to be
        // closed.
        root->isSExpanded = false;
        if (level3_.count(code)) {
            root->searchLevel = "3";
            out.push_back(root);
        } else {
            root->searchLevel = "2";
            seconds.push_back(root);
        }
    }
    // Level-3 roots keep the order in which they were found; just the level-2 ones, gathered
    // apart, are sorted and put after them.
    sortByUsercount(seconds);
    out.insert(out.end(), seconds.begin(), seconds.end());
    return out;
}

// A category's code gives false unless a process shares it. The flag is stored as given, without a
// check of its value.
bool ShortProCatalogue::setFavourite(const std::string& code, const std::string& flag) {
    const NodePtr found = process(code);
    if (!found)
        return false;
    found->isFav = flag;
    return true;
}

std::optional<ShortProCatalogue::RowChange> ShortProCatalogue::toggle(NodeList& rows, int row,
                                                                      bool search) {
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return std::nullopt;
    // Copied rather than referenced, since the insert and erase below may move the elements of
    // rows. The flag reference stays valid because it points into the node.
    const NodePtr node = rows[row];
    if (node->type == ShortProNode::Type::kProcess)
        return std::nullopt;
    // The two tables keep separate open flags and depths in the same node, so opening a row in one
    // leaves the other unchanged.
    bool& flag = search ? node->isSExpanded : node->isExpanded;
    auto levelOf = [search](const ShortProNode& n) { return search ? n.relSLevel : n.relLevel; };
    const int level = levelOf(*node).value_or(0);
    RowChange change;
    change.first = row + 1;
    if (!flag) {
        NodeList children;
        if (node->type == ShortProNode::Type::kGroup)
            children = search ? virtualChildList(node->nodeId, level) : childList(node->nodeId, level);
        else
            children = search ? searchChildList(node->nodeId, level) : childList(node->nodeId, level);
        rows.insert(rows.begin() + row + 1, children.begin(), children.end());
        flag = true;
        if (node->type == ShortProNode::Type::kGroup)
            node->nodeName = kCollapseOthers;
        change.expanded = true;
        change.count = static_cast<int>(children.size());
        return change;
    }
    // Descendants are the rows that follow with a greater depth. For B, C, C1, C11, C1a, C2, A
    // with depths 0, 0, 1, 2, 2, 1, 0, collapsing C at row 1 stops at A, so end is 6 and 4 rows
    // go.
    int end = row + 1;
    while (end < static_cast<int>(rows.size())) {
        const auto below = levelOf(*rows[end]);
        if (below && *below <= level)
            break;
        // Sub-categories are closed because their nodes outlive the removed rows. Groups need no
        // reset, as searchChildList makes a new one at the next expansion.
        if (rows[end]->type == ShortProNode::Type::kCategory)
            (search ? rows[end]->isSExpanded : rows[end]->isExpanded) = false;
        ++end;
    }
    flag = false;
    if (node->type == ShortProNode::Type::kGroup)
        node->nodeName = kExpandOthers;
    change.count = end - (row + 1);
    rows.erase(rows.begin() + row + 1, rows.begin() + end);
    return change;
}

}  // namespace processes
