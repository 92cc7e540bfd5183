// Directory table writers: one-row writers for the incremental import, bulk
// writers for the full imports, de-duplication.
#include <array>

#include "store/contacts/DBAction.h"

using contacts::kSqlDone;
using contacts::kSqlOk;
using contacts::Record;
using contacts::Statement;

struct contacts::WriterSpec {
    std::string_view sql;
    std::vector<std::string_view> columns;   // bound in this order
    std::vector<std::string_view> required;  // a missing one answers 1
};

int DBAction::writeOne(const contacts::WriterSpec& spec, const Record& row) {
    for (auto key : spec.required) {
        if (!row.has(key))
            return 1;
    }
    auto guard = lock();
    Statement statement;
    if (int rc = prepare(spec.sql, statement); rc != kSqlOk)
        return rc;
    int index = 1;
    for (auto column : spec.columns)
        statement.bindText(index++, row.valueOr(column));
    return statement.step() == kSqlDone ? 0 : 1;
}

int DBAction::writeBulk(std::string_view sql, const std::vector<std::string_view>& columns,
                        const Records& rows,
                        const std::function<bool(const Record&, Statement&)>& bindRow) {
    if (rows.empty())
        return 0;
    auto guard = lock();
    if (exec("BEGIN TRANSACTION") != kSqlOk)
        return 1;
    auto fail = [&](Statement& statement) {
        statement.finalize();
        exec("rollback transaction");
        return 1;
    };
    Statement insert;
    if (prepare(sql, insert) != kSqlOk)
        return fail(insert);
    for (const Record& row : rows) {
        if (bindRow) {
            if (!bindRow(row, insert))
                continue;
        } else {
            int index = 1;
            for (auto column : columns)
                insert.bindText(index++, row.valueOr(column));
        }
        if (insert.step() != kSqlDone)
            return fail(insert);
        insert.reset();
    }
    insert.finalize();
    if (exec("COMMIT") != kSqlOk) {
        exec("rollback transaction");
        return 1;
    }
    return 0;
}

// --- One-row writers ---

