// Favourite contacts: at most 35 rows, one per phone within an enterprise.
#include "platform/foundation/JsonText.h"
#include "store/contacts/DBAction.h"

using contacts::kSqlDone;
using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::Statement;
using foundation::Json;

namespace {

constexpr std::int64_t kMaxAttentionRows = 35;

using foundation::jsonMemberText;

}  // namespace

int DBAction::delAllAttentionTableEnterCode(const std::optional<std::string>& enterCode) {
    return runKeyed("delete from Attention_Table where enter_code = ?;", {enterCode});
}

int DBAction::insertAttentionTableEnter_code(
    const std::optional<std::string>& enterCode, const std::optional<std::string>& empid,
    const std::optional<std::string>& name, const std::optional<std::string>& imageUrl,
    const std::optional<std::string>& phone, const std::optional<std::string>& email,
    const std::optional<std::string>& flag, const std::optional<std::string>& seq) {
    for (const auto* value : {&enterCode, &empid, &name, &imageUrl, &phone, &email, &flag, &seq}) {
        if (!*value)
            return 1;
    }
    auto guard = lock();
    {
        Statement insert;
        if (prepare("insert into Attention_Table(enter_code, empid, name, imageUrl,phone,email,"
                    "flag, seq) values(?, ?, ?, ?,?, ?,?,?);",
                    insert) == kSqlOk) {
            int index = 1;
            for (const auto* value :
                 {&enterCode, &empid, &name, &imageUrl, &phone, &email, &flag, &seq})
                insert.bindText(index++, *value);
            if (insert.step() != kSqlDone)
                return 1;
        }
    }
    const int result = deleteRepeatLogFromAttentionTable(enterCode);
    balanceAttentionTableEnterCode(enterCode.value_or(""), kMaxAttentionRows);
    return result;
}

int DBAction::deleteRepeatLogFromAttentionTable(const std::optional<std::string>& enterCode) {
    return runKeyed(
        "delete from Attention_Table where phone in (select phone from Attention_Table where "
        "enter_code = ? group by phone having count(phone)>1) and id not in (select max(id) from "
        "Attention_Table group by phone having count(phone)>1)",
        {enterCode});
}

int DBAction::countAttentionTable() {
    auto guard = lock();
    Statement select;
    if (prepare("select count(*) from Attention_Table;", select) != kSqlOk)
        return 0;
    return select.step() == kSqlRow ? static_cast<int>(select.int64(0)) : 0;
}

std::int64_t DBAction::getIdFromAttentionTableForMaxLogIndex(std::int64_t index) {
    if (index <= 0)
        return 0;
    auto guard = lock();
    Statement select;
    if (prepare("select id from Attention_Table order by id limit 1 offset ?", select) != kSqlOk)
        return 0;
    select.bindInt64(1, index - 1);
    return select.step() == kSqlRow ? select.int64(0) : 0;
}

void DBAction::balanceAttentionTableEnterCode(const std::string&, std::int64_t maxLog) {
    auto guard = lock();
    const std::int64_t count = countAttentionTable();
    if (maxLog >= count)
        return;
    const std::int64_t cutoff = getIdFromAttentionTableForMaxLogIndex(count - maxLog);
    Statement remove;
    if (prepare("delete from Attention_Table where id <= ?;", remove) != kSqlOk)
        return;
    remove.bindInt64(1, cutoff);
    remove.step();
}

std::optional<DBAction::Strings> DBAction::phoneFromAttentionTable() {
    return texts("select phone from Attention_Table;", {});
}

bool DBAction::deleteLogAttentionTablePhone(const std::optional<std::string>& phone) {
    return runKeyed("delete from Attention_Table where phone = ?;", {phone}) == 0;
}

int DBAction::delAttentionTableForDic(const contacts::Record& row) {
    if (!row.has("type") || !row.has("enter_code") || !row.has("empid"))
        return 1;
    return runKeyed("delete from Attention_Table where enter_code = ? and empid = ?;",
                    {row.get("enter_code"), row.get("empid")});
}

