#pragma once
// The date lines of a chat's rows, by one rule wherever a list begins (a
// first page, an older page, one arrival, a reopened or restarted chat): a
// row's date line depends on the row above it alone, through the same sender
// for both. Own rows are the user's; a received row is its sender's; the
// notices (rows of neither side) are all one sender of their own, whatever
// mobile reception wrote into them, so a notice under a person's row, and a
// person's row under a notice, always show their time.
//
// Like `MySingletonTDMsg::dealWithShowMsgDateByNewList`, whose time rule and
// cell time it uses, it writes the user's mobile into own rows.

#include <optional>
#include <string>
#include <vector>

#include "app/MySingletonTDMsg.h"

namespace chatdates {

// Who the notices are for the date line: no mobile reads so.
inline constexpr const char* kNoticeSender = "notice";

// The sender a row counts as.
template <class Record>
std::optional<std::string> senderOf(const Record& record, const std::string& ownMobile) {
    if (!record.mFrom || *record.mFrom == "2")
        return record.mPhoneJID;
    if (*record.mFrom == "1")
        return ownMobile;
    return std::string(kNoticeSender);
}

// Sets `isShowMsgDate` and `mTDDate` of every record of `list` (in display
// order), given the record shown just above the first (null: none).
template <class Record>
void setDateLines(const MySingletonTDMsg& rules, const std::string& ownMobile,
                  std::vector<Record>& list, const Record* previous) {
    std::optional<std::string> preDate;
    std::optional<std::string> preSender;
    if (previous) {
        preDate = previous->mDate;
        preSender = senderOf(*previous, ownMobile);
    }
    for (Record& record : list) {
        if (record.mFrom == std::optional<std::string>("1"))
            record.mPhoneJID = ownMobile;
        const auto sender = senderOf(record, ownMobile);
        const bool show = rules.isShowMsgDateByNewDate(record.mDate, sender, preDate, preSender);
        preDate = record.mDate;
        preSender = sender;
        record.mTDDate = rules.getMsgInfoCellDate(record.mDate);
        record.isShowMsgDate = show;
    }
}

}  // namespace chatdates
