// Names by mobile from the database, the phone's address-book rows, and the
// clearing of the directory before a full import.
#include "app/GlobalCache.h"
#include "app/IdRules.h"
#include "platform/foundation/JsonText.h"
#include "store/contacts/DBAction.h"

using contacts::kSqlDone;
using contacts::kSqlOk;
using contacts::kSqlRow;
using contacts::Statement;
using foundation::Json;
using foundation::jsonMemberText;

DBAction::Strings DBAction::numberCandidates(const std::string& number) {
    if (number.starts_with("00")) {
        const std::string countryCode = services_->userCountryCode().value_or("0086");
        const std::string plus = "+" + number.substr(2);
        if (!countryCode.empty() && number.starts_with(countryCode))
            return {number.substr(countryCode.size()), number, plus};
        return {number, plus};
    }
    return {number, "0086" + number, "+86" + number};
}

std::optional<std::string> DBAction::nameFromContactInfoTableMobile(
    const std::optional<std::string>& mobile) {
    if (!mobile)
        return std::nullopt;
    const std::string defaultCode = services_->defaultEnterCode();
    auto guard = lock();
    Statement select;
    if (prepare("select name,enter_code from Contact_Info_Table where mobile = ?;", select) !=
        kSqlOk)
        return std::nullopt;
    select.bindText(1, std::string_view(*mobile));
    std::optional<std::string> first;
    while (select.step() == kSqlRow) {
        if (select.isNull(0))
            continue;
        if (select.view(1) == defaultCode && !select.isNull(1))
            return select.string(0);
        if (!first)
            first = select.string(0);
    }
    return first;
}

std::optional<std::string> DBAction::nameFromVeskoUserManageMobile(
    const std::optional<std::string>& mobile) {
    if (!mobile)
        return std::nullopt;
    const Strings candidates = numberCandidates(*mobile);
    auto guard = lock();
    Statement select;
    if (prepare("select local_name,user_name from Vesko_User_Manage where phone = ?;", select) !=
        kSqlOk)
        return std::nullopt;
    for (const auto& candidate : candidates) {
        select.reset();
        select.bindText(1, std::string_view(candidate));
        std::optional<std::string> userName;
        while (select.step() == kSqlRow) {
            if (auto local = select.text(0); local && !local->empty()) {
                GlobalCache::cacheObject(*local, candidate, GlobalCache::kUserName);
                return local;
            }
            if (auto name = select.text(1); name && !name->empty())
                userName = std::move(name);
        }
        if (userName) {
            GlobalCache::cacheObject(*userName, candidate, GlobalCache::kUserName);
            return userName;
        }
    }
    return std::nullopt;
}

std::vector<Json> DBAction::nameByMobileArray(const std::optional<Strings>& numbers) {
    std::vector<Json> result;
    if (!numbers || numbers->empty())
        return result;
    auto guard = lock();
    Statement select;
    if (prepare("select local_name,user_name from Vesko_User_Manage where phone = ?;", select) !=
        kSqlOk)
        return result;
    for (const auto& number : *numbers) {
        if (number.empty())
            continue;
        std::optional<std::string> name = services_->getCacheNameByMobile(number);
        if (!name) {
            const Strings candidates = numberCandidates(number);
            for (std::size_t i = 0; i < candidates.size() && !name; ++i) {
                select.reset();
                select.bindText(1, std::string_view(candidates[i]));
                std::optional<std::string> userName;
                while (select.step() == kSqlRow) {
                    if (auto local = select.text(0); local && !local->empty()) {
                        name = std::move(local);
                        break;
                    }
                    if (auto account = select.text(1); account && !account->empty())
                        userName = std::move(account);
                }
                // The account's own name counts only when no form gave a
                // name the user chose.
                if (!name && i + 1 == candidates.size())
                    name = std::move(userName);
            }
            if (name)
                GlobalCache::cacheObject(*name, number, GlobalCache::kUserName);
        }
        if (name)
            result.push_back(Json{{number, *name}});
        else
            result.push_back(number);
    }
    return result;
}

std::string DBAction::displayNameForMobile(const std::string& number) {
    if (auto cached = services_->getCacheNameByMobile(number))
        return *cached;
    if (auto name = getTDNameByMobile(number); name && !name->empty()) {
        GlobalCache::cacheObject(*name, number, GlobalCache::kUserName);
        return *name;
    }
    return number;
}