int DBAction::updateImageToAttentionTableForMobile(const std::optional<std::string>& phone,
                                                   const std::optional<std::string>& imageUrl) {
    return runKeyed("update Attention_Table set imageUrl = ? where phone = ?;", {imageUrl, phone});
}

bool DBAction::isContaintsInAttentionPhone(const std::optional<std::string>& phone) {
    if (!phone)
        return false;
    auto guard = lock();
    Statement select;
    if (prepare("select * from Attention_Table where phone = ?", select) != kSqlOk)
        return false;
    select.bindText(1, std::string_view(*phone));
    return select.step() == kSqlRow;
}

void DBAction::dealwithJsonContactInterestListResultArray(const std::vector<Json>& entries) {
    auto guard = lock();
    const Strings known = phoneFromAttentionTable().value_or(Strings{});
    for (const auto& entry : entries) {
        const auto code = jsonMemberText(entry, "enter_code");
        const auto empid = jsonMemberText(entry, "empid");
        if (!code || !empid)
            continue;
        const auto phone = phoneFromContactInfoTableEnterCode(code, empid);
        if (!phone || std::find(known.begin(), known.end(), *phone) != known.end())
            continue;
        // A value the directory cannot give (picture, e-mail) is stored empty.
        insertAttentionTableEnter_code(
            code, empid, nameFromContactInfoTableEnterCode(code, empid).value_or(""),
            imageUrlFromContactInfoTableEnterCode(code, empid).value_or(""), phone,
            emailFromContactInfoTableEnterCode(code, empid).value_or(""),
            jsonMemberText(entry, "flag").value_or(""), "");
    }
}

void DBAction::dealwithJsonContactInterestAddResultArray(const std::vector<Json>& entries) {
    auto guard = lock();
    for (const auto& entry : entries) {
        const auto code = jsonMemberText(entry, "enter_code");
        const auto empid = jsonMemberText(entry, "empid");
        insertAttentionTableEnter_code(
            code, empid, nameFromContactInfoTableEnterCode(code, empid).value_or(""),
            imageUrlFromContactInfoTableEnterCode(code, empid).value_or(""),
            phoneFromContactInfoTableEnterCode(code, empid).value_or(""),
            emailFromContactInfoTableEnterCode(code, empid).value_or(""), "0", "");
    }
}

void DBAction::dealwithJsonContactInterestAddResultDeleteDataArray(
    const std::vector<Json>& entries) {
    auto guard = lock();
    for (const auto& entry : entries) {
        runKeyed("delete from Attention_Table where enter_code = ? and empid = ?;",
                 {jsonMemberText(entry, "enter_code"), jsonMemberText(entry, "empid")});
    }
}

std::optional<std::vector<Json>> DBAction::searchAllInfoAttentionTable() {
    auto guard = lock();
    Statement select;
    if (prepare("select * from Attention_Table order by id DESC", select) != kSqlOk)
        return std::nullopt;
    std::vector<Json> list;
    while (select.step() == kSqlRow) {
        Json entry = Json::object();
        for (int i = 0; i < select.columnCount(); ++i) {
            const std::string column = select.columnName(i);
            auto value = select.text(i);
            if (!value)
                continue;
            if (column == "enter_code" || column == "empid" || column == "name" ||
                column == "email" || column == "seq") {
                entry[column] = *value;
            } else if (column == "imageUrl") {
                entry["image"] = value->empty() ? "Default_Avatar.png" : *value;
            } else if (column == "phone") {
                entry["_phone"] = *value;
            } else if (column == "flag") {
                entry["isCommend"] = *value == "1" ? "YES" : "NO";
            }
        }
        entry["isSelected"] = "NO";
        entry["isShake"] = "YES";
        list.push_back(std::move(entry));
    }
    return list;
}
