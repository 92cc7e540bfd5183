#include "store/contacts/SharedContactsStore.h"

#include "store/contacts/DBAction.h"

namespace contacts {

void SharedContactsStore::resetDb() {
    if (auto store = DBAction::existingInstance())
        store->resetDb();
}

void SharedContactsStore::loadOrgTree() {
    if (auto store = DBAction::instance())
        store->loadOrgTree();
}

void SharedContactsStore::deleteRepeatLogFroContactInfoTable() {
    if (auto store = DBAction::instance())
        store->deleteRepeatLogFroContactInfoTable();
}

void SharedContactsStore::deleteRepeatLogFromVeskoUserManageFlag(const std::string& flag) {
    if (auto store = DBAction::instance())
        store->deleteRepeatLogFromVeskoUserManageFlag(flag);
}

std::optional<std::vector<std::string>> SharedContactsStore::searchVeskoUserManageFlag(
    const std::string& flag, const std::string& status) {
    auto store = DBAction::instance();
    return store ? store->searchVeskoUserManageFlag(flag, status) : std::nullopt;
}

int SharedContactsStore::insertVeskoUserManageForArray(const std::vector<foundation::Json>& rows,
                                                       const std::string& flag) {
    auto store = DBAction::instance();
    if (!store)
        return 1;
    Records records;
    records.reserve(rows.size());
    for (const foundation::Json& row : rows) {
        if (auto record = Record::fromJson(row))
            records.push_back(std::move(*record));
    }
    return store->insertVeskoUserManageForArray(records, flag);
}

int SharedContactsStore::updateRegistSatusForArray(const std::vector<std::string>& numbers,
                                                   const std::string& flag) {
    auto store = DBAction::instance();
    return store ? store->updateRegistSatusForArray(numbers, flag) : 1;
}

std::vector<std::string> SharedContactsStore::getAllUserByFlagIs0AndStatusIs1() {
    auto store = DBAction::instance();
    return store ? store->getAllUserByFlagIs0AndStatusIs1() : std::vector<std::string>{};
}

std::vector<foundation::Json> SharedContactsStore::enterInfoFromContactInfoTableMobile(
    const std::string& mobile) {
    auto store = DBAction::instance();
    if (!store)
        return {};
    return store->enterInfoFromContactInfoTableMobile(mobile).value_or(
        std::vector<foundation::Json>{});
}

std::optional<std::string> SharedContactsStore::versionForDb() {
    auto store = DBAction::instance();
    return store ? store->versionForDb() : std::nullopt;
}

void SharedContactsStore::initialUserDBArray() {
    if (auto store = DBAction::instance())
        store->initialUserDBArray();
}

std::optional<std::string> SharedContactsStore::veskoUserForMobile(const std::string& number) {
    auto store = DBAction::instance();
    return store ? store->veskoUserForMobile(number) : std::nullopt;
}

bool SharedContactsStore::isVeskoUserForMobile(const std::string& number) {
    auto store = DBAction::instance();
    return store && store->isVeskoUserForMobile(number);
}

std::optional<std::string> SharedContactsStore::getTDNameByMobile(const std::string& number) {
    auto store = DBAction::instance();
    return store ? store->getTDNameByMobile(number) : std::nullopt;
}

std::string SharedContactsStore::getTDMsgCellNameByMobile(const std::string& number) {
    auto store = DBAction::instance();
    return store ? store->getTDMsgCellNameByMobile(number) : number;
}

std::string SharedContactsStore::getTDDeptNameByOrgCode(const std::string& orgCode,
                                                        const std::string& deptId) {
    auto store = DBAction::instance();
    return store ? store->getTDDeptNameByOrgCode(orgCode, deptId) : "";
}

}  // namespace contacts
