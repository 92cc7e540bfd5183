#pragma once
// Category Expert of DBAction: the questions the expert directory, the chat
// screens and the chat cells ask about a person again and again, answered
// from the mobile index of the default enterprise (rebuilt with every build
// of the organisation tree) and the person's department and subject-group
// links.

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Json.h"
#include "store/contacts/DBActionCategory.h"
#include "store/contacts/MobileSuffixDicData.h"

class DBActionExpert : public DBActionCategory<DBActionExpert> {
  public:
    contacts::MobileSuffixDicData& contactUserInfo() { return contactUserInfo_; }
    const contacts::MobileSuffixDicData& contactUserInfo() const { return contactUserInfo_; }

    // Rebuilds the mobile index from the default enterprise's employees; the
    // index keeps its buckets when the table cannot be read.
    void addTDLevelToDept();
    // The indexed people among the mobiles, each with its "deptname" ("" when
    // unknown), in the given order; mobiles not indexed are left out.
    std::vector<foundation::Json> getTDUserInfoByMobiles(const std::vector<std::string>& mobiles);
    // "" for an empty mobile; nothing when the index does not hold it.
    std::optional<std::string> getTDNameByMobile(const std::string& mobile);
    // "<department>_<name>", or the mobile when the person has no department.
    std::string getIMInfoMsgNameByInfo(const contacts::PersonEntry& entry);
    // The chat cell's label: computed once per indexed mobile, else the mobile.
    std::string getTDMsgCellNameByMobile(const std::string& mobile);
    int countAllEnterNum();
    // {expertsInfoArr, virtualIdSet} for the experts of the server's list
    // (PHONE_NO, IS_DEPT_INTERFACE, ICR) that the index marks as experts.
    foundation::Json getExpertListInfoByDeptID(const std::string& enterCode,
                                               const foundation::Json& expertIdsInfo);

    // Forgets every computed chat-cell label.
    void clearMsgDeptNameInfo();

  private:
    // The first department code of the employee in the enterprise, if any.
    std::optional<std::string> departmentOf(const std::string& enterCode, const std::string& empid);

    contacts::MobileSuffixDicData contactUserInfo_;
    std::mutex labelMutex_;
    std::unordered_map<std::string, std::string> msgDeptNameInfo_;  // guarded by labelMutex_
};
