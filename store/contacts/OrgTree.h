#pragma once
// The organisation tree held in memory: per enterprise its top-level
// departments and an index of every department by code, and the subject
// groups of the expert directory. Built in one pass over the directory
// tables; every browse afterwards is a look-up by code.
//
// Nodes are owned by their enterprise's index; the child maps only point at
// them, so a directory whose parent codes loop (which a tree should never
// have, but a server can send) leaks nothing, and every walk below keeps a
// visited set so such a loop cannot make it run forever.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Json.h"

namespace contacts {

struct DeptNode {
    using Children = std::map<std::string, DeptNode*>;

    std::optional<std::string> dptCode;
    std::optional<std::string> dptName;
    std::optional<std::string> dptPcode;
    std::optional<std::string> dptGroupPath;
    std::optional<std::string> dptSeq;
    // The department's own head count; set by whoever knows it.
    std::optional<std::string> dptCount;
    // Written by the counting operations.
    std::optional<std::string> dptCntAll;
    // Present once the department has (had) a child.
    std::optional<Children> dptTree;

    // The node's own keys (dptCode, dptName, dptPcode, dptGroupPath, dptSeq,
    // dptCount, dptCntAll), without its children.
    foundation::Json toJson() const;
};

struct OrgEnterprise {
    std::optional<std::string> orgName;
    std::string orgCode;
    DeptNode::Children dptTree;  // top-level departments
    std::unordered_map<std::string, std::unique_ptr<DeptNode>> dptIndex;
    // Index codes in the order their nodes were made, for walks with a
    // repeatable order.
    std::vector<std::string> indexOrder;

    DeptNode* node(const std::string& code) const;
    DeptNode& nodeOrPlaceholder(const std::string& code);
};

struct SubjectGroup {
    std::optional<std::string> dptCode;
    std::optional<std::string> dptSubType;
    std::optional<std::string> dptName;
    std::optional<std::string> dptSeq;
    std::optional<std::string> deptdesc;
    std::optional<std::string> OrgLevelKey;

    foundation::Json toJson() const;
};

// The whole-number value of a sequence text: leading blanks, a sign and the
// digits that follow; anything that is no number counts as 0.
std::int64_t sequenceValue(const std::optional<std::string>& text);

class OrgTree {
  public:
    // --- Building ---
    // A later row of the same code replaces the entry.
    void addEnterprise(const std::string& code, std::optional<std::string> name);
    // A department row; `province` is the code whose children are top-level.
    void addDepartment(const std::string& enterCode, const std::string& deptid,
                       const std::optional<std::string>& parentid,
                       std::optional<std::string> deptname, std::optional<std::string> deptseq,
                       std::optional<std::string> groupPath, const std::string& province);
    void addSubjectGroup(SubjectGroup group);

    // --- Reading ---
    const std::map<std::string, OrgEnterprise>& treeDict() const { return enterprises_; }
    std::map<std::string, OrgEnterprise>& treeDict() { return enterprises_; }
    const OrgEnterprise* enterprise(const std::string& code) const;
    DeptNode* node(const std::string& orgCode, const std::string& deptCode) const;
    std::map<std::string, SubjectGroup>& virtualDict() { return virtualDict_; }
    const std::map<std::string, SubjectGroup>& virtualDict() const { return virtualDict_; }

    // The department and everything below it, each before its descendants.
    std::vector<std::string> findDeptByCode(const std::string& orgCode,
                                            const std::string& deptCode) const;
    // Per enterprise, the subtrees of the departments whose name contains
    // the text, ignoring case and diacritics.
    std::map<std::string, std::vector<std::string>> findDeptByName(std::string_view text) const;
    // "" when the tree lacks the enterprise, the department or its name.
    std::string getTDDeptNameByOrgCode(const std::string& orgCode, const std::string& deptId) const;
    // {deptname, deptid, dptSeq} of the top-level departments, sorted.
    std::vector<foundation::Json> getHighestDeptListInfoByOrgCode(const std::string& orgCode) const;
    // {dptCode, dptName, dptPcode, dptSeq} of the direct children, sorted.
    std::vector<foundation::Json> getDeptListInfoByOrgCode(const std::string& orgCode,
                                                           const std::string& deptId) const;
    // Every department whose group path lies below ",<province>,<deptId>,".
    std::vector<foundation::Json> getAllDeptListByOrgCode(const std::string& orgCode,
                                                          const std::string& deptId,
                                                          const std::string& province) const;
    // {deptid, deptname, enter_code, parentid[, dept_type_1 "1" when !type]}
    // for the listed codes the index holds, in list order.
    std::vector<foundation::Json> getDeptListInfoByOrgCode(const std::string& orgCode,
                                                           const std::vector<std::string>& ids,
                                                           bool type) const;
    std::vector<std::string> getProfessionalListInfoByDeptID(
        const std::string& orgCode, const std::string& deptCode,
        const std::vector<std::string>& ids) const;
    // Every subject group; marks each stored node with OrgLevelKey "0" and an
    // empty deptdesc first.
    std::vector<foundation::Json> getVirtualList();
    // {virtualArr: sorted entries, virtualDic: code -> entry} for the codes held.
    foundation::Json getVirtualListInfoByEnCode(const std::set<std::string>& codes) const;

    std::size_t departmentCount() const;

  private:
    std::map<std::string, OrgEnterprise> enterprises_;
    std::map<std::string, SubjectGroup> virtualDict_;
};

// Head count of the node and everything below it; stores it as dptCntAll of
// every node that has children. Each node counts once, loops included.
std::int64_t countAllEmps(DeptNode& node);
// As countAllEmps, and a node that counts 0 leaves the child map that holds
// it (`superEmpsInfo` for the node itself).
std::int64_t countAllEmpsExt(DeptNode& node, DeptNode::Children& superEmpsInfo);

}  // namespace contacts
