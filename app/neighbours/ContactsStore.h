#pragma once
// What the application core and the message store ask of the contacts and
// directory store (`DBAction`). The store implements this; until it is wired
// in, tests use FakeContactsStore.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

class ContactsStore {
  public:
    virtual ~ContactsStore() = default;

    // Closes the connection; the next use opens the current user's file.
    virtual void resetDb() = 0;
    virtual void loadOrgTree() = 0;
    virtual void deleteRepeatLogFroContactInfoTable() = 0;
    // Flag "0": numbers from the phone's address book, "1": of the directory.
    virtual void deleteRepeatLogFromVeskoUserManageFlag(const std::string& flag) = 0;
    // Adds known-number rows ("mobile", "local_name", "email") with the flag;
    // numbers of the phone book already held are skipped. 0 on success.
    virtual int insertVeskoUserManageForArray(const std::vector<foundation::Json>& rows,
                                              const std::string& flag) = 0;
    // Numbers of the known-number rows with that flag and registration status.
    virtual std::optional<std::vector<std::string>> searchVeskoUserManageFlag(
        const std::string& flag, const std::string& status) = 0;
    // 0 on success, 1 on failure.
    virtual int updateRegistSatusForArray(const std::vector<std::string>& numbers,
                                          const std::string& flag) = 0;
    virtual std::vector<std::string> getAllUserByFlagIs0AndStatusIs1() = 0;
    virtual std::vector<foundation::Json> enterInfoFromContactInfoTableMobile(
        const std::string& mobile) = 0;
    // The schema version stored in the database; nothing when unreadable.
    virtual std::optional<std::string> versionForDb() = 0;
    // Adds the current user to "User_DB_Array", keeping at most three users.
    virtual void initialUserDBArray() = 0;
    // The form under which the number is a known registered user.
    virtual std::optional<std::string> veskoUserForMobile(const std::string& number) = 0;
    virtual bool isVeskoUserForMobile(const std::string& number) = 0;
    virtual std::optional<std::string> getTDNameByMobile(const std::string& number) = 0;
    virtual std::string getTDMsgCellNameByMobile(const std::string& number) = 0;
    virtual std::string getTDDeptNameByOrgCode(const std::string& orgCode,
                                               const std::string& deptId) = 0;
};