std::optional<Json> DBAction::nameFromVeskoUserManageArrayMobile(
    const std::optional<Strings>& numbers) {
    if (!numbers || numbers->empty())
        return std::nullopt;
    Json vesko = Json::array(), veskoNames = Json::array();
    Json sms = Json::array(), smsNames = Json::array();
    for (const auto& entry : nameByMobileArray(numbers)) {
        const std::string number =
            entry.is_object() ? entry.begin().key() : entry.get<std::string>();
        const std::string name = displayNameForMobile(number);
        if (isVeskoUserForMobile(number)) {
            vesko.push_back(number);
            veskoNames.push_back(name);
        } else {
            sms.push_back(number);
            smsNames.push_back(name);
        }
    }
    return Json{{"VeskoArray", vesko},
                {"VeskoNameArray", veskoNames},
                {"SmsArray", sms},
                {"SmsNameArray", smsNames}};
}

DBAction::Strings DBAction::getAllUserByFlagIs0AndStatusIs1() {
    Strings phones;
    {
        auto guard = lock();
        Statement select;
        if (prepare("select distinct local_name,phone,label from Vesko_User_Manage where flag = "
                    "0 and status = 1",
                    select) != kSqlOk)
            return {};
        while (select.step() == kSqlRow)
            phones.push_back(select.text(1).value_or("kovara-error"));
    }
    // The address book's contents stay on the phone: nothing of them is logged.
    Strings jids;
    jids.reserve(phones.size());
    for (const auto& phone : phones)
        jids.push_back(services_->getJIDWithCountryCode(phone));
    return jids;
}

namespace {

std::string labelWithoutLineBreaks(std::string label) {
    std::string out;
    out.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '\r') {
            out += ',';
            if (i + 1 < label.size() && label[i + 1] == '\n')
                ++i;
        } else if (label[i] == '\n') {
            out += ',';
        } else {
            out += label[i];
        }
    }
    return out;
}

}  // namespace

int DBAction::updateLocalAddressBookInfoForArray(const std::optional<std::vector<Json>>& rows) {
    if (!rows)
        return 1;
    if (rows->empty())
        return 0;
    auto guard = lock();
    const bool done = runInTransaction([&] {
        Statement update;
        // A dictionary without a name or an e-mail keeps the stored one.
        if (prepare("update Vesko_User_Manage set local_name = coalesce(?, local_name), email = "
                    "coalesce(?, email) where phone = ? and flag = ?;",
                    update) != kSqlOk)
            return false;
        for (const auto& row : *rows) {
            const auto phone = jsonMemberText(row, "update_phone");
            if (!phone || phone->empty())
                continue;
            const auto name = jsonMemberText(row, "update_name");
            const auto email = jsonMemberText(row, "update_email");
            update.bindText(1, name);
            update.bindText(2, email);
            update.bindText(3, std::string_view(*phone));
            update.bindText(4, std::string_view("0"));
            if (update.step() != kSqlDone)
                return false;
            update.reset();
        }
        return true;
    });
    return done ? 0 : 1;
}

int DBAction::updateLocalAddressBookLabelForArray(const std::optional<std::vector<Json>>& rows) {
    if (!rows)
        return 1;
    if (rows->empty())
        return 0;
    auto guard = lock();
    const bool done = runInTransaction([&] {
        Statement update;
        if (prepare("update Vesko_User_Manage set label = coalesce(?, label) where phone = ? and "
                    "flag = ?;",
                    update) != kSqlOk)
            return false;
        for (const auto& row : *rows) {
            const auto phone = jsonMemberText(row, "mobile");
            if (!phone || phone->empty())
                continue;
            std::optional<std::string> label = jsonMemberText(row, "label");
            if (label)
                label = labelWithoutLineBreaks(*label);
            update.bindText(1, label);
            update.bindText(2, std::string_view(*phone));
            update.bindText(3, std::string_view("0"));
            if (update.step() != kSqlDone)
                return false;
            update.reset();
        }
        return true;
    });
    return done ? 0 : 1;
}

bool DBAction::isMyLocalContactForMobile(const std::optional<std::string>& number) {
    if (!number || ids::isServiceAccount(*number))
        return false;
    const auto forms = services_->dealWithRegStatusCountryCodeForArray({*number});
    auto guard = lock();
    Statement select;
    if (prepare("select * from Vesko_User_Manage where phone = ? and flag = 0;", select) != kSqlOk)
        return false;
    for (const auto& form : forms) {
        select.reset();
        select.bindText(1, std::string_view(form));
        if (select.step() == kSqlRow)
            return true;
    }
    return false;
}

bool DBAction::deleteAllEnterData() {
    auto guard = lock();
    return runInTransaction([&] {
        for (const char* sql :
             {"delete from Enter_Info_Table", "delete from Contact_Info_Table",
              "delete from Organization_Structure_Table", "delete from Virtual_Professional_Table",
              "delete from Person_Organization_Table", "delete from Person_Virtual_Table"}) {
            Statement statement;
            if (prepare(sql, statement) != kSqlOk || statement.step() != kSqlDone)
                return false;
        }
        return true;
    });
}
