#include "store/contacts/OrgTree.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "platform/foundation/Text.h"

namespace contacts {
namespace {

using foundation::Json;

void putIfPresent(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value)
        object[key] = *value;
}

// Stable, so entries of equal sequence keep the order they were listed in.
void sortBySequence(std::vector<Json>& entries, const char* key) {
    std::stable_sort(entries.begin(), entries.end(), [key](const Json& a, const Json& b) {
        auto seq = [key](const Json& entry) -> std::optional<std::string> {
            auto it = entry.find(key);
            if (it == entry.end() || !it->is_string())
                return std::nullopt;
            return it->get<std::string>();
        };
        return sequenceValue(seq(a)) < sequenceValue(seq(b));
    });
}

}  // namespace

Json DeptNode::toJson() const {
    Json node = Json::object();
    putIfPresent(node, "dptCode", dptCode);
    putIfPresent(node, "dptName", dptName);
    putIfPresent(node, "dptPcode", dptPcode);
    putIfPresent(node, "dptGroupPath", dptGroupPath);
    putIfPresent(node, "dptSeq", dptSeq);
    putIfPresent(node, "dptCount", dptCount);
    putIfPresent(node, "dptCntAll", dptCntAll);
    return node;
}

Json SubjectGroup::toJson() const {
    Json node = Json::object();
    putIfPresent(node, "dptCode", dptCode);
    putIfPresent(node, "dptSubType", dptSubType);
    putIfPresent(node, "dptName", dptName);
    putIfPresent(node, "dptSeq", dptSeq);
    putIfPresent(node, "deptdesc", deptdesc);
    putIfPresent(node, "OrgLevelKey", OrgLevelKey);
    return node;
}

DeptNode* OrgEnterprise::node(const std::string& code) const {
    auto it = dptIndex.find(code);
    return it == dptIndex.end() ? nullptr : it->second.get();
}

DeptNode& OrgEnterprise::nodeOrPlaceholder(const std::string& code) {
    auto& slot = dptIndex[code];
    if (!slot) {
        slot = std::make_unique<DeptNode>();
        indexOrder.push_back(code);
    }
    return *slot;
}

