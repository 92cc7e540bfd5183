// Recent contacts: at most 36 rows over all enterprises, one per mobile.
#include "store/contacts/DBAction.h"

#include "app/DebugTrace.h"

using contacts::kSqlDone;
using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::Statement;
using foundation::Json;

namespace {
constexpr std::int64_t kMaxRecentRows = 36;
}

void DBAction::insertRecentContactTableEnterCode(const std::optional<std::string>& enterCode,
                                                 const std::optional<std::string>& empid,
                                                 const std::optional<std::string>& name,
                                                 const std::optional<std::string>& mobile,
                                                 const std::optional<std::string>& email,
                                                 const std::optional<std::string>& imageUrl) {
    if (!enterCode || !empid || !name || !mobile || !email || !imageUrl) {
        debugTrace("insertRecentContactTableEnterCode 插入数据时有空字段");
        return;
    }
    auto guard = lock();
    {
        Statement insert;
        if (int rc = prepare("insert into Recent_Contact_Table(enter_code, empid, "
                             "name,mobile,email,imageUrl) values(?,?,?,?,?,?);",
                             insert);
            rc == kSqlOk) {
            int index = 1;
            for (const auto* value : {&enterCode, &empid, &name, &mobile, &email, &imageUrl})
                insert.bindText(index++, *value);
            if (int step = insert.step(); step != kSqlDone) {
                debugTrace("insertRecentContactTableEnterCode bind error code: %d", step);
                return;
            }
        } else {
            debugTrace("insertRecentContactTableEnterCode prepare error code: %d", rc);
        }
    }
    deleteRepeatLogFromRecentContactTable(enterCode);
    balanceRecentContactTableEnterCode(*enterCode, kMaxRecentRows);
}

int DBAction::deleteRepeatLogFromRecentContactTable(const std::optional<std::string>& enterCode) {
    return runKeyed(
        "delete from Recent_Contact_Table where mobile in (select mobile from "
        "Recent_Contact_Table where enter_code = ? group by mobile having count(mobile)>1) and id "
        "not in (select max(id) from Recent_Contact_Table group by mobile having "
        "count(mobile)>1)",
        {enterCode});
}

std::int64_t DBAction::countRecentContactTable() {
    auto guard = lock();
    Statement select;
    if (prepare("select count(*) from Recent_Contact_Table;", select) != kSqlOk)
        return 0;
    if (select.step() != kSqlRow || select.isNull(0))
        return 0;
    return select.int64(0);
}

std::int64_t DBAction::getIdFromRecentContactTableForMaxLogIndex(std::int64_t index) {
    if (index <= 0)
        return 0;
    auto guard = lock();
    Statement select;
    if (prepare("select id from Recent_Contact_Table order by id limit 1 offset ?", select) !=
        kSqlOk)
        return 0;
    select.bindInt64(1, index - 1);
    return select.step() == kSqlRow ? select.int64(0) : 0;
}

void DBAction::balanceRecentContactTableEnterCode(const std::string&, std::int64_t maxLog) {
    auto guard = lock();
    const std::int64_t count = countRecentContactTable();
    if (count <= maxLog)
        return;
    const std::int64_t cutoff = getIdFromRecentContactTableForMaxLogIndex(count - maxLog);
    Statement remove;
    if (prepare("delete from Recent_Contact_Table where id <= ?;", remove) != kSqlOk)
        return;
    remove.bindInt64(1, cutoff);
    remove.step();
}

std::optional<std::vector<Json>> DBAction::searchAllInfoRecentContactTableEnterCode() {
    auto guard = lock();
    Statement select;
    if (prepare("select enter_code,empid,name,mobile,email,imageUrl from Recent_Contact_Table "
                "order by id DESC;",
                select) != kSqlOk) {
        debugTrace("select * from Recent_Contact_Table order by id DESC error error!!!");
        return std::nullopt;
    }
    std::vector<Json> list;
    while (select.step() == kSqlRow) {
        list.push_back(Json{{"enter_code", select.string(0)},
                            {"empid", select.string(1)},
                            {"name", select.string(2)},
                            {"_phone", select.string(3)},
                            {"email", select.string(4)},
                            {"image", select.string(5)},
                            {"isSelected", "NO"},
                            {"isShake", "YES"}});
    }
    return list;
}

int DBAction::updateImageToRecentContactTableForMobile(
    const std::optional<std::string>& mobile, const std::optional<std::string>& imageName) {
    return runKeyed("update Recent_Contact_Table set imageUrl = ? where mobile = ?;",
                    {imageName, mobile});
}

bool DBAction::deleteRecentContactPhone(const std::optional<std::string>& mobile) {
    return runKeyed("delete from Recent_Contact_Table where mobile = ?", {mobile}) == 0;
}

int DBAction::delAllRecentContactEnterCode(const std::optional<std::string>& enterCode) {
    if (!enterCode) {
        debugTrace("delAllRecentContactEnterCode: _enter_code is null.....");
        return 1;
    }
    return runKeyed("delete from Recent_Contact_Table where enter_code = ?", {enterCode});
}

int DBAction::delRecentContactForDic(const contacts::Record& row) {
    if (!row.has("type") || !row.has("enter_code") || !row.has("empid")) {
        debugTrace("delRecentContactForDic: enter_code or empid or type is null....");
        return 1;
    }
    return runKeyed("delete from Recent_Contact_Table where enter_code = ? and empid = ?;",
                    {row.get("enter_code"), row.get("empid")});
}
