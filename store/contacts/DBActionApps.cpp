// Enterprise apps, key look-ups and the paged employee queries.
#include "platform/foundation/JsonText.h"
#include "store/contacts/DBAction.h"

using contacts::kSqlDone;
using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::Statement;
using foundation::Json;
using foundation::jsonMemberTextOr;

namespace {

constexpr std::int64_t kEmployeePageSize = 8;

}  // namespace

std::optional<std::string> DBAction::firstText(std::string_view sql,
                                               std::initializer_list<std::string_view> args) {
    auto guard = lock();
    Statement select;
    if (prepare(sql, select) != kSqlOk)
        return std::nullopt;
    int index = 1;
    for (auto arg : args)
        select.bindText(index++, arg);
    if (select.step() != kSqlRow)
        return std::nullopt;
    return select.text(0);
}

std::optional<DBAction::Strings> DBAction::texts(std::string_view sql,
                                                 std::initializer_list<std::string_view> args) {
    auto guard = lock();
    Statement select;
    if (prepare(sql, select) != kSqlOk)
        return std::nullopt;
    int index = 1;
    for (auto arg : args)
        select.bindText(index++, arg);
    Strings values;
    while (select.step() == kSqlRow) {
        if (!select.isNull(0))
            values.push_back(select.string(0));
    }
    return values;
}

int DBAction::countEnterInfoTable() {
    auto guard = lock();
    Statement select;
    if (prepare("select distinct enter_code,enter_name from Enter_Info_Table;", select) != kSqlOk)
        return 0;
    int count = 0;
    while (select.step() == kSqlRow) {
        if (!select.isNull(0) && !select.isNull(1))
            ++count;
    }
    return count;
}

std::optional<DBAction::Strings> DBAction::searchAllEnterCodeFromEnterInfoTable() {
    return texts("select distinct enter_code from Enter_Info_Table;", {});
}

std::optional<Json> DBAction::empidFromContactInfoTableEnterCode(
    const std::optional<std::string>& enterCode, const std::optional<std::string>& mobile) {
    if (!enterCode || !mobile)
        return std::nullopt;
    auto empid = firstText(
        "select empid from Contact_Info_Table where enter_code = ? and mobile "
        "= ?;",
        {*enterCode, *mobile});
    if (!empid)
        return std::nullopt;
    return Json{{"emp_id", *empid}, {"enter_code", *enterCode}, {"mobile", *mobile}};
}

std::string DBAction::imageUrlFromContactInfoTableMobile(const std::string&) const {
    return "";
}

std::optional<std::string> DBAction::deptNameFromOrganizationStructureTableId(
    const std::string& deptId) {
    auto names =
        texts("select deptname from Organization_Structure_Table where deptid = ?;", {deptId});
    if (!names || names->empty())
        return std::nullopt;
    return names->back();
}

std::optional<std::vector<Json>> DBAction::employeeRecords(Statement& select, bool withEmail) {
    std::vector<Json> records;
    while (select.step() == kSqlRow) {
        // Columns: enter_code, empid, parentid, name, sex, position, mobile, pic[, email].
        Json record = Json::object();
        Json detail = Json::object();
        auto put = [&](Json& target, const char* key, int column) {
            if (auto value = select.text(column))
                target[key] = *value;
        };
        put(record, "name", 3);
        if (auto sex = select.text(4)) {
            if (*sex == "1")
                record["sex"] = "男";
            else if (*sex == "0")
                record["sex"] = "女";
        }
        put(record, "position", 5);
        put(record, "mobile", 6);
        put(record, "imageUrl", 7);
        if (withEmail)
            put(record, "email", 8);
        put(record, "enter_code", 0);
        if (auto parent = select.text(2)) {
            if (auto name = deptNameFromOrganizationStructureTableId(*parent))
                record["departName"] = *name;
        }
        put(detail, "empid", 1);
        put(detail, "parentid", 2);
        put(detail, "enter_code", 0);
        record["empDetail"] = std::move(detail);
        records.push_back(std::move(record));
    }
    return records;
}

