#pragma once
// An in-memory stand-in for the contacts store: known registered numbers, a
// schema version and a log of the calls made.

#include <map>
#include <mutex>
#include <set>

#include "app/IdRules.h"
#include "app/neighbours/ContactsStore.h"

class FakeContactsStore : public ContactsStore {
  public:
    std::optional<std::string> version = "11";
    std::set<std::string> registered;          // numbers known as registered users
    std::map<std::string, std::string> names;  // number -> display name
    std::vector<std::string> calls;            // names of the calls, in order

    void resetDb() override { log("resetDb"); }
    void loadOrgTree() override { log("loadOrgTree"); }
    void deleteRepeatLogFroContactInfoTable() override {
        log("deleteRepeatLogFroContactInfoTable");
    }
    void deleteRepeatLogFromVeskoUserManageFlag(const std::string&) override {
        log("deleteRepeatLogFromVeskoUserManageFlag");
    }
    std::optional<std::vector<std::string>> searchVeskoUserManageFlag(
        const std::string&, const std::string& status) override {
        log("searchVeskoUserManageFlag");
        if (status != "1")
            return std::vector<std::string>{};
        return std::vector<std::string>(registered.begin(), registered.end());
    }
    std::vector<foundation::Json> phoneBook;  // rows given to insertVeskoUserManageForArray
    std::string phoneBookFlag;
    int insertVeskoUserManageForArray(const std::vector<foundation::Json>& rows,
                                      const std::string& flag) override {
        log("insertVeskoUserManageForArray");
        std::lock_guard lock(mutex_);
        phoneBookFlag = flag;
        phoneBook.insert(phoneBook.end(), rows.begin(), rows.end());
        return 0;
    }
    int updateRegistSatusForArray(const std::vector<std::string>& numbers,
                                  const std::string&) override {
        log("updateRegistSatusForArray");
        std::lock_guard lock(mutex_);
        registered.insert(numbers.begin(), numbers.end());
        return 0;
    }
    std::vector<std::string> getAllUserByFlagIs0AndStatusIs1() override {
        log("getAllUserByFlagIs0AndStatusIs1");
        return {registered.begin(), registered.end()};
    }
    std::vector<foundation::Json> enterInfoFromContactInfoTableMobile(const std::string&) override {
        return {};
    }
    std::optional<std::string> versionForDb() override { return version; }
    void initialUserDBArray() override { log("initialUserDBArray"); }
    std::optional<std::string> veskoUserForMobile(const std::string& number) override {
        if (ids::isServiceAccount(number))
            return number;
        std::lock_guard lock(mutex_);
        if (registered.count(number))
            return number;
        return std::nullopt;
    }
    bool isVeskoUserForMobile(const std::string& number) override {
        return veskoUserForMobile(number).has_value();
    }
    std::optional<std::string> getTDNameByMobile(const std::string& number) override {
        if (number.empty())
            return "";
        auto it = names.find(number);
        if (it == names.end())
            return std::nullopt;
        return it->second;
    }
    std::string getTDMsgCellNameByMobile(const std::string& number) override {
        auto it = names.find(number);
        return it == names.end() ? number : it->second;
    }
    std::string getTDDeptNameByOrgCode(const std::string&, const std::string&) override {
        return "";
    }

  private:
    void log(const char* call) {
        std::lock_guard lock(mutex_);
        calls.emplace_back(call);
    }
    std::mutex mutex_;
};