namespace {

const contacts::WriterSpec kInsertEnterV1{
    "insert into Enter_Info_Table(type, enter_code, enter_name,real_name,additional) "
    "values(?,?,?,?,?);",
    {"type", "enter_code", "enter_name", "real_name", "additional"},
    {"type", "enter_code", "enter_name", "real_name", "additional"}};
const contacts::WriterSpec kUpdateEnterV1{
    "update Enter_Info_Table set type = ?, enter_name = ?,real_name = ?,additional = ? where "
    "enter_code = ?;",
    {"type", "enter_name", "real_name", "additional", "enter_code"},
    {"type", "enter_code", "enter_name", "real_name", "additional"}};
const contacts::WriterSpec kInsertEnter{
    "insert into Enter_Info_Table(type, enter_code, enter_name) values(?,?,?);",
    {"type", "enter_code", "enter_name"},
    {"type", "enter_code", "enter_name"}};
const contacts::WriterSpec kUpdateEnter{
    "update Enter_Info_Table set type = ?, enter_code = ?, enter_name = ? where enter_code = ?;",
    {"type", "enter_code", "enter_name", "enter_code"},
    {"type", "enter_code", "enter_name"}};
const contacts::WriterSpec kDelEnter{
    "delete from Enter_Info_Table where enter_code = ?;", {"enter_code"}, {"enter_code"}};
const contacts::WriterSpec kInsertOrgan{
    "insert into Organization_Structure_Table(type,enter_code,deptid,parentid,deptname,deptseq,"
    "group_path) values(?, ?, ?,?, ?, ?,?);",
    {"type", "enter_code", "deptid", "parentid", "deptname", "deptseq", "group_path"},
    {"type", "enter_code", "deptid", "deptname", "deptseq"}};
const contacts::WriterSpec kUpdateOrgan{
    "update Organization_Structure_Table set type = ?,parentid = ?,deptname = ?,deptseq = "
    "?,group_path = ? where enter_code = ? and deptid = ?;",
    {"type", "parentid", "deptname", "deptseq", "group_path", "enter_code", "deptid"},
    {"type", "enter_code", "deptid"}};
const contacts::WriterSpec kDelOrgan{
    "delete from Organization_Structure_Table where enter_code = ? and deptid = ?;",
    {"enter_code", "deptid"},
    {"type", "enter_code", "deptid"}};
const contacts::WriterSpec kInsertContactV1{
    "insert into Contact_Info_Table(type,enter_code,empid,name,sex,mobile,empseq,is_expert) "
    "values(?,?,?,?,?,?,?,?);",
    {"type", "enter_code", "empid", "name", "sex", "mobile", "empseq", "is_expert"},
    {}};
const contacts::WriterSpec kUpdateContactV1{
    "update Contact_Info_Table set type = ?,name = ?,sex = ?,mobile = ?,empseq = ?, is_expert = "
    "? where enter_code = ? and empid = ?;",
    {"type", "name", "sex", "mobile", "empseq", "is_expert", "enter_code", "empid"},
    {"type", "enter_code", "empid"}};
const contacts::WriterSpec kDelContact{
    "delete from Contact_Info_Table where enter_code = ? and empid = ?;",
    {"enter_code", "empid"},
    {"type", "enter_code", "empid"}};
const contacts::WriterSpec kInsertVirtual{
    "insert into Virtual_Professional_Table(type,sub_type,enter_code,vgroudid,name,vgroudseq) "
    "values(?, ?, ?,?, ?, ?);",
    {"type", "sub_type", "enter_code", "vgroudid", "name", "vgroudseq"},
    {"type", "enter_code", "vgroudid"}};
const contacts::WriterSpec kUpdateVirtual{
    "update Virtual_Professional_Table set type = ?,sub_type = ?,name = ?,vgroudseq = ? where "
    "enter_code = ? and vgroudid = ?;",
    {"type", "sub_type", "name", "vgroudseq", "enter_code", "vgroudid"},
    {"type", "enter_code", "vgroudid"}};
const contacts::WriterSpec kDelVirtual{
    "delete from Virtual_Professional_Table where enter_code = ? and vgroudid = ?;",
    {"enter_code", "vgroudid"},
    {"type", "enter_code", "vgroudid"}};
const contacts::WriterSpec kInsertPersonOrgan{
    "insert into Person_Organization_Table(type,enter_code,empid,deptid) values(?, ?, ?,?);",
    {"type", "enter_code", "empid", "deptid"},
    {"type", "enter_code", "empid", "deptid"}};
const contacts::WriterSpec kUpdatePersonOrgan{
    "update Person_Organization_Table set type = ?,deptid = ? where enter_code = ? and empid = ?;",
    {"type", "deptid", "enter_code", "empid"},
    {"type", "enter_code", "empid", "deptid"}};
const contacts::WriterSpec kDelPersonOrgan{
    "delete from Person_Organization_Table where enter_code = ? and empid = ?;",
    {"enter_code", "empid"},
    {"type", "enter_code", "empid"}};
const contacts::WriterSpec kInsertPersonVirtual{
    "insert into Person_Virtual_Table(type,sub_type,enter_code,empid,vgrouid) values(?, ?, ?,?, "
    "?);",
    {"type", "sub_type", "enter_code", "empid", "vgrouid"},
    {"type", "sub_type", "enter_code", "empid", "vgrouid"}};
const contacts::WriterSpec kUpdatePersonVirtual{
    "update Person_Virtual_Table set type = ?,sub_type = ?,vgrouid = ? where enter_code = ? and "
    "empid = ?;",
    {"type", "sub_type", "vgrouid", "enter_code", "empid"},
    {"type", "sub_type", "enter_code", "empid", "vgrouid"}};
const contacts::WriterSpec kDelPersonVirtual{
    "delete from Person_Virtual_Table where enter_code = ? and empid = ?;",
    {"enter_code", "empid"},
    {"type", "enter_code", "empid"}};

}  // namespace

