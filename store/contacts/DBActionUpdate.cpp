// Category Update: the schema and the upgrade chain.
#include "store/contacts/DBActionUpdate.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/DebugTrace.h"
#include "platform/foundation/FileManager.h"
#include "store/contacts/DBAction.h"
#include "store/contacts/MySingletonDBUpdate.h"

namespace {

using contacts::kSqlDone;
using contacts::kSqlOk;
using contacts::kSqlRow;

constexpr const char* kBaseTables[] = {
    "create table if not exists Enter_Info_Table(id integer primary key autoincrement,type "
    "text,enter_code text,enter_name text,real_name text,additional text)",
    "create table if not exists Contact_Info_Table (id integer primary key autoincrement, type "
    "text,enter_code text,empid text,parentid text,name text,sex text,position text,enterid "
    "text,mobile text,email text,empseq text,label text,pic text,office_phone text,home_phone "
    "text)",
    "create table if not exists Organization_Structure_Table (id integer primary key "
    "autoincrement, type text,enter_code text, deptid text, deptab text, deptname text, parentid "
    "text, deptseq text)",
    "create table if not exists Recent_Contact_Table (id integer primary key autoincrement, "
    "enter_code text, empid text, name text,mobile text,email text, imageUrl text)",
    "create table if not exists Attention_Table (id integer primary key autoincrement, "
    "enter_code text, empid text, name text,imageUrl text,phone text,email text,flag text, seq "
    "text)",
    "create table if not exists Application_Person_Table (id integer primary key autoincrement, "
    "enter_code text,app_id text, app_type text, app_name text, app_version text, app_logo text, "
    "app_rel_time text,app_author text,app_remarks text,app_desc_url text,install_url "
    "text,load_url text,packagename text,transact_key text,isShake text,buyStatus "
    "text,deleteStatus text,addStatus text, param text, expand text, comm_param text, "
    "app_class1_name text, app_class1_priority text, app_class1_code text, app_class2_name "
    "text,app_class2_priority text,app_class2_code text,priority text)",
    "create table if not exists Desk_Info_Table (id integer primary key autoincrement, "
    "enter_code text,app_name text)",
    "create table if not exists Vesko_User_Manage (id integer primary key autoincrement,user_name "
    "text,local_name text,phone text,sex text,label text,email text,flag text,status "
    "text,imageUrl text)",
    "create table if not exists Db_Info_Table(id integer primary key autoincrement,db_version "
    "text,user_name text,bind_mobile text,user_pawd text,user_label text)",
};

constexpr const char* kVersion11Tables[] = {
    "create table if not exists Organization_Structure_Table(id integer primary key "
    "autoincrement,type text,enter_code text,deptid text,parentid text,deptname text,deptseq "
    "text,group_path text)",
    "create table if not exists Contact_Info_Table (id integer primary key autoincrement, type "
    "text,enter_code text,empid text,name text,sex text,mobile text,empseq text,is_expert text)",
    "create table if not exists Virtual_Professional_Table(id integer primary key "
    "autoincrement,type text,sub_type text,enter_code text,vgroudid text,name text,vgroudseq "
    "text)",
    "create table if not exists Person_Organization_Table (id integer primary key "
    "autoincrement, type text,enter_code text, empid text, deptid text)",
    "create table if not exists Person_Virtual_Table (id integer primary key autoincrement, type "
    "text,sub_type text, enter_code text, empid text, vgrouid text)",
};

int versionNumber(const std::optional<std::string>& text) {
    if (!text)
        return 0;
    int value = 0;
    const char* begin = text->data();
    while (begin < text->data() + text->size() && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    std::from_chars(begin, text->data() + text->size(), value);
    return value;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool DBActionUpdate::creatTableV1() {
    DBAction& store = self();
    auto guard = store.lock();
    for (const char* sql : kBaseTables) {
        if (store.creatTableUseSql(sql) != 1) {
            debugTrace("creatTableV1 failed: %s", sql);
            return false;
        }
    }
    updateDBVersion10();
    return updateDBVersion11();
}

void DBActionUpdate::updateDBVersion10() {
    DBAction& store = self();
    auto guard = store.lock();
    store.exec("create index orgz_deptid_index on Organization_Structure_Table(deptid);");
    store.exec("create index contact_empid_index on Contact_Info_Table(empid);");
    store.exec("create index contact_mobile_index on Contact_Info_Table(mobile);");
}

bool DBActionUpdate::updateDBVersion11() {
    DBAction& store = self();
    auto guard = store.lock();
    store.exec("drop table Contact_Info_Table;");
    store.exec("drop table Organization_Structure_Table;");
    for (const char* sql : kVersion11Tables) {
        if (store.exec(sql) != kSqlOk)
            return false;
    }
    store.exec("create index orgz_empid_index on Person_Virtual_Table(empid);");
    store.exec("create index contact_empid_index on Person_Organization_Table(empid);");
    ensureLookupIndexes();
    return true;
}

void DBActionUpdate::ensureLookupIndexes() {
    DBAction& store = self();
    auto guard = store.lock();
    store.exec(
        "create index if not exists contact_info_mobile_idx on Contact_Info_Table(mobile);"
        "create index if not exists contact_info_enter_empid_idx on "
        "Contact_Info_Table(enter_code, empid);"
        "create index if not exists organization_enter_parent_idx on "
        "Organization_Structure_Table(enter_code, parentid);"
        "create index if not exists person_organization_enter_empid_idx on "
        "Person_Organization_Table(enter_code, empid);"
        "create index if not exists vesko_user_phone_idx on Vesko_User_Manage(phone);");
}

std::optional<std::vector<std::string>> DBActionUpdate::getSchemForTableName(
    const std::string& table) {
    if (!contacts::isPlainIdentifier(table))
        return std::nullopt;
    DBAction& store = self();
    auto guard = store.lock();
    contacts::Statement probe;
    if (store.prepare("select * from " + table + " where 1 = 0", probe) != kSqlOk)
        return std::nullopt;
    std::vector<std::string> columns;
    for (int i = 0; i < probe.columnCount(); ++i)
        columns.push_back(lowered(probe.columnName(i)));
    return columns;
}

int DBActionUpdate::alterTablerName(const std::string& table, const std::string& column) {
    if (table.empty() || column.empty())
        return 1;
    // Both names go into the statement text: only plain names may.
    if (!contacts::isPlainIdentifier(table) || !contacts::isPlainIdentifier(column))
        return 1;
    DBAction& store = self();
    auto guard = store.lock();
    auto columns = getSchemForTableName(table);
    if (columns && std::find(columns->begin(), columns->end(), column) != columns->end())
        return 0;
    return store.exec(
        lowered("alter table " + table + " add column " + column + " text default ''"));
}

namespace {
// Adds the columns that are missing; nonzero when an ALTER failed.
int addMissingColumns(DBActionUpdate& update, DBAction& store, const std::string& table,
                      std::initializer_list<const char*> columns) {
    auto present = update.getSchemForTableName(table);
    int failed = 0;
    for (const char* column : columns) {
        if (present && std::find(present->begin(), present->end(), column) != present->end())
            continue;
        const std::string sql =
            "alter table " + table + " add column " + column + " text default ''";
        if (store.exec(sql) != kSqlOk)
            failed = 1;
    }
    return failed;
}
}  // namespace

int DBActionUpdate::alterEnterInfoTableAddColV1() {
    return addMissingColumns(*this, self(), "Enter_Info_Table", {"real_name", "additional"});
}

int DBActionUpdate::alterContactInfoTableAddColV1() {
    return addMissingColumns(*this, self(), "Contact_Info_Table", {"office_phone", "home_phone"});
}

int DBActionUpdate::addDbInfoTableV1() {
    return self().creatTableUseSql(kBaseTables[8]) == 1 ? 0 : 1;
}

int DBActionUpdate::DBUpdateFor1() {
    DBAction& store = self();
    auto guard = store.lock();
    if (store.beginThing() != kSqlOk)
        return 1;
    const bool failed = alterEnterInfoTableAddColV1() != 0 ||
                        alterContactInfoTableAddColV1() != 0 || addDbInfoTableV1() != 0;
    if (failed) {
        store.rollBackThing();
        return 1;
    }
    store.setDbVersion("0");
    if (store.commitThing() != kSqlOk) {
        store.rollBackThing();
        return 1;
    }
    auto& services = store.services();
    if (services.accessAddressBookStatus() == 1) {
        services.showAlert("提示",
                           "当前数据库更新需要访问您的通讯录，请到设置->隐私->通讯录->Kerul,"
                           "打开开关.",
                           "确定");
        return 0;
    }
    auto emails = services.getAllHaveEmailContact();
    if (!emails) {
        store.setDbVersion("0");
        return 0;
    }
    return updateEmailVeskoUserManageForArray(*emails);
}

int DBActionUpdate::updateEmailVeskoUserManageForArray(
    const std::vector<contacts::AddressBookEmail>& rows) {
    if (rows.empty())
        return 0;
    DBAction& store = self();
    auto guard = store.lock();
    const bool done = store.runInTransaction([&] {
        contacts::Statement update;
        if (store.prepare("update Vesko_User_Manage set email = ? where phone = ?;", update) !=
            kSqlOk)
            return false;
        for (const auto& row : rows) {
            update.bindText(1, std::string_view(row.email));
            update.bindText(2, std::string_view(row.phone));
            if (update.step() != kSqlDone)
                return false;
            update.reset();
        }
        return true;
    });
    return done ? 0 : 1;
}

int DBActionUpdate::synContactAndVeskouserManage() {
    DBAction& store = self();
    auto guard = store.lock();
    contacts::Statement select;
    if (store.prepare("select name,sex,label,email,mobile,pic from Contact_Info_Table where "
                      "mobile not in (select phone from Vesko_User_Manage);",
                      select) != kSqlOk)
        return 1;
    contacts::Records rows;
    while (select.step() == kSqlRow) {
        contacts::Record row;
        row.set("name", select.string(0));
        row.set("sex", select.string(1));
        row.set("label", select.string(2));
        row.set("email", select.string(3));
        row.set("mobile", select.string(4));
        row.set("imageUrl", select.string(5));
        rows.push_back(std::move(row));
    }
    select.finalize();
    return store.insertVeskoUserManageForArrayV1(rows, "1");
}

int DBActionUpdate::alterAppPersonTableAddColV1() {
    DBAction& store = self();
    auto guard = store.lock();
    const bool done = store.runInTransaction([&] {
        return addMissingColumns(*this, store, "Application_Person_Table", {"param", "expand"}) ==
               0;
    });
    return done ? 0 : 1;
}

int DBActionUpdate::alterAppPersonTableAddColV2() {
    DBAction& store = self();
    auto guard = store.lock();
    const bool done = store.runInTransaction([&] {
        int failed = 0;
        for (const char* column :
             {"comm_param", "app_class1_name", "app_class1_priority", "app_class1_code",
              "app_class2_name", "app_class2_priority", "app_class2_code", "priority"}) {
            if (alterTablerName("Application_Person_Table", column) != 0)
                failed = 1;
        }
        return failed == 0;
    });
    return done ? 0 : 1;
}

bool DBActionUpdate::updateEnterInfoTableForAdditional() {
    DBAction& store = self();
    auto guard = store.lock();
    struct Row {
        std::string code, name, additional;
    };
    std::vector<Row> rows;
    {
        contacts::Statement select;
        if (store.prepare("select distinct enter_code,enter_name,additional from "
                          "Enter_Info_Table where additional != 0;",
                          select) == kSqlOk) {
            while (select.step() == kSqlRow) {
                if (select.isNull(0) || select.isNull(1) || select.isNull(2))
                    continue;
                rows.push_back({select.string(0), select.string(1), select.string(2)});
            }
        }
    }
    contacts::Statement update;
    if (store.prepare("update Enter_Info_Table set additional = ? where enter_code = ?;", update) !=
        kSqlOk)
        return false;
    for (const auto& row : rows) {
        if (row.additional == "0")
            continue;
        std::string value;
        if (row.name == "我的客户")
            value = "1" + row.additional;
        else if (row.name == "我的服务")
            value = "2" + row.additional;
        else
            continue;
        update.bindText(1, std::string_view(value));
        update.bindText(2, std::string_view(row.code));
        if (update.step() != kSqlDone)
            return false;
        update.reset();
    }
    return true;
}

int DBActionUpdate::updateContactOfficeAndHomeVal() {
    DBAction& store = self();
    auto guard = store.lock();
    contacts::Statement update;
    if (int rc = store.prepare("update Contact_Info_Table set office_phone = ?,home_phone = ? "
                               "where office_phone = ? or home_phone = ?;",
                               update);
        rc != kSqlOk)
        return rc;
    update.bindText(1, std::string_view());
    update.bindText(2, std::string_view());
    update.bindText(3, std::string_view("Default_Avatar.png"));
    update.bindText(4, std::string_view("Default_Avatar.png"));
    return update.step() == kSqlDone ? 0 : 1;
}

int DBActionUpdate::DBUpdate() {
    DBAction& store = self();
    auto guard = store.lock();
    if (!store.isOpen())
        return 1;
    const auto targetText = store.services().targetDbVersion();
    const int target = versionNumber(targetText);
    const int current = versionNumber(store.versionForDb());
    if (targetText && *targetText == "1")
        updateContactOfficeAndHomeVal();
    if (current < target) {
        for (int from = current; from < target; ++from) {
            if (!runUpgradeStep(from))
                return 1;
        }
    }
    if (versionNumber(store.versionForDb()) >= 11)
        ensureLookupIndexes();
    return 0;
}

bool DBActionUpdate::encryptForVersion5() {
    DBAction& store = self();
    auto& services = store.services();
    if (store.setDbVersion("5") != 0)
        return false;
    // The copy is made from the file itself: nothing may still be writing to
    // the plain file, and afterwards only a connection on the new file counts.
    const std::string name = store.file().filename().string();
    store.db_.reset();
    const int rc = services.dbFileEncrypName(name);
    store.db_ = contacts::SqlConnection::open(store.file(), false);
    if (rc != 0) {
        // Still plain: back to version 4 so that the next open tries again.
        store.setDbVersion("4");
        return false;
    }
    if (!store.db_->usable() || store.db_->key(kContactsPassPhrase) != kSqlOk)
        return false;
    return store.exec("select count(*) from sqlite_master") == kSqlOk;
}

bool DBActionUpdate::runUpgradeStep(int from) {
    DBAction& store = self();
    auto& services = store.services();
    contacts::MySingletonDBUpdate fileSteps(services);
    auto version = [&](int v) { return store.setDbVersion(std::to_string(v)) == 0; };
    switch (from) {
        case 0:
            if (DBUpdateFor1() != 0 || store.initForDbInfoTable() != 0)
                return false;
            return version(1);
        case 1: {
            const auto old = std::filesystem::path(services.imageInfoPath()) / "IM_.db";
            if (foundation::files::exists(old))
                foundation::files::remove(old);
            fileSteps.imageRoundForOldVersion();
            return version(2);
        }
        case 2:
            synContactAndVeskouserManage();
            return version(3);
        case 3:
            alterAppPersonTableAddColV1();
            fileSteps.imageUpdateDirectory();
            fileSteps.avUpdateDirectory();
            fileSteps.enterAddressFileUpdateDirectory();
            return version(4);
        case 4:
            if (!encryptForVersion5())
                return false;
            services.reStoreUserPassword();
            fileSteps.delUserDBArray();
            return true;
        case 5:
            if (alterAppPersonTableAddColV2() != 0)
                return false;
            return version(6);
        case 6:
            fileSteps.moveAvatarImageToNewDocument();
            fileSteps.moveSpecialImageToNewDocument();
            return version(7);
        case 7:
            return version(8);
        case 8:
            updateEnterInfoTableForAdditional();
            return version(9);
        case 9:
            updateDBVersion10();
            return version(10);
        case 10: {
            // The rebuild empties the directory tables; in one transaction it
            // either completes or leaves the version-10 file as it was.
            const bool rebuilt =
                store.runInTransaction([&] { return updateDBVersion11() && version(11); });
            if (!rebuilt)
                return false;
            services.setLastTime("0");
            return true;
        }
        default:
            return true;
    }
}
