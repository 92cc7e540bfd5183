// Category Expert: the mobile index and the look-ups built on it.
#include "store/contacts/DBActionExpert.h"

#include "platform/foundation/JsonText.h"
#include "store/contacts/DBAction.h"

using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::PersonEntry;
using contacts::Statement;
using foundation::Json;
using foundation::jsonMemberText;

void DBActionExpert::addTDLevelToDept() {
    DBAction& store = self();
    const std::string enterCode = store.services().defaultEnterCode();
    std::array<std::shared_ptr<contacts::MobileSuffixDicData::Bucket>, 10> buckets;
    for (auto& bucket : buckets)
        bucket = std::make_shared<contacts::MobileSuffixDicData::Bucket>();
    {
        auto guard = store.lock();
        Statement select;
        // Most people belong to the default enterprise: one pass over the
        // table in page order beats a walk of the index, which visits the
        // (encrypted) pages in empid order, each many times.
        if (store.prepare("select mobile, name ,empid, is_expert from Contact_Info_Table not "
                          "indexed where enter_code = ?;",
                          select) != kSqlOk)
            return;
        select.bindText(1, std::string_view(enterCode));
        while (select.step() == kSqlRow) {
            const std::string_view mobile = select.view(0);
            if (select.isNull(0) || mobile.empty())
                continue;
            const char last = mobile.back();
            if (last < '0' || last > '9')
                continue;
            PersonEntry entry;
            entry.mobile = std::string(mobile);
            if (!select.isNull(1)) {
                entry.name = select.string(1);
                if (!select.isNull(2)) {
                    entry.empid = select.string(2);
                    entry.isExpert = select.text(3);
                }
            }
            auto& bucket = *buckets[static_cast<std::size_t>(last - '0')];
            bucket.insert_or_assign(entry.mobile, std::move(entry));
        }
    }
    contacts::MobileSuffixDicData::Buckets ready;
    for (std::size_t i = 0; i < buckets.size(); ++i)
        ready[i] = std::move(buckets[i]);
    contactUserInfo_.setBuckets(std::move(ready));
}

std::optional<std::string> DBActionExpert::departmentOf(const std::string& enterCode,
                                                        const std::string& empid) {
    DBAction& store = self();
    auto guard = store.lock();
    Statement select;
    if (store.prepare("select deptid from Person_Organization_Table where enter_code = ? and "
                      "empid = ?;",
                      select) != kSqlOk)
        return std::nullopt;
    select.bindText(1, std::string_view(enterCode));
    select.bindText(2, std::string_view(empid));
    if (select.step() != kSqlRow)
        return std::nullopt;
    return select.text(0);
}

std::vector<Json> DBActionExpert::getTDUserInfoByMobiles(const std::vector<std::string>& mobiles) {
    DBAction& store = self();
    const std::string enterCode = store.services().defaultEnterCode();
    std::vector<Json> people;
    for (const auto& mobile : mobiles) {
        auto entry = contactUserInfo_.getUserInfoByMobile(mobile);
        if (!entry)
            continue;
        Json person = entry->toJson();
        std::string deptName;
        if (entry->empid) {
            if (auto dept = departmentOf(enterCode, *entry->empid))
                deptName = store.getTDDeptNameByOrgCode(enterCode, *dept);
        }
        person["deptname"] = deptName;
        people.push_back(std::move(person));
    }
    return people;
}

std::optional<std::string> DBActionExpert::getTDNameByMobile(const std::string& mobile) {
    if (mobile.empty())
        return std::string();
    std::optional<std::string> name;
    contactUserInfo_.readUserInfoByMobile(mobile,
                                          [&](const PersonEntry& entry) { name = entry.name; });
    return name;
}

std::string DBActionExpert::getIMInfoMsgNameByInfo(const PersonEntry& entry) {
    DBAction& store = self();
    const std::string enterCode = store.services().defaultEnterCode();
    std::optional<std::string> dept;
    if (entry.empid)
        dept = departmentOf(enterCode, *entry.empid);
    if (!dept || dept->empty() || *dept == "0")
        return entry.mobile;
    return store.getTDDeptNameByOrgCode(enterCode, *dept) + "_" + entry.name.value_or("");
}

std::string DBActionExpert::getTDMsgCellNameByMobile(const std::string& mobile) {
    {
        std::lock_guard lock(labelMutex_);
        if (auto it = msgDeptNameInfo_.find(mobile); it != msgDeptNameInfo_.end())
            return it->second;
    }
    auto entry = contactUserInfo_.getUserInfoByMobile(mobile);
    if (!entry)
        return mobile;
    std::string label = getIMInfoMsgNameByInfo(*entry);
    std::lock_guard lock(labelMutex_);
    msgDeptNameInfo_.insert_or_assign(mobile, label);
    return label;
}

void DBActionExpert::clearMsgDeptNameInfo() {
    std::lock_guard lock(labelMutex_);
    msgDeptNameInfo_.clear();
}

int DBActionExpert::countAllEnterNum() {
    DBAction& store = self();
    auto guard = store.lock();
    Statement select;
    if (store.prepare("select count(enter_code) from Enter_Info_Table;", select) != kSqlOk)
        return 0;
    return select.step() == kSqlRow ? static_cast<int>(select.int64(0)) : 0;
}

Json DBActionExpert::getExpertListInfoByDeptID(const std::string& enterCode,
                                               const Json& expertIdsInfo) {
    DBAction& store = self();
    const std::string ownMobile = store.services().userMobile();
    Json experts = Json::array();
    std::set<std::string> virtualIds;
    if (expertIdsInfo.is_array()) {
        auto guard = store.lock();
        for (const auto& record : expertIdsInfo) {
            if (!record.is_object())
                continue;
            const auto phone = jsonMemberText(record, "PHONE_NO");
            if (!phone || *phone == ownMobile)
                continue;
            auto entry = contactUserInfo_.getUserInfoByMobile(*phone);
            if (!entry || entry->isExpert != "Y" || !entry->empid)
                continue;
            Json expert = entry->toJson();
            Statement departments;
            if (store.prepare("select deptid from Person_Organization_Table where enter_code = ? "
                              "and empid = ?;",
                              departments) == kSqlOk) {
                departments.bindText(1, std::string_view(enterCode));
                departments.bindText(2, std::string_view(*entry->empid));
                while (departments.step() == kSqlRow) {
                    if (auto dept = departments.text(0))
                        expert["parentid"] = *dept;
                }
            }
            std::string groups;
            Statement subjects;
            if (store.prepare("select vgrouid from Person_Virtual_Table where enter_code = ? and "
                              "empid = ? and sub_type = ?;",
                              subjects) == kSqlOk) {
                subjects.bindText(1, std::string_view(enterCode));
                subjects.bindText(2, std::string_view(*entry->empid));
                subjects.bindText(3, std::string_view("1001"));
                while (subjects.step() == kSqlRow) {
                    if (auto code = subjects.text(0)) {
                        virtualIds.insert(*code);
                        groups += *code + ",";
                    }
                }
            }
            expert["vgrouid"] = groups;
            for (const char* key : {"IS_DEPT_INTERFACE", "ICR"}) {
                if (record.contains(key) && !record[key].is_null())
                    expert[key] = record[key];
            }
            experts.push_back(std::move(expert));
        }
    }
    return Json{{"expertsInfoArr", experts}, {"virtualIdSet", virtualIds}};
}
