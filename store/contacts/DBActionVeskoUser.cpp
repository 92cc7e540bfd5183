// The phone-book and registered-user table, and the per-number checks on it.
#include <algorithm>
#include <unordered_set>

#include "app/GlobalCache.h"
#include "app/IdRules.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Pinyin.h"
#include "store/contacts/DBAction.h"

using contacts::kSqlDone;
using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::Record;
using contacts::Statement;
using foundation::Json;

namespace {

std::string firstAddress(const std::string& emails) {
    const auto at = emails.find("&&");
    return at == std::string::npos ? emails : emails.substr(0, at);
}

std::string withoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

}  // namespace

std::vector<Json> DBAction::phoneBookEntries(Statement& select, bool withImageAndLabel) {
    // Columns: local_name, phone, imageUrl, label, email (without image and
    // label: local_name, phone, email).
    std::vector<Json> entries;
    while (select.step() == kSqlRow) {
        Json entry = Json::object();
        if (auto name = select.text(0)) {
            entry["name"] = *name;
            const std::string pinyin = foundation::pinyin(*name);
            if (!pinyin.empty())
                entry["pyName"] = pinyin;
            entry["searchName"] = withoutBlanks(*name);
        }
        if (auto phone = select.text(1))
            entry["phone"] = *phone;
        const int emailColumn = withImageAndLabel ? 4 : 2;
        if (withImageAndLabel) {
            if (auto image = select.text(2))
                entry["imageUrl"] = *image;
            if (auto label = select.text(3))
                entry["label"] = *label;
        }
        if (auto email = select.text(emailColumn); email && !email->empty())
            entry["email"] = firstAddress(*email);
        entry["isLocalPerson"] = "YES";
        entry["isSelect"] = "NO";
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::vector<Json>> DBAction::searchVeskoUserManage() {
    auto guard = lock();
    Statement select;
    if (prepare("select distinct local_name,phone,imageUrl,label,email from Vesko_User_Manage "
                "where flag = 0",
                select) != kSqlOk)
        return std::nullopt;
    return phoneBookEntries(select, true);
}

int DBAction::insertVeskoUserManageForArray(const std::optional<Records>& rows,
                                            const std::optional<std::string>& flag) {
    if (!rows || rows->empty())
        return 0;
    auto guard = lock();
    // The phone-book numbers already known, whatever flag the new rows carry.
    std::unordered_set<std::string> known;
    if (auto phones = texts("select distinct phone from Vesko_User_Manage where flag = 0", {}))
        known.insert(phones->begin(), phones->end());
    Records fresh;
    for (const Record& row : *rows) {
        const std::string* mobile = row.find("mobile");
        if (!mobile || !known.count(*mobile))
            fresh.push_back(row);
    }
    if (exec("BEGIN TRANSACTION") != kSqlOk)
        return 1;
    Statement insert;
    if (prepare("insert into Vesko_User_Manage(user_name, local_name,phone,sex,label,email,flag,"
                "status,imageUrl) values(?,?,?,?,?,?,?,?,?);",
                insert) != kSqlOk) {
        exec("rollback transaction");
        return 1;
    }
    const std::string_view flagDefault =
        (flag == "0" || flag == "1") ? std::string_view(*flag) : std::string_view("");
    std::string imageUrl;
    for (const Record& row : fresh) {
        insert.bindText(1, row.valueOr("name"));
        insert.bindText(2, row.valueOr("local_name"));
        insert.bindText(3, row.valueOr("mobile"));
        insert.bindText(4, row.valueOr("sex"));
        insert.bindText(5, row.valueOr("label"));
        insert.bindText(6, row.valueOr("email"));
        insert.bindText(7, row.valueOr("flag", flagDefault));
        insert.bindText(8, row.valueOr("status", "0"));
        if (const std::string* url = row.find("imageUrl")) {
            insert.bindText(9, std::string_view(*url));
        } else {
            imageUrl = row.has("mobile")
                           ? imageUrlFromContactInfoTableMobile(std::string(row.valueOr("mobile")))
                           : std::string();
            insert.bindText(9, std::string_view(imageUrl));
        }
        if (insert.step() != kSqlDone) {
            insert.finalize();
            exec("rollback transaction");
            return 1;
        }
        insert.reset();
    }
    insert.finalize();
    if (exec("COMMIT") != kSqlOk) {
        exec("rollback transaction");
        return 1;
    }
    return 0;
}

int DBAction::deleteVeskoUserManageForArray(const std::optional<Strings>& phones,
                                            const std::optional<std::string>& flag) {
    if (!flag || !phones || phones->empty())
        return 0;
    auto guard = lock();
    if (exec("BEGIN TRANSACTION") != kSqlOk)
        return 1;
    Statement remove;
    if (prepare("delete from Vesko_User_Manage where phone = ? and flag = ?;", remove) != kSqlOk) {
        exec("rollback transaction");
        return 1;
    }
    bool failed = false;
    for (const auto& phone : *phones) {
        remove.bindText(1, std::string_view(phone));
        remove.bindText(2, std::string_view(*flag));
        if (remove.step() != kSqlDone)
            failed = true;
        remove.reset();
    }
    remove.finalize();
    if (exec("COMMIT") != kSqlOk) {
        exec("rollback transaction");
        return 1;
    }
    return failed ? 1 : 0;
}

int DBAction::deleteRepeatLogFromVeskoUserManageFlag(const std::string& flag) {
    return runKeyed(
        "delete from Vesko_User_Manage where flag = ? and phone in (select phone from "
        "Vesko_User_Manage where flag = ? group by phone having count(phone)>1) and id not in "
        "(select max(id) from Vesko_User_Manage where flag = ? group by phone having "
        "count(phone)>1)",
        {flag, flag, flag});
}

int DBAction::deleteRepeatNewLogFromVeskoUserManageFlag(const std::string& flag) {
    return runKeyed(
        "delete from Vesko_User_Manage where flag = ? and phone in (select phone from "
        "Vesko_User_Manage where flag = ? group by phone having count(phone)>1) and id not in "
        "(select min(id) from Vesko_User_Manage where flag = ? group by phone having "
        "count(phone)>1)",
        {flag, flag, flag});
}

std::optional<DBAction::Strings> DBAction::searchVeskoUserManageFlag(
    const std::optional<std::string>& flag, const std::optional<std::string>& status) {
    if (!flag || !status)
        return std::nullopt;
    return texts("select phone from Vesko_User_Manage where flag = ? and status = ?",
                 {*flag, *status});
}

std::optional<DBAction::Strings> DBAction::searchVeskoUserManageLocalPersonForNotReg() {
    return texts("select phone from Vesko_User_Manage where flag = 0 and status = 0", {});
}

int DBAction::updateRegistSatusForArray(const std::optional<Strings>& phones,
                                        const std::optional<std::string>& flag) {
    if (!phones || !flag)
        return 1;
    if (phones->empty())
        return 0;
    auto guard = lock();
    if (exec("BEGIN TRANSACTION") != kSqlOk)
        return 1;
    const auto unregistered = searchVeskoUserManageFlag(flag, "0").value_or(Strings{});
    const std::unordered_set<std::string> waiting(unregistered.begin(), unregistered.end());
    Statement update;
    if (prepare("update Vesko_User_Manage set status = 1 where phone = ?;", update) != kSqlOk) {
        exec("rollback transaction");
        return 1;
    }
    Strings strangers;
    for (const auto& phone : *phones) {
        if (!waiting.count(phone)) {
            strangers.push_back(phone);
            continue;
        }
        update.bindText(1, std::string_view(phone));
        if (update.step() != kSqlDone) {
            update.finalize();
            exec("rollback transaction");
            return 1;
        }
        update.reset();
    }
    update.finalize();
    if (exec("COMMIT") != kSqlOk) {
        exec("rollback transaction");
        return 1;
    }
    if (!strangers.empty())
        services_->setVeskoUserArrayForArray(strangers);
    return 0;
}

int DBAction::updateRegistStatusForMobile(const std::string& phone) {
    return runKeyed("update Vesko_User_Manage set status = 1 where phone = ?;", {phone});
}

// --- Registered-user checks ---

bool DBAction::isVeskoUserByMobile(const std::string&) const {
    return true;
}

bool DBAction::isVeskoUserForMobile(const std::optional<std::string>& number) {
    if (!number)
        return false;
    if (ids::isServiceAccount(*number))
        return true;
    for (const auto& form : services_->dealWithRegStatusCountryCodeForArray({*number})) {
        if (isVeskoUserByMobile(form))
            return true;
    }
    return false;
}

std::optional<std::string> DBAction::veskoUserForMobile(const std::optional<std::string>& number) {
    if (!number)
        return std::nullopt;
    if (ids::isServiceAccount(*number) || isVeskoUserByMobile(*number))
        return number;
    for (const auto& form : services_->dealWithRegStatusCountryCodeForArray({*number})) {
        if (isVeskoUserByMobile(form))
            return form;
    }
    return std::nullopt;
}

void DBAction::optVeskoUserForMobile(const std::optional<std::string>& number) {
    if (!number || number->empty() || isVeskoUserForMobile(number))
        return;
    if (updateVeskoUserFromDbAndDocuForMobile(*number) != 0)
        services_->setVeskoUserArrayForArray({*number});
}

int DBAction::updateVeskoUserFromDbAndDocuForMobile(const std::string& number) {
    auto guard = lock();
    std::optional<std::string> status;
    {
        Statement select;
        if (prepare("select status from Vesko_User_Manage where phone = ?", select) != kSqlOk)
            return 1;
        select.bindText(1, std::string_view(number));
        while (!status && select.step() == kSqlRow)
            status = select.text(0);
    }
    if (!status)
        return 1;
    if (*status == "1" || updateRegistStatusForMobile(number) == 0)
        GlobalCache::cacheObjectForMobile(std::string("YES"), number, GlobalCache::kVeskoUser);
    return 0;
}

void DBAction::cacheVeskoUser() {
    std::weak_ptr<DBAction> weak = weak_from_this();
    foundation::DispatchQueue::global()->async([weak] {
        auto store = weak.lock();
        if (!store || store->services_->getUserDBIsInit() != "YES")
            return;
        struct Row {
            std::optional<std::string> phone, status, name;
        };
        std::vector<Row> rows;
        {
            auto guard = store->lock();
            Statement select;
            if (store->prepare("select distinct phone,status,user_name from Vesko_User_Manage "
                               "where flag = 1;",
                               select) != kSqlOk)
                return;
            while (select.step() == kSqlRow)
                rows.push_back({select.text(0), select.text(1), select.text(2)});
        }
        for (const auto& row : rows) {
            if (!row.phone)
                continue;
            if (row.status == "1") {
                GlobalCache::cacheObjectForMobile(std::string("YES"), *row.phone,
                                                  GlobalCache::kVeskoUser);
            } else if (row.status == "0") {
                // Never turns a known registered user back into a stranger.
                GlobalCache::updateObject(*row.phone, GlobalCache::kVeskoUser, [](std::any& value) {
                    if (!value.has_value())
                        value = std::string("NO");
                });
            }
            if (row.name && !row.name->empty())
                GlobalCache::cacheObject(*row.name, *row.phone, GlobalCache::kUserName);
        }
    });
}