std::int64_t sequenceValue(const std::optional<std::string>& text) {
    if (!text)
        return 0;
    std::size_t i = 0;
    const std::string& s = *text;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

void OrgTree::addEnterprise(const std::string& code, std::optional<std::string> name) {
    OrgEnterprise entry;
    entry.orgName = std::move(name);
    entry.orgCode = code;
    enterprises_.insert_or_assign(code, std::move(entry));
}

void OrgTree::addDepartment(const std::string& enterCode, const std::string& deptid,
                            const std::optional<std::string>& parentid,
                            std::optional<std::string> deptname, std::optional<std::string> deptseq,
                            std::optional<std::string> groupPath, const std::string& province) {
    auto found = enterprises_.find(enterCode);
    if (found == enterprises_.end())
        return;
    OrgEnterprise& entry = found->second;
    DeptNode& node = entry.nodeOrPlaceholder(deptid);
    node.dptCode = deptid;
    node.dptName = std::move(deptname);
    node.dptPcode = parentid;
    node.dptGroupPath = std::move(groupPath);
    node.dptSeq = std::move(deptseq);
    if (!parentid)
        return;  // no parent to hang it below: it stays in the index only
    if (*parentid == province) {
        entry.dptTree[deptid] = &node;
        return;
    }
    // A child met before its parent waits in a placeholder that the
    // parent's own row fills in later.
    DeptNode& parent = entry.nodeOrPlaceholder(*parentid);
    if (!parent.dptTree)
        parent.dptTree.emplace();
    (*parent.dptTree)[deptid] = &node;
}

void OrgTree::addSubjectGroup(SubjectGroup group) {
    if (!group.dptCode)
        return;
    const std::string code = *group.dptCode;
    virtualDict_.insert_or_assign(code, std::move(group));
}

const OrgEnterprise* OrgTree::enterprise(const std::string& code) const {
    auto it = enterprises_.find(code);
    return it == enterprises_.end() ? nullptr : &it->second;
}

DeptNode* OrgTree::node(const std::string& orgCode, const std::string& deptCode) const {
    const OrgEnterprise* entry = enterprise(orgCode);
    return entry ? entry->node(deptCode) : nullptr;
}

std::vector<std::string> OrgTree::findDeptByCode(const std::string& orgCode,
                                                 const std::string& deptCode) const {
    const OrgEnterprise* entry = enterprise(orgCode);
    std::vector<std::string> result;
    std::unordered_set<std::string> visited;
    // Pre-order without recursion: a directory may nest deeper than a stack
    // should, and a loop of parent codes must end.
    std::vector<std::string> pending{deptCode};
    while (!pending.empty()) {
        std::string code = std::move(pending.back());
        pending.pop_back();
        if (!visited.insert(code).second)
            continue;
        result.push_back(code);
        const DeptNode* node = entry ? entry->node(code) : nullptr;
        if (!node || !node->dptTree)
            continue;
        for (auto it = node->dptTree->rbegin(); it != node->dptTree->rend(); ++it)
            pending.push_back(it->first);
    }
    return result;
}

std::map<std::string, std::vector<std::string>> OrgTree::findDeptByName(
    std::string_view text) const {
    std::map<std::string, std::vector<std::string>> result;
    for (const auto& [code, entry] : enterprises_) {
        std::unordered_set<std::string> taken;
        for (const std::string& nodeCode : entry.indexOrder) {
            const DeptNode* node = entry.node(nodeCode);
            if (!node || !node->dptName || !node->dptCode)
                continue;
            if (!foundation::contains(*node->dptName, text,
                                      foundation::kCaseAndDiacriticInsensitive))
                continue;
            if (node->dptPcode && taken.count(*node->dptPcode))
                continue;
            taken.insert(*node->dptCode);
            auto subtree = findDeptByCode(entry.orgCode, *node->dptCode);
            auto& list = result[entry.orgCode];
            list.insert(list.end(), subtree.begin(), subtree.end());
        }
    }
    return result;
}

std::string OrgTree::getTDDeptNameByOrgCode(const std::string& orgCode,
                                            const std::string& deptId) const {
    const DeptNode* found = node(orgCode, deptId);
    return found && found->dptName ? *found->dptName : "";
}

std::vector<Json> OrgTree::getHighestDeptListInfoByOrgCode(const std::string& orgCode) const {
    std::vector<Json> list;
    const OrgEnterprise* entry = enterprise(orgCode);
    if (!entry)
        return list;
    for (const auto& [code, node] : entry->dptTree) {
        Json item = Json::object();
        putIfPresent(item, "deptname", node->dptName);
        putIfPresent(item, "deptid", node->dptCode);
        putIfPresent(item, "dptSeq", node->dptSeq);
        list.push_back(std::move(item));
    }
    sortBySequence(list, "dptSeq");
    return list;
}

std::vector<Json> OrgTree::getDeptListInfoByOrgCode(const std::string& orgCode,
                                                    const std::string& deptId) const {
    std::vector<Json> list;
    const DeptNode* parent = node(orgCode, deptId);
    if (!parent || !parent->dptTree)
        return list;
    for (const auto& [code, child] : *parent->dptTree) {
        Json item = Json::object();
        putIfPresent(item, "dptCode", child->dptCode);
        putIfPresent(item, "dptName", child->dptName);
        putIfPresent(item, "dptPcode", child->dptPcode);
        putIfPresent(item, "dptSeq", child->dptSeq);
        list.push_back(std::move(item));
    }
    sortBySequence(list, "dptSeq");
    return list;
}

std::vector<Json> OrgTree::getAllDeptListByOrgCode(const std::string& orgCode,
                                                   const std::string& deptId,
                                                   const std::string& province) const {
    std::vector<Json> list;
    const OrgEnterprise* entry = enterprise(orgCode);
    if (!entry)
        return list;
    const std::string prefix = "," + province + "," + deptId + ",";
    for (const std::string& code : entry->indexOrder) {
        const DeptNode* node = entry->node(code);
        if (!node || !node->dptGroupPath)
            continue;
        const std::string& path = *node->dptGroupPath;
        if (!path.starts_with(prefix) || path == prefix)
            continue;
        Json item = Json::object();
        putIfPresent(item, "dptName", node->dptName);
        putIfPresent(item, "dptGroupPath", node->dptGroupPath);
        putIfPresent(item, "dptCode", node->dptCode);
        putIfPresent(item, "dptPcode", node->dptPcode);
        putIfPresent(item, "dptSeq", node->dptSeq);
        if (node->dptTree) {
            Json children = Json::object();
            for (const auto& [childCode, child] : *node->dptTree)
                children[childCode] = child->toJson();
            item["dptTree"] = std::move(children);
        }
        list.push_back(std::move(item));
    }
    return list;
}

std::vector<Json> OrgTree::getDeptListInfoByOrgCode(const std::string& orgCode,
                                                    const std::vector<std::string>& ids,
                                                    bool type) const {
    std::vector<Json> list;
    const OrgEnterprise* entry = enterprise(orgCode);
    if (!entry)
        return list;
    for (const std::string& id : ids) {
        const DeptNode* node = entry->node(id);
        if (!node)
            continue;
        Json item = Json::object();
        putIfPresent(item, "deptid", node->dptCode);
        putIfPresent(item, "deptname", node->dptName);
        item["enter_code"] = orgCode;
        putIfPresent(item, "parentid", node->dptPcode);
        if (!type)
            item["dept_type_1"] = "1";
        list.push_back(std::move(item));
    }
    return list;
}

std::vector<std::string> OrgTree::getProfessionalListInfoByDeptID(
    const std::string& orgCode, const std::string& deptCode,
    const std::vector<std::string>& ids) const {
    const std::set<std::string> wanted(ids.begin(), ids.end());
    std::vector<std::string> result;
    for (auto& code : findDeptByCode(orgCode, deptCode)) {
        if (wanted.count(code))
            result.push_back(std::move(code));
    }
    return result;
}

std::vector<Json> OrgTree::getVirtualList() {
    std::vector<Json> list;
    for (auto& [code, group] : virtualDict_) {
        group.OrgLevelKey = "0";
        group.deptdesc = "";
        list.push_back(group.toJson());
    }
    return list;
}

Json OrgTree::getVirtualListInfoByEnCode(const std::set<std::string>& codes) const {
    std::vector<Json> entries;
    Json dictionary = Json::object();
    for (const std::string& code : codes) {
        auto it = virtualDict_.find(code);
        if (it == virtualDict_.end())
            continue;
        const SubjectGroup& group = it->second;
        Json item = Json::object();
        putIfPresent(item, "dptName", group.dptName);
        putIfPresent(item, "dptSubType", group.dptSubType);
        putIfPresent(item, "dptSeq", group.dptSeq);
        putIfPresent(item, "dptCode", group.dptCode);
        dictionary[code] = item;
        entries.push_back(std::move(item));
    }
    sortBySequence(entries, "dptSeq");
    return Json{{"virtualArr", entries}, {"virtualDic", dictionary}};
}

std::size_t OrgTree::departmentCount() const {
    std::size_t count = 0;
    for (const auto& [code, entry] : enterprises_)
        count += entry.dptIndex.size();
    return count;
}

namespace {

// Post-order walk without recursion; each node is counted once even when a
// loop or a department listed under two parents leads to it again.
std::int64_t countTree(DeptNode& root, DeptNode::Children* rootHolder, bool prune) {
    struct Frame {
        DeptNode* node;
        DeptNode::Children* holder;
        std::vector<DeptNode*> children;  // a copy: pruning edits the live map
        std::size_t next = 0;
        std::int64_t total = 0;
    };
    auto makeFrame = [](DeptNode* node, DeptNode::Children* holder) {
        Frame frame{node, holder, {}, 0, sequenceValue(node->dptCount)};
        if (node->dptTree) {
            for (const auto& [code, child] : *node->dptTree)
                frame.children.push_back(child);
        }
        return frame;
    };
    std::unordered_set<const DeptNode*> visited{&root};
    std::vector<Frame> stack;
    stack.push_back(makeFrame(&root, rootHolder));
    std::int64_t result = 0;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.children.size()) {
            DeptNode* child = top.children[top.next++];
            if (visited.insert(child).second) {
                DeptNode::Children* holder = top.node->dptTree ? &*top.node->dptTree : nullptr;
                stack.push_back(makeFrame(child, holder));
            }
            continue;
        }
        DeptNode* node = top.node;
        DeptNode::Children* holder = top.holder;
        const std::int64_t total = top.total;
        stack.pop_back();
        if (node->dptTree)
            node->dptCntAll = std::to_string(total);
        if (prune && total == 0 && node->dptCode && holder) {
            for (auto it = holder->begin(); it != holder->end(); ++it) {
                if (it->second->dptCode == node->dptCode) {
                    holder->erase(it);
                    break;
                }
            }
        }
        if (stack.empty())
            result = total;
        else
            stack.back().total += total;
    }
    return result;
}

}  // namespace

std::int64_t countAllEmps(DeptNode& node) {
    return countTree(node, nullptr, false);
}

std::int64_t countAllEmpsExt(DeptNode& node, DeptNode::Children& superEmpsInfo) {
    return countTree(node, &superEmpsInfo, true);
}

}  // namespace contacts