int DBAction::insertEnterInfoForDicV1(const Record& row) {
    return writeOne(kInsertEnterV1, row);
}
int DBAction::updateEnterInfoForDicV1(const Record& row) {
    return writeOne(kUpdateEnterV1, row);
}
int DBAction::insertEnterInfoForDic(const Record& row) {
    return writeOne(kInsertEnter, row);
}
int DBAction::updateEnterInfoForDic(const Record& row) {
    return writeOne(kUpdateEnter, row);
}
int DBAction::delEnterInfoForDic(const Record& row) {
    return writeOne(kDelEnter, row);
}
int DBAction::insertOrganStruInfoForDic(const Record& row) {
    return writeOne(kInsertOrgan, row);
}
int DBAction::updateOrganStruInfoForDic(const Record& row) {
    return writeOne(kUpdateOrgan, row);
}
int DBAction::delOrganStruInfoForDic(const Record& row) {
    return writeOne(kDelOrgan, row);
}
int DBAction::insertContactInfoForDicV1(const Record& row) {
    return writeOne(kInsertContactV1, row);
}
int DBAction::updateContactInfoForDicV1(const Record& row) {
    return writeOne(kUpdateContactV1, row);
}
int DBAction::delContactInfoForDic(const Record& row) {
    return writeOne(kDelContact, row);
}
int DBAction::insertVirtualProfessionalForDic(const Record& row) {
    return writeOne(kInsertVirtual, row);
}
int DBAction::updateVirtualProfessionalForDic(const Record& row) {
    return writeOne(kUpdateVirtual, row);
}
int DBAction::delVirtualProfessionalForDic(const Record& row) {
    return writeOne(kDelVirtual, row);
}
int DBAction::insertPersonOrganizationForDic(const Record& row) {
    return writeOne(kInsertPersonOrgan, row);
}
int DBAction::updatePersonOrganizationForDic(const Record& row) {
    return writeOne(kUpdatePersonOrgan, row);
}
int DBAction::delPersonOrganizationForDic(const Record& row) {
    return writeOne(kDelPersonOrgan, row);
}
int DBAction::insertPersonVirtualForDic(const Record& row) {
    return writeOne(kInsertPersonVirtual, row);
}
int DBAction::updatePersonVirtualForDic(const Record& row) {
    return writeOne(kUpdatePersonVirtual, row);
}
int DBAction::delPersonVirtualnForDic(const Record& row) {
    return writeOne(kDelPersonVirtual, row);
}

int DBAction::runKeyed(std::string_view sql,
                       std::initializer_list<std::optional<std::string>> args) {
    for (const auto& arg : args) {
        if (!arg)
            return 1;
    }
    auto guard = lock();
    Statement statement;
    if (int rc = prepare(sql, statement); rc != kSqlOk)
        return rc;
    int index = 1;
    for (const auto& arg : args)
        statement.bindText(index++, std::string_view(*arg));
    return statement.step() == kSqlDone ? 0 : 1;
}

int DBAction::delAllContactInfoForEnterCode(const std::optional<std::string>& enterCode) {
    return runKeyed("delete from Contact_Info_Table where enter_code = ?;", {enterCode});
}

int DBAction::delAllOrganSturuInfoForEnterCode(const std::optional<std::string>& enterCode) {
    return runKeyed("delete from Organization_Structure_Table where enter_code = ?;", {enterCode});
}

// --- Bulk writers ---

int DBAction::insertEnterInfoForArrayV1(const Records& rows) {
    return writeBulk(kInsertEnterV1.sql, kInsertEnterV1.columns, rows);
}

int DBAction::insertEnterInfoForArray(const Records& rows) {
    return writeBulk(kInsertEnter.sql, kInsertEnter.columns, rows,
                     [](const Record& row, Statement& insert) {
                         if (!row.has("type") || !row.has("enter_code") || !row.has("enter_name"))
                             return false;
                         insert.bindText(1, row.valueOr("type"));
                         insert.bindText(2, row.valueOr("enter_code"));
                         insert.bindText(3, row.valueOr("enter_name"));
                         return true;
                     });
}

int DBAction::insertOrganStruInfoForArray(const Records& rows) {
    return writeBulk(kInsertOrgan.sql, kInsertOrgan.columns, rows);
}

int DBAction::insertContactInfoForArrayV1(const Records& rows) {
    return writeBulk(kInsertContactV1.sql, kInsertContactV1.columns, rows);
}

int DBAction::insertContactInfoForArray(const Records& rows) {
    static const std::vector<std::string_view> columns = {
        "type",    "enter_code", "empid", "parentid", "name",  "sex", "position",
        "enterid", "mobile",     "email", "empseq",   "label", "pic"};
    return writeBulk(
        "insert into Contact_Info_Table(type,enter_code, "
        "empid,parentid,name,sex,position,enterid,mobile,email,empseq,label,pic) "
        "values(?,?,?,?,?,?,?,?,?,?,?,?,?);",
        columns, rows, [](const Record& row, Statement& insert) {
            int index = 1;
            for (auto column : columns) {
                if (column == "pic")
                    insert.bindText(index++, row.valueOr(column, "Default_Avatar.png"));
                else
                    insert.bindText(index++, row.valueOr(column));
            }
            return true;
        });
}

