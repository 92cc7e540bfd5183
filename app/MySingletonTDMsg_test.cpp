/*
 * Checks the chat display rules through the fixture's app object: date lines, cell times, shake
 * vibration, expert names and the name line above a message. The date-line rule is tested with
 * fixed cases and then against the date formatter around clock changes in several zones. The other
 * tests rely on what the fixture supplies: a settable clock, a vibrator that records its requests
 * and a contacts store filled with names. The expected times hold only while that clock stands on
 * 3 May 2016.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/DateFormatter.h"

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
    // Starts as true, so a false found after a list was processed must have been written by the
    // code under test.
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
    // Own messages take this mobile as their sender, which the list test expects to find in the
    // records.
    TDMsgTest() { app.setUserMobile("13800000000"); }
};

TEST_F(TDMsgTest, DateLinesBetweenMessages) {
    struct Case {
        Text newDate, newJID, preDate, preJID;
        bool shown;
    };
    // The limit is strict: 300 seconds show no line, 301 do. A different sender decides before the
    // times are compared, hence a line at the very same second. The previous date's length is
    // checked before the new one's, so a short previous date shows a line while a short new date
    // hides it.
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

// Dates are read by hand where they can be; the answer is the date
// formatter's in every zone, across summer-time changes too, and for dates
// it reads and the hand reading does not.
TEST_F(TDMsgTest, DateLinesAgreeWithTheDateFormatterInEveryZone) {
    // Shanghai keeps one offset throughout, so its wall times are subtracted directly. The other
    // three zones change their clocks near some of the moments, where the code has to fall back on
    // the formatter; Lord Howe moves by only half an hour.
    const char* const zones[] = {"Asia/Shanghai", "Europe/Berlin", "America/New_York",
                                 "Australia/Lord_Howe"};
    // An hour before the summer-time changes of 2016 (UTC), and a plain day.
    const char* const moments[] = {
        "2016-03-27 00:00:00", "2016-10-30 00:00:00", "2016-03-13 06:00:00", "2016-11-06 05:00:00",
        "2016-04-02 14:00:00", "2016-10-01 14:30:00", "2016-05-03 10:00:00"};
    // 299 and 301 lie on either side of the five-minute limit, and 3899 and 3901 do the same with
    // an hour added: when clocks go back an hour in between, 3899 real seconds read as 299 on the
    // wall. 86401 is one second over a day, beyond which the code answers without asking for
    // offsets.
    const int gaps[] = {0, 240, 299, 301, 3840, 3899, 3901, 86401};
    const auto utc = foundation::TimeZone::utc();
    for (const char* zoneName : zones) {
        foundation::ScopedLocalTimeZone zone(zoneName);
        // Taken after the scoped zone is in place, so that it is the zone under test.
        const auto local = foundation::TimeZone::local();
        for (const char* moment : moments) {
            const auto start = foundation::parseDate(moment, "yyyy-MM-dd HH:mm:ss", utc).value();
            // Sixty steps of 120 seconds move the earlier message from an hour before a change to
            // 58 minutes after it.
            for (int step = 0; step < 60; ++step) {
                const auto earlier =
                    foundation::Date::fromSecondsSince1970(start.secondsSince1970() + step * 120);
                for (int gap : gaps) {
                    const auto later =
                        foundation::Date::fromSecondsSince1970(earlier.secondsSince1970() + gap);
                    const std::string a = foundation::formatDate(later, "yyyy-MM-dd HH:mm:ss");
                    const std::string b = foundation::formatDate(earlier, "yyyy-MM-dd HH:mm:ss");
                    const auto pa = foundation::parseDate(a, "yyyy-MM-dd HH:mm:ss", local);
                    const auto pb = foundation::parseDate(b, "yyyy-MM-dd HH:mm:ss", local);
                    // The expectation comes from the texts parsed back, not from the gap. A wall
                    // time that occurs twice in autumn does not say which of the two it was, so
                    // the real gap may not be recoverable from the texts.
                    const bool expected = std::fabs(pa->secondsSince(*pb)) > 300;
                    EXPECT_EQ(app.isShowMsgDateByNewDate(a, "x", b, "x"), expected)
                        << zoneName << ": " << a << " after " << b;
                }
            }
        }
    }
    struct Case {
        const char* newDate;
        const char* preDate;
        bool shown;
    };
    // Times the hand reading rejects go to the formatter, and a date it cannot read either shows
    // no line, even nine minutes apart. The century years test the leap rule: from 23:59 on 28
    // February to 00:03 on 1 March is 4 minutes in 1900, but a day and 4 minutes in 2000.
    const Case unusual[] = {
        {"2016-02-30 10:09:00", "2016-02-29 10:00:00", false},  // no such day
        {"2016-02-29 10:09:00", "2016-02-29 10:00:00", true},   // a leap day
        {"2015-02-29 10:09:00", "2015-02-28 10:00:00", false},
        {"2016-05-03 24:00:00", "2016-05-03 23:50:00", false},
        {"2016-05-03 10:0a:00", "2016-05-03 09:50:00", false},
        {"2016-5-3 10:09:00 xx", "2016-05-03 09:50:00", false},
        {"1900-03-01 00:03:00", "1900-02-28 23:59:00", false},  // 1900 was no leap year
        {"2000-03-01 00:03:00", "2000-02-28 23:59:00", true},   // 2000 was one
    };
    for (const Case& c : unusual) {
        EXPECT_EQ(app.isShowMsgDateByNewDate(std::string(c.newDate), std::string("x"),
                                             std::string(c.preDate), std::string("x")),
                  c.shown)
            << c.newDate << " after " << c.preDate;
    }
}

TEST_F(TDMsgTest, AListTakesItsSendersAndCellTimes) {
    // A previous record not marked "2" counts as the user's own, so its stored sender is replaced
    // by the own mobile before the comparison. Were "ignored" compared, the first record would
    // show a line.
    const Record previous = record("2016-05-03 14:00:00", "ignored", "1");
    std::vector<Record> list = {
        record("2016-05-03 14:02:00", "", "1"),             // own, right after an own one
        record("2016-05-03 14:02:30", "13900000000", "2"),  // received: another sender
        record("2016-05-01 09:30:00", "13900000000", "2"),
        record("short", "13900000000", "2"),
    };
    // Each record is compared with the one before it after that one's sender was filled in, so the
    // second is measured against the own mobile, not the empty text.
    app.dealWithShowMsgDateByNewList(list, &previous);
    EXPECT_EQ(list[0].mPhoneJID, "13800000000");
    EXPECT_FALSE(list[0].isShowMsgDate);
    EXPECT_TRUE(list[1].isShowMsgDate);
    // Same day keeps the hour and minute, same year drops only the year, and a text of 18
    // characters or fewer is returned unchanged.
    EXPECT_EQ(list[0].mTDDate, "14:02");
    EXPECT_EQ(list[2].mTDDate, "05-01 09:30");
    EXPECT_FALSE(list[3].isShowMsgDate);
    EXPECT_EQ(list[3].mTDDate, "short");

    std::vector<Record> first = {record("2015-12-31 23:59:00", "a", "2")};
    // The cast is needed because the record type cannot be deduced from a bare nullptr. Without a
    // previous record the first message shows its line.
    app.dealWithShowMsgDateByNewList(first, static_cast<const Record*>(nullptr));
    EXPECT_TRUE(first[0].isShowMsgDate);
    EXPECT_EQ(first[0].mTDDate, "2015-12-31 23:59");
    EXPECT_EQ(app.getMsgInfoCellDate(std::nullopt), "");
}

TEST_F(TDMsgTest, ShakesVibrateOncePerBurst) {
    // Offsets count from one fixed start, not from the shake before.
    const auto at = [&](double seconds) {
        clock->setWallTime(chinaTime("2016-05-03 14:07:55") +
                           std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        app.shakeDeviceForShakeMsg();
    };
    // A suppressed shake still moves the remembered time. The one at 2.1 is therefore silent, 0.8
    // after its predecessor, although more than a second has passed since the last vibration.
    at(0);
    at(0.5);  // burst
    at(1.3);  // 0.8 after the one before: still the same burst
    at(2.1);
    at(3.6);  // 1.5 after the last: vibrates again
    EXPECT_EQ(vibrator->requests(), (std::vector<std::string>{"sound 4095", "sound 4095"}));
    app.setApplicationActive(false);
    // 6.4 seconds after the last shake this would vibrate, so the unchanged count is due to the
    // inactive app alone.
    at(10);
    EXPECT_EQ(vibrator->requests().size(), 2u);
    app.setApplicationActive(true);
}

TEST_F(TDMsgTest, NamesOfExpertsAndDepartments) {
    contacts->names["13900000000"] = "Expert";
    EXPECT_EQ(app.getExpertNameById("13900000000"), "Expert");
    // The prefix sends this id to the department lookup as "42" instead of the name lookup; the
    // test supplies no department, so the name is empty.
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
    // One line is 15.6 points high here, under the cap of 30, so the height is that of the text.
    EXPECT_DOUBLE_EQ(label->frame().size.height, 13 * 1.2);
    EXPECT_EQ(app.getTDDeptAndUserNameDiffCellHeight(), 30);
    // The system account that sends project steps and tasks goes by its name.
    contacts->names["900"] = "900";
    // The store was given "900" as the name, so the fixed name shows that system accounts bypass
    // it.
    EXPECT_EQ(app.IMCellTDDeptAndUserNameByMobile("900")->text(), "系统消息");
    EXPECT_TRUE(app.TDDisplayOrHiddenUserOrgByMessage(record({}, {}, "2", "room")));
    // Each refused record breaks one condition only: this one was not received, the next has a
    // mode other than room or chat.
    EXPECT_FALSE(app.TDDisplayOrHiddenUserOrgByMessage(record({}, {}, "1", "chat")));
    EXPECT_FALSE(app.TDDisplayOrHiddenUserOrgByMessage(record({}, {}, "2", "gs")));
    EXPECT_EQ(app.TDGetPreviewImageName(), "previewImage_20160503140755.jpg");
}

}  // namespace
