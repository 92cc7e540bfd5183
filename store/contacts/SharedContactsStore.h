#pragma once
// What the application core and the message store ask of the contacts store,
// answered by the shared DBAction of the moment: the installed object stays
// the same while resetDb() swaps the store behind it. A call while there is
// no store (no user, or a new file that could not be made) answers empty.

#include "app/neighbours/ContactsStore.h"

namespace contacts {

class SharedContactsStore : public ContactsStore {
  public:
    void resetDb() override;
    void loadOrgTree() override;
    void deleteRepeatLogFroContactInfoTable() override;
    void deleteRepeatLogFromVeskoUserManageFlag(const std::string& flag) override;
    std::optional<std::vector<std::string>> searchVeskoUserManageFlag(
        const std::string& flag, const std::string& status) override;
    int insertVeskoUserManageForArray(const std::vector<foundation::Json>& rows,
                                      const std::string& flag) override;
    int updateRegistSatusForArray(const std::vector<std::string>& numbers,
                                  const std::string& flag) override;
    std::vector<std::string> getAllUserByFlagIs0AndStatusIs1() override;
    std::vector<foundation::Json> enterInfoFromContactInfoTableMobile(
        const std::string& mobile) override;
    std::optional<std::string> versionForDb() override;
    void initialUserDBArray() override;
    std::optional<std::string> veskoUserForMobile(const std::string& number) override;
    bool isVeskoUserForMobile(const std::string& number) override;
    std::optional<std::string> getTDNameByMobile(const std::string& number) override;
    std::string getTDMsgCellNameByMobile(const std::string& number) override;
    std::string getTDDeptNameByOrgCode(const std::string& orgCode,
                                       const std::string& deptId) override;
};

}  // namespace contacts