int DBAction::insertVirtualProfessionalForArray(const Records& rows) {
    return writeBulk(
        "insert into Virtual_Professional_Table(type,sub_type,enter_code,vgroudid,name,vgroudseq) "
        "values(?,?,?,?,?,?);",
        kInsertVirtual.columns, rows);
}

int DBAction::insertPersonOrganizationForArray(const Records& rows) {
    return writeBulk(
        "insert into Person_Organization_Table(type,enter_code, empid, deptid)values(?,?,?,?);",
        kInsertPersonOrgan.columns, rows);
}

int DBAction::insertPersonVirtualForArray(const Records& rows) {
    return writeBulk(
        "insert into Person_Virtual_Table(type,sub_type, enter_code, empid, "
        "vgrouid)values(?,?,?,?,?);",
        kInsertPersonVirtual.columns, rows);
}

int DBAction::insertVeskoUserManageForArrayV1(const Records& rows, const std::string& flag) {
    const std::string_view flagDefault = (flag == "0" || flag == "1") ? std::string_view(flag) : "";
    std::string phone;
    std::string imageUrl;
    return writeBulk(
        "insert into Vesko_User_Manage(user_name, local_name,phone,sex,label,email,flag,status,"
        "imageUrl) values(?,?,?,?,?,?,?,?,?);",
        {}, rows, [&](const Record& row, Statement& insert) {
            phone = row.valueOr("mobile");
            // "phone|x|y" carries the phone in its first part.
            if (auto bar = phone.find('|'); bar != std::string::npos) {
                const auto second = phone.find('|', bar + 1);
                if (second != std::string::npos && phone.find('|', second + 1) == std::string::npos)
                    phone.resize(bar);
            }
            insert.bindText(1, row.valueOr("name"));
            insert.bindText(2, row.valueOr("local_name"));
            insert.bindText(3, std::string_view(phone));
            insert.bindText(4, row.valueOr("sex"));
            insert.bindText(5, row.valueOr("label"));
            insert.bindText(6, row.valueOr("email"));
            insert.bindText(7, row.valueOr("flag", flagDefault));
            insert.bindText(8, row.valueOr("status", "0"));
            if (const std::string* url = row.find("imageUrl")) {
                insert.bindText(9, std::string_view(*url));
            } else {
                imageUrl = imageUrlFromContactInfoTableMobile(phone);
                insert.bindText(9, std::string_view(imageUrl));
            }
            return true;
        });
}

// --- De-duplication: the newest row of each key stays ---

int DBAction::deleteRepeatLogFromEnterInfoTable() {
    auto guard = lock();
    Statement statement;
    if (int rc = prepare("delete from Enter_Info_Table where enter_code in (select enter_code "
                         "from Enter_Info_Table group by enter_code having count(enter_code)>1) "
                         "and id not in (select max(id) from Enter_Info_Table group by "
                         "enter_code having count(enter_code)>1)",
                         statement);
        rc != kSqlOk)
        return rc;
    return statement.step() == kSqlDone ? 0 : 1;
}

int DBAction::deleteRepeatLogFromContactInfoTableEnterCode(
    const std::optional<std::string>& enterCode) {
    if (!enterCode)
        return 0;
    return runKeyed(
        "delete from Contact_Info_Table where empid in (select empid from Contact_Info_Table "
        "where enter_code = ? group by empid having count(empid)>1) and id not in (select "
        "max(id) from Contact_Info_Table  where enter_code = ? group by empid having "
        "count(empid)>1) and enter_code = ?",
        {enterCode, enterCode, enterCode});
}

int DBAction::deleteRepeatLogFromOrganizationStructureTableEnterCode(
    const std::optional<std::string>& enterCode) {
    if (!enterCode)
        return 0;
    return runKeyed(
        "delete from Organization_Structure_Table where deptid in (select deptid from "
        "Organization_Structure_Table where enter_code = ? group by deptid having "
        "count(deptid)>1) and id not in (select max(id) from Organization_Structure_Table  where "
        "enter_code = ? group by deptid having count(deptid)>1) and enter_code = ?",
        {enterCode, enterCode, enterCode});
}

void DBAction::deleteRepeatLogFroContactInfoTable() {
    auto guard = lock();
    deleteRepeatLogFromEnterInfoTable();
    const auto codes = searchAllEnterCodeFromEnterInfoTable();
    if (!codes)
        return;
    for (const auto& code : *codes) {
        deleteRepeatLogFromContactInfoTableEnterCode(code);
        deleteRepeatLogFromOrganizationStructureTableEnterCode(code);
    }
}
