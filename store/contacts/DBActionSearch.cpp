// Directory searches and single-value look-ups.
#include "store/contacts/DBAction.h"

using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::Statement;
using foundation::Json;

std::optional<std::vector<Json>> DBAction::searchDB(const std::string& text, std::int64_t start) {
    auto direct = arrayFromContactInfoTableCondition(text, start);
    if (direct && !direct->empty())
        return direct;
    const auto departments = findDeptByName(text);
    if (departments.empty())
        return std::nullopt;
    Strings ids;
    for (const auto& [code, list] : departments)
        ids.insert(ids.end(), list.begin(), list.end());
    return arrayFromContactInfoTableParentId(ids, start);
}

std::optional<std::vector<Json>> DBAction::enterInfoFromContactInfoTableMobile(
    const std::optional<std::string>& mobile) {
    if (!mobile)
        return std::nullopt;
    auto guard = lock();
    Statement select;
    if (prepare("select enter_code,empid from Contact_Info_Table where mobile = ?;", select) !=
        kSqlOk)
        return std::nullopt;
    select.bindText(1, std::string_view(*mobile));
    std::vector<std::pair<std::string, std::string>> rows;
    while (select.step() == kSqlRow) {
        if (!select.isNull(0) && !select.isNull(1))
            rows.emplace_back(select.string(0), select.string(1));
    }
    select.finalize();
    std::vector<Json> result;
    for (const auto& [code, empid] : rows) {
        auto names = enterNameFromEnterInfoTableEnterCode(code);
        if (!names)
            continue;
        Json entry{{"enter_code", code}, {"emp_id", empid}, {"mobile", *mobile}};
        for (const char* key : {"enter_name", "real_name", "additional"}) {
            if (names->contains(key))
                entry[key] = (*names)[key];
        }
        result.push_back(std::move(entry));
    }
    return result;
}

std::optional<Json> DBAction::enterNameFromEnterInfoTableEnterCode(
    const std::optional<std::string>& enterCode) {
    if (!enterCode)
        return std::nullopt;
    auto guard = lock();
    Statement select;
    if (prepare("select enter_name,real_name,additional from Enter_Info_Table where enter_code = "
                "?;",
                select) != kSqlOk)
        return std::nullopt;
    select.bindText(1, std::string_view(*enterCode));
    Json names = Json::object();
    while (select.step() == kSqlRow) {
        int column = 0;
        for (const char* key : {"enter_name", "real_name", "additional"}) {
            if (auto value = select.text(column))
                names[key] = *value;
            ++column;
        }
    }
    return names;
}

std::optional<std::vector<Json>> DBAction::searchListEnterCode(
    const std::string& enterCode, const std::string& parentId,
    const std::optional<std::string>& filter) {
    auto departments = searchOrgListEnterCode(enterCode, parentId);
    auto people = searchContactListEnterCode(enterCode, parentId, filter);
    const bool hasPeople = people && !people->empty();
    if (departments && !departments->empty()) {
        if (hasPeople)
            departments->insert(departments->begin(), Json(*people));
        return departments;
    }
    if (hasPeople)
        return people;
    return std::nullopt;
}

