#pragma once
// Display rules every chat screen shares: which messages show a date line and
// what it says, the vibration of a shake message, the department-and-name
// line above a received message, preview picture names, and expert names.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Label.h"

inline constexpr const char* kDeptIdPrefix = "dept_";
inline constexpr int kVibrateSystemSoundId = 4095;

class MySingletonTDMsg : public MySingletonCategory<MySingletonTDMsg> {
  public:
    using Text = std::optional<std::string>;

    // Sets the date line and the cell time of every record of the list, and
    // the sender of own records. Records are the store's message records
    // (fields mDate, mPhoneJID, mFrom, mTDDate, isShowMsgDate).
    template <class Record>
    void dealWithShowMsgDateByNewList(std::vector<Record>& list, const Record* previous);

    // A message shows a date line when it is the first, comes from another
    // sender than the one before, or is more than 5 minutes after it.
    bool isShowMsgDateByNewDate(const Text& newDate, const Text& newPhoneJID, const Text& preDate,
                                const Text& prePhoneJID) const;
    // "HH:mm" today, "MM-dd HH:mm" this year, else "yyyy-MM-dd HH:mm".
    std::string getMsgInfoCellDate(const Text& date) const;

    // Vibrates once per burst of shakes at most a second apart, and only
    // while the app is in the foreground.
    void shakeDeviceForShakeMsg();

    std::shared_ptr<ui::Label> IMCellTDDeptAndUserNameByMobile(const std::string& mobile);
    double getTDDeptAndUserNameDiffCellHeight() const { return 30; }
    // Received chat and room messages show the name line.
    template <class Record>
    bool TDDisplayOrHiddenUserOrgByMessage(const Record& record) const {
        return record.mFrom == Text("2") &&
               (record.mMode == Text("room") || record.mMode == Text("chat"));
    }
    // "previewImage_<yyyyMMddHHmmss>.jpg".
    std::string TDGetPreviewImageName() const;
    std::string getExpertNameById(const Text& id);
    std::string getDeptIdPrefix() const { return kDeptIdPrefix; }

  private:
    std::string ownMobile();

    std::mutex mutex_;
    std::optional<foundation::Date> lastPlayDate_;  // guarded by mutex_
};

template <class Record>
void MySingletonTDMsg::dealWithShowMsgDateByNewList(std::vector<Record>& list,
                                                    const Record* previous) {
    if (list.empty())
        return;
    Text preDate;
    Text preJID;
    if (previous) {
        preDate = previous->mDate;
        preJID = previous->mPhoneJID;
        if (previous->mFrom && *previous->mFrom != "2")
            preJID = ownMobile();
    }
    for (Record& record : list) {
        if (record.mFrom == Text("1"))
            record.mPhoneJID = ownMobile();
        const bool show = isShowMsgDateByNewDate(record.mDate, record.mPhoneJID, preDate, preJID);
        preDate = record.mDate;
        preJID = record.mPhoneJID;
        record.mTDDate = getMsgInfoCellDate(record.mDate);
        record.isShowMsgDate = show;
    }
}
