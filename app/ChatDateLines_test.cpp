#include "app/ChatDateLines.h"

#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"

namespace {

using Text = std::optional<std::string>;

struct Record {
    Text mDate;
    Text mPhoneJID;
    Text mFrom;
    Text mTDDate;
    bool isShowMsgDate = true;
};

Record record(Text date, Text jid, Text from) {
    Record r;
    r.mDate = std::move(date);
    r.mPhoneJID = std::move(jid);
    r.mFrom = std::move(from);
    return r;
}

constexpr const char* kOwn = "13800000000";

class ChatDateLinesTest : public CoreServicesTest {};

// A row's date line depends on the row above alone: wherever a list is cut
// (an older page, one arrival), the lines are those of the whole list. The
// notices (neither side) are one sender of their own, whatever mobile they
// were stored under; own rows are the user's whatever the store says.
TEST_F(ChatDateLinesTest, TheSameLinesWhereverAListBegins) {
    const std::vector<Record> rows = {
        record("2016-05-03 14:00:00", kOwn, "3"),             // a notice under the own mobile
        record("2016-05-03 14:01:00", "13900000000", "1"),    // own (the peer's mobile stored)
        record("2016-05-03 14:02:00", "13900000000", "1"),
        record("2016-05-03 14:03:00", "900", "5001"),         // a server notice
        record("2016-05-03 14:04:00", kOwn, "3"),
        record("2016-05-03 14:05:00", "13900000000", "2"),    // received
        record("2016-05-03 14:06:00", "13900000000", "2"),
        record("2016-05-03 14:07:00", "900", "5001"),
        record("2016-05-03 14:08:00", "13900000000", "2"),
        record("2016-05-03 14:20:00", "13900000000", "2"),    // 12 minutes on
        record("2016-05-03 14:21:00", kOwn, "1"),
    };
    const std::vector<bool> expected = {true, true,  false, true, false, true,
                                        false, true, true,  true, true};
    std::vector<Record> whole = rows;
    chatdates::setDateLines(app, kOwn, whole, static_cast<const Record*>(nullptr));
    std::vector<bool> shown;
    for (const Record& r : whole)
        shown.push_back(r.isShowMsgDate);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(whole[1].mPhoneJID, kOwn);
    for (std::size_t cut = 1; cut < rows.size(); ++cut) {
        std::vector<Record> top(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<Record> bottom(rows.begin() + static_cast<std::ptrdiff_t>(cut), rows.end());
        chatdates::setDateLines(app, kOwn, top, static_cast<const Record*>(nullptr));
        chatdates::setDateLines(app, kOwn, bottom, &top.back());
        for (std::size_t i = 0; i < bottom.size(); ++i)
            EXPECT_EQ(bottom[i].isShowMsgDate, expected[cut + i])
                << "cut at " << cut << ", row " << cut + i;
    }
    // One at a time, as arrivals come.
    std::vector<Record> live;
    for (const Record& r : rows) {
        std::vector<Record> one{r};
        chatdates::setDateLines(app, kOwn, one, live.empty() ? nullptr : &live.back());
        live.push_back(one.front());
    }
    for (std::size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(live[i].isShowMsgDate, expected[i]) << "arriving row " << i;
}

}  // namespace