std::optional<std::vector<Json>> DBAction::searchOrgListEnterCode(const std::string& enterCode,
                                                                  const std::string& parentId) {
    auto guard = lock();
    Statement select;
    if (prepare("select distinct enter_code,deptid,deptname,parentid from "
                "Organization_Structure_Table where enter_code = ? and parentid=? order by "
                "deptseq ASC;",
                select) != kSqlOk)
        return std::nullopt;
    select.bindText(1, std::string_view(enterCode));
    select.bindText(2, std::string_view(parentId));
    std::vector<Json> rows;
    std::lock_guard treeLock(treeMutex_);
    while (select.step() == kSqlRow) {
        Json row = Json::object();
        int column = 0;
        for (const char* key : {"enter_code", "deptid", "deptname", "parentid"}) {
            if (auto value = select.text(column))
                row[key] = *value;
            ++column;
        }
        const contacts::DeptNode* node = (select.isNull(0) || select.isNull(1))
                                             ? nullptr
                                             : tree_->node(select.string(0), select.string(1));
        if (!node)
            continue;
        if (node->dptCntAll)
            row["dptCntAll"] = *node->dptCntAll + "人";
        if (node->dptCount)
            row["dptCount"] = *node->dptCount + "人";
        if (contacts::sequenceValue(node->dptCntAll) > 0 ||
            contacts::sequenceValue(node->dptCount) > 0)
            rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<Json>> DBAction::searchContactListEnterCode(
    const std::string& enterCode, const std::string& parentId,
    const std::optional<std::string>& filter) {
    // A level's people through Person_Organization_Table; the layout keeps
    // no position, picture, enterprise id or e-mail, so those keys stay
    // absent and nobody can be invited by e-mail.
    std::string sql =
        "select distinct c.enter_code,c.empid,p.deptid,c.name,c.sex,null,c.mobile,null,null,null "
        "from Person_Organization_Table p join Contact_Info_Table c on c.enter_code = "
        "p.enter_code and c.empid = p.empid where p.enter_code = ? and p.deptid = ?";
    if (filter == "InviteFriendByEmail")
        sql += " and 0";
    else if (filter == "InviteFriendByMsg")
        sql += " and c.mobile != ''";
    sql += " order by c.empseq ASC;";
    auto guard = lock();
    Statement select;
    if (prepare(sql, select) != kSqlOk)
        return std::nullopt;
    select.bindText(1, std::string_view(enterCode));
    select.bindText(2, std::string_view(parentId));
    std::vector<Json> rows;
    while (select.step() == kSqlRow) {
        Json row = Json::object();
        int column = 0;
        for (const char* key : {"enter_code", "empid", "parentid", "name", "sex", "position",
                                "phone", "imageURLString", "enterid", "email"}) {
            if (auto value = select.text(column))
                row[key] = *value;
            ++column;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string> DBAction::nameFromContactInfoTableEnterCode(
    const std::optional<std::string>& enterCode, const std::optional<std::string>& empid) {
    if (!enterCode || !empid)
        return std::nullopt;
    return firstText("select name from Contact_Info_Table where enter_code = ? and empid = ?;",
                     {*enterCode, *empid});
}

std::optional<std::string> DBAction::phoneFromContactInfoTableEnterCode(
    const std::optional<std::string>& enterCode, const std::optional<std::string>& empid) {
    if (!enterCode || !empid)
        return std::nullopt;
    return firstText("select mobile from Contact_Info_Table where enter_code = ? and empid = ?;",
                     {*enterCode, *empid});
}

std::optional<std::string> DBAction::imageUrlFromContactInfoTableEnterCode(
    const std::optional<std::string>& enterCode, const std::optional<std::string>& empid) {
    if (!enterCode || !empid)
        return std::nullopt;
    return firstText("select pic from Contact_Info_Table where enter_code = ? and empid = ?;",
                     {*enterCode, *empid});
}

std::optional<std::string> DBAction::emailFromContactInfoTableEnterCode(
    const std::optional<std::string>& enterCode, const std::optional<std::string>& empid) {
    if (!enterCode || !empid)
        return std::nullopt;
    return firstText("select email from Contact_Info_Table where enter_code = ? and empid = ?;",
                     {*enterCode, *empid});
}

std::optional<std::string> DBAction::enterCodeFromContactInfoTableMobile(
    const std::optional<std::string>& mobile) {
    if (!mobile)
        return std::nullopt;
    return firstText("select enter_code from Contact_Info_Table where mobile = ?;", {*mobile});
}

std::optional<std::vector<Json>> DBAction::searchEnterListForFromServerSynData() {
    auto guard = lock();
    Statement select;
    if (prepare("select distinct enter_code,enter_name from Enter_Info_Table;", select) != kSqlOk)
        return std::nullopt;
    std::vector<Json> list;
    while (select.step() == kSqlRow) {
        Json entry = Json::object();
        if (auto code = select.text(0))
            entry["enter_code"] = *code;
        if (auto name = select.text(1))
            entry["enter_name"] = *name;
        list.push_back(std::move(entry));
    }
    return list;
}
