#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"

namespace {

using Text = std::optional<std::string>;

// The fields of the store's message record these rules read and write.
struct Record {
    Text mDate;
    Text mPhoneJID;
    Text mFrom;
    Text mMode;
    Text mTDDate;
    bool isShowMsgDate = true;
};

Record record(Text date, Text jid, Text from, Text mode = std::nullopt) {
    Record r;
    r.mDate = std::move(date);
    r.mPhoneJID = std::move(jid);
    r.mFrom = std::move(from);
    r.mMode = std::move(mode);
    return r;
}

class TDMsgTest : public CoreServicesTest {
  protected:
    TDMsgTest() { app.setUserMobile("13800000000"); }
};

TEST_F(TDMsgTest, DateLinesBetweenMessages) {
    struct Case {
        Text newDate, newJID, preDate, preJID;
        bool shown;
    };
    const Case cases[] = {
        {"2016-05-03 10:09:00", "a", std::nullopt, std::nullopt, true},   // first message
        {"2016-05-03 10:09:00", "a", "2016-05-03 10:02:00", "a", true},   // 7 minutes
        {"2016-05-03 10:05:00", "a", "2016-05-03 10:00:00", "a", false},  // exactly 5
        {"2016-05-03 10:05:01", "a", "2016-05-03 10:00:00", "a", true},
        {"2016-05-03 10:01:00", "b", "2016-05-03 10:01:00", "a", true},  // another sender
        {"2016-05-03 10:00:00", "a", "2016-05-03 09:56:00", "a",
         false},  // 4 minutes, over the hour
        // Minute fields alone would call these the same minute or close.
        {"2016-05-03 10:03:00", "a", "2016-05-02 10:04:00", "a", true},
        {"2016-05-03 11:02:00", "a", "2016-05-03 10:59:59", "a", false},
        {"2016-05-03", "a", "2016-05-03 10:00:00", "a", false},  // no full time
        {"2016-05-03 10:00:00", "a", "2016-05-03", "a", true},
        {"2016-05-03 10:00:00", "a", "2016-05-03 09:00:00", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app.isShowMsgDateByNewDate(c.newDate, c.newJID, c.preDate, c.preJID), c.shown)
            << c.newDate.value_or("-") << " after " << c.preDate.value_or("-");
    }
}

TEST_F(TDMsgTest, AListTakesItsSendersAndCellTimes) {
    const Record previous = record("2016-05-03 14:00:00", "ignored", "1");
    std::vector<Record> list = {
        record("2016-05-03 14:02:00", "", "1"),             // own, right after an own one
        record("2016-05-03 14:02:30", "13900000000", "2"),  // received: another sender
        record("2016-05-01 09:30:00", "13900000000", "2"),
        record("short", "13900000000", "2"),
    };
    app.dealWithShowMsgDateByNewList(list, &previous);
    EXPECT_EQ(list[0].mPhoneJID, "13800000000");
    EXPECT_FALSE(list[0].isShowMsgDate);
    EXPECT_TRUE(list[1].isShowMsgDate);
    EXPECT_EQ(list[0].mTDDate, "14:02");
    EXPECT_EQ(list[2].mTDDate, "05-01 09:30");
    EXPECT_FALSE(list[3].isShowMsgDate);
    EXPECT_EQ(list[3].mTDDate, "short");

    std::vector<Record> first = {record("2015-12-31 23:59:00", "a", "2")};
    app.dealWithShowMsgDateByNewList(first, static_cast<const Record*>(nullptr));
    EXPECT_TRUE(first[0].isShowMsgDate);
    EXPECT_EQ(first[0].mTDDate, "2015-12-31 23:59");
    EXPECT_EQ(app.getMsgInfoCellDate(std::nullopt), "");
}

TEST_F(TDMsgTest, ShakesVibrateOncePerBurst) {
    const auto at = [&](double seconds) {
        clock->setWallTime(chinaTime("2016-05-03 14:07:55") +
                           std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        app.shakeDeviceForShakeMsg();
    };
    at(0);
    at(0.5);  // burst
    at(1.3);  // 0.8 after the one before: still the same burst
    at(2.1);
    at(3.6);  // 1.5 after the last: vibrates again
    EXPECT_EQ(vibrator->requests(), (std::vector<std::string>{"sound 4095", "sound 4095"}));
    app.setApplicationActive(false);
    at(10);
    EXPECT_EQ(vibrator->requests().size(), 2u);
    app.setApplicationActive(true);
}

TEST_F(TDMsgTest, NamesOfExpertsAndDepartments) {
    contacts->names["13900000000"] = "Expert";
    EXPECT_EQ(app.getExpertNameById("13900000000"), "Expert");
    EXPECT_EQ(app.getExpertNameById("dept_42"), "");
    EXPECT_EQ(app.getExpertNameById(std::nullopt), "");
    EXPECT_EQ(app.getDeptIdPrefix(), "dept_");
}

TEST_F(TDMsgTest, TheNameLineAndItsRule) {
    contacts->names["13900000000"] = "Sales Zhang";
    auto label = app.IMCellTDDeptAndUserNameByMobile("13900000000");
    EXPECT_EQ(label->text(), "Sales Zhang");
    EXPECT_TRUE(label->font().bold);
    EXPECT_EQ(label->font().pointSize, 13);  // a screen of 320 points
    EXPECT_DOUBLE_EQ(label->frame().size.height, 13 * 1.2);
    EXPECT_EQ(app.getTDDeptAndUserNameDiffCellHeight(), 30);
    EXPECT_TRUE(app.TDDisplayOrHiddenUserOrgByMessage(record({}, {}, "2", "room")));
    EXPECT_FALSE(app.TDDisplayOrHiddenUserOrgByMessage(record({}, {}, "1", "chat")));
    EXPECT_FALSE(app.TDDisplayOrHiddenUserOrgByMessage(record({}, {}, "2", "gs")));
    EXPECT_EQ(app.TDGetPreviewImageName(), "previewImage_20160503140755.jpg");
}

}  // namespace
