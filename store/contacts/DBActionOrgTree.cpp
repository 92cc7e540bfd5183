// The organisation tree: built from the directory tables, read from memory.
#include <unordered_map>

#include "store/contacts/DBAction.h"

using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::Statement;
using foundation::Json;

namespace {

// Column positions of a "select *", found by name so that both table
// layouts read the same way; -1 for a column the table lacks.
struct Columns {
    explicit Columns(const Statement& statement) {
        for (int i = 0; i < statement.columnCount(); ++i)
            byName.emplace(statement.columnName(i), i);
    }
    int operator[](const std::string& name) const {
        auto it = byName.find(name);
        return it == byName.end() ? -1 : it->second;
    }
    std::unordered_map<std::string, int> byName;
};

std::optional<std::string> columnText(const Statement& statement, int column) {
    return column < 0 ? std::nullopt : statement.text(column);
}

}  // namespace

void DBAction::loadOrgTree() {
    auto tree = std::make_unique<contacts::OrgTree>();
    const std::string province = services_->userProvince();
    {
        auto guard = lock();
        Statement enterprises;
        if (prepare("select * from Enter_Info_Table", enterprises) == kSqlOk) {
            const Columns columns(enterprises);
            const int code = columns["enter_code"], name = columns["enter_name"];
            while (enterprises.step() == kSqlRow) {
                if (auto enterCode = columnText(enterprises, code))
                    tree->addEnterprise(*enterCode, columnText(enterprises, name));
            }
        }
        enterprises.finalize();
        Statement departments;
        if (prepare("select * from Organization_Structure_Table", departments) == kSqlOk) {
            const Columns columns(departments);
            const int code = columns["enter_code"], deptid = columns["deptid"],
                      parent = columns["parentid"], name = columns["deptname"],
                      seq = columns["deptseq"], path = columns["group_path"];
            while (departments.step() == kSqlRow) {
                auto enterCode = columnText(departments, code);
                auto dept = columnText(departments, deptid);
                if (!enterCode || !dept)
                    continue;
                tree->addDepartment(*enterCode, *dept, columnText(departments, parent),
                                    columnText(departments, name), columnText(departments, seq),
                                    columnText(departments, path), province);
            }
        }
        departments.finalize();
        Statement groups;
        if (prepare("select * from Virtual_Professional_Table where sub_type = ?", groups) ==
            kSqlOk) {
            groups.bindText(1, std::string_view("1001"));
            const Columns columns(groups);
            const int subType = columns["sub_type"], code = columns["vgroudid"],
                      name = columns["name"], seq = columns["vgroudseq"];
            while (groups.step() == kSqlRow) {
                contacts::SubjectGroup group;
                group.dptCode = columnText(groups, code);
                group.dptSubType = columnText(groups, subType);
                group.dptName = columnText(groups, name);
                group.dptSeq = columnText(groups, seq);
                tree->addSubjectGroup(std::move(group));
            }
        }
    }
    {
        std::lock_guard treeLock(treeMutex_);
        tree_ = std::move(tree);
    }
    addTDLevelToDept();
    // Labels name departments of the old tree; they are made afresh.
    clearMsgDeptNameInfo();
}

std::vector<std::string> DBAction::findDeptByCode(const std::string& orgCode,
                                                  const std::string& deptCode) {
    std::lock_guard treeLock(treeMutex_);
    return tree_->findDeptByCode(orgCode, deptCode);
}

std::map<std::string, std::vector<std::string>> DBAction::findDeptByName(const std::string& text) {
    std::lock_guard treeLock(treeMutex_);
    return tree_->findDeptByName(text);
}

std::string DBAction::getTDDeptNameByOrgCode(const std::optional<std::string>& orgCode,
                                             const std::optional<std::string>& deptId) {
    if (!orgCode || !deptId)
        return "";
    std::lock_guard treeLock(treeMutex_);
    return tree_->getTDDeptNameByOrgCode(*orgCode, *deptId);
}

std::vector<Json> DBAction::getHighestDeptListInfoByOrgCode(const std::string& orgCode) {
    std::lock_guard treeLock(treeMutex_);
    return tree_->getHighestDeptListInfoByOrgCode(orgCode);
}

std::vector<Json> DBAction::getDeptListInfoByOrgCode(const std::string& orgCode,
                                                     const std::string& deptId) {
    std::lock_guard treeLock(treeMutex_);
    return tree_->getDeptListInfoByOrgCode(orgCode, deptId);
}

std::vector<Json> DBAction::getAllDeptListByOrgCode(const std::string& orgCode,
                                                    const std::string& deptId) {
    const std::string province = services_->userProvince();
    std::lock_guard treeLock(treeMutex_);
    return tree_->getAllDeptListByOrgCode(orgCode, deptId, province);
}

std::vector<Json> DBAction::getDeptListInfoByOrgCode(const std::string& orgCode, const Strings& ids,
                                                     bool type) {
    std::lock_guard treeLock(treeMutex_);
    return tree_->getDeptListInfoByOrgCode(orgCode, ids, type);
}

DBAction::Strings DBAction::getProfessionalListInfoByDeptID(const std::string& orgCode,
                                                            const std::string& deptCode,
                                                            const Strings& ids) {
    std::lock_guard treeLock(treeMutex_);
    return tree_->getProfessionalListInfoByDeptID(orgCode, deptCode, ids);
}

std::vector<Json> DBAction::getVirtualList() {
    std::lock_guard treeLock(treeMutex_);
    return tree_->getVirtualList();
}

Json DBAction::getVirtualListInfoByEnCode(const std::string&, const std::set<std::string>& codes) {
    std::lock_guard treeLock(treeMutex_);
    return tree_->getVirtualListInfoByEnCode(codes);
}