// The employee searches read the current layout: a person's row in
// Contact_Info_Table and their departments in Person_Organization_Table.
// The record keeps the columns employeeRecords reads; the layout keeps no
// position, picture or e-mail, so those come as NULL and their keys stay
// absent. A person's department is the first one the directory lists.
namespace {

constexpr std::string_view kEmployeeColumns =
    "select c.enter_code,c.empid,(select p.deptid from Person_Organization_Table p where "
    "p.enter_code = c.enter_code and p.empid = c.empid order by p.id limit 1),c.name,c.sex,"
    "null,c.mobile,null,null from Contact_Info_Table c ";

// The text as a LIKE pattern that matches it anywhere, "%" and "_" literally.
std::string containsPattern(const std::string& text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

}  // namespace

std::optional<std::vector<Json>> DBAction::arrayFromContactInfoTableParentId(
    const std::optional<Strings>& deptIds, std::int64_t start) {
    if (!deptIds || deptIds->empty())
        return std::nullopt;
    // One placeholder per id: the ids came from the directory, never SQL text.
    std::string placeholders;
    for (std::size_t i = 0; i < deptIds->size(); ++i)
        placeholders += i == 0 ? "?" : ",?";
    const std::string sql =
        "select c.enter_code,c.empid,p.deptid,c.name,c.sex,null,c.mobile,null,null from "
        "Person_Organization_Table p join Contact_Info_Table c on c.enter_code = p.enter_code "
        "and c.empid = p.empid where p.deptid in (" +
        placeholders + ") group by c.id order by c.id limit ?,?;";
    auto guard = lock();
    Statement select;
    if (prepare(sql, select) != kSqlOk)
        return std::nullopt;
    int index = 1;
    for (const auto& id : *deptIds)
        select.bindText(index++, std::string_view(id));
    select.bindInt64(index++, start);
    select.bindInt64(index, kEmployeePageSize);
    return employeeRecords(select, false);
}

std::optional<std::vector<Json>> DBAction::arrayFromContactInfoTableCondition(
    const std::string& text, std::int64_t start) {
    // By name or mobile anywhere in it, or by the exact employee id.
    const std::string pattern = containsPattern(text);
    const std::string sql = std::string(kEmployeeColumns) +
                            "where c.name like ?1 escape '\\' or c.mobile like ?1 escape '\\' "
                            "or c.empid = ?2 order by c.id limit ?3,?4;";
    auto guard = lock();
    Statement select;
    if (prepare(sql, select) != kSqlOk)
        return std::nullopt;
    select.bindText(1, std::string_view(pattern));
    select.bindText(2, std::string_view(text));
    select.bindInt64(3, start);
    select.bindInt64(4, kEmployeePageSize);
    return employeeRecords(select, true);
}

// --- Enterprise apps ---

namespace {

constexpr const char* kAppInsert =
    "insert into Application_Person_Table(enter_code,app_id,app_type,app_name,app_version,"
    "app_logo,app_rel_time,app_author,app_remarks,app_desc_url,install_url,load_url,packagename,"
    "transact_key,isShake,buyStatus,deleteStatus,addStatus,param,comm_param,app_class1_name,"
    "app_class1_priority,app_class1_code,app_class2_name,app_class2_priority,app_class2_code,"
    "priority) values(?, ?, ?,?, ?, ?, ?,?, ?, ?, ?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

constexpr const char* kAppColumns[] = {"enter_code",
                                       "app_id",
                                       "app_type",
                                       "app_name",
                                       "app_version",
                                       "app_logo",
                                       "app_rel_time",
                                       "app_author",
                                       "app_remarks",
                                       "app_desc_url",
                                       "install_url",
                                       "load_url",
                                       "packagename",
                                       "transact_key",
                                       "isShake",
                                       "buyStatus",
                                       "deleteStatus",
                                       "addStatus",
                                       "param",
                                       "comm_param",
                                       "app_class1_name",
                                       "app_class1_priority",
                                       "app_class1_code",
                                       "app_class2_name",
                                       "app_class2_priority",
                                       "app_class2_code",
                                       "priority"};

std::string_view appDefault(std::string_view column) {
    if (column == "isShake")
        return "YES";
    if (column == "buyStatus" || column == "deleteStatus" || column == "addStatus")
        return "0";
    return {};
}

bool insertApp(Statement& insert, const Json& app) {
    std::vector<std::string> values;
    values.reserve(std::size(kAppColumns));
    for (const char* column : kAppColumns)
        values.push_back(jsonMemberTextOr(app, column, appDefault(column)));
    int index = 1;
    for (const auto& value : values)
        insert.bindText(index++, std::string_view(value));
    const bool done = insert.step() == kSqlDone;
    insert.reset();
    return done;
}

}  // namespace

int DBAction::insertApplicationPersonTableInfoForArray(
    const std::optional<std::vector<Json>>& apps) {
    if (!apps)
        return 1;
    auto guard = lock();
    if (!apps->empty() && apps->front().is_object() && apps->front().contains("enter_code")) {
        const std::string code = jsonMemberTextOr(apps->front(), "enter_code");
        if (deleteEnterAppInApplicationPersonTableForEnterCode(code) != 0)
            return 1;
    }
    if (apps->empty())
        return 0;
    Statement insert;
    if (prepare(kAppInsert, insert) != kSqlOk)
        return 1;
    for (const auto& app : *apps) {
        if (!insertApp(insert, app.is_object() ? app : Json::object()))
            return 1;
    }
    return 0;
}

int DBAction::insertApplicationPersonTableInfoForDic(const std::optional<Json>& app) {
    if (!app)
        return 1;
    auto guard = lock();
    Statement insert;
    if (prepare(kAppInsert, insert) != kSqlOk)
        return 1;
    return insertApp(insert, app->is_object() ? *app : Json::object()) ? 0 : 1;
}

int DBAction::deleteEnterAppInApplicationPersonTableForEnterCode(
    const std::optional<std::string>& enterCode) {
    if (!enterCode)
        return 1;
    auto guard = lock();
    Statement statement;
    if (int rc = prepare("delete from Application_Person_Table;", statement); rc != kSqlOk)
        return rc;
    return statement.step() == kSqlDone ? 0 : 1;
}

int DBAction::deleteFromApplicationPersonTableForEnterCode(
    const std::optional<std::string>& enterCode, const std::optional<std::string>& appId) {
    return runKeyed("delete from Application_Person_Table where enter_code = ? and app_id = ?;",
                    {enterCode, appId});
}

std::optional<std::vector<Json>> DBAction::appInfoFromApplicationPersonTableForEnterCode() {
    auto guard = lock();
    Statement select;
    if (prepare("select distinct app_type,app_name,app_logo,install_url,load_url,packagename,"
                "transact_key,isShake,app_id,enter_code,param,comm_param,app_class1_name,"
                "app_class1_priority,app_class1_code,app_class2_name,app_class2_priority,"
                "app_class2_code,priority from Application_Person_Table;",
                select) != kSqlOk)
        return std::nullopt;
    std::vector<Json> apps;
    while (select.step() == kSqlRow) {
        Json app = Json::object();
        for (int i = 0; i < select.columnCount(); ++i)
            app[select.columnName(i)] = select.string(i);
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<Json> DBAction::getEnterCodeAndEmpIdFromApplicatonTable() {
    const std::string mobile = services_->userMobile();
    if (mobile.empty())
        return std::nullopt;
    auto guard = lock();
    auto firstPresent = [&](std::string_view sql) -> std::optional<std::string> {
        auto values = texts(sql, {});
        if (!values || values->empty())
            return std::nullopt;
        return values->front();
    };
    auto code = firstPresent("select enter_code from Application_Person_Table;");
    if (!code || code->empty())
        code = firstPresent("select enter_code from Enter_Info_Table where additional = '0';");
    if (!code || code->empty())
        return std::nullopt;
    return empidFromContactInfoTableEnterCode(code, mobile);
}
