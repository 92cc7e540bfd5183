// The work-item row: status texts and colours by kind, the badge by count,
// the handler line, the avatar id, the order marker and the reuse of a row.

#include "questions/lists/TDShortProCell.h"

#include <gtest/gtest.h>

#include "app/avatar/AvatarLoader.h"
#include "app/testing/CoreServicesTest.h"

namespace questions {
namespace {

using foundation::Json;

const ui::Color kRed = ui::Color::red();
const ui::Color kGreen = ui::Color::green();
const ui::Color kGrey = ui::Color::lightGray();

// The record goes to shortProcessRowStatus for kinds 5 and 6 and to questionRowStatus, together
// with the kind, for kinds 1 to 4. The colour is compared only when text is not empty, so the
// hidden cases leave it at its default.
struct StatusCase {
    int kind;
    Json record;
    const char* text;  // "" hides the status
    ui::Color color;
};

TEST(RowStatusTable, EachKindReadsItsOwnKeys) {
    // Some codes need a second key. Short-process status 5 is 处理中 with a current_handler_id and
    // 退单待撤单 when that id is empty or missing; question status 4 turns on handler in the same way.
    // With is_busi_order at 1, given as text or as a number, the kind decides instead of the
    // status: kind 2 shows 已结案 even at status 0, and kind 1 shows 处理中 even at status 3.
    const StatusCase cases[] = {
        // Short processes.
        {5, {{"sp_status", "0"}}, "待处理", kRed},
        {5, {{"sp_status", "1"}}, "处理中", kRed},
        {6, {{"sp_status", "2"}}, "申请办结", kGreen},
        {6, {{"sp_status", "3"}}, "已结案", kGrey},
        {6, {{"sp_status", "4"}}, "已撤单", kGrey},
        {5, {{"sp_status", "5"}, {"current_handler_id", "13800000002"}}, "处理中", kRed},
        {5, {{"sp_status", "5"}, {"current_handler_id", ""}}, "退单待撤单", kGreen},
        {5, {{"sp_status", "5"}}, "退单待撤单", kGreen},
        {5, {{"sp_status", "9"}}, "", {}},
        {5, {{"sp_status", 1}}, "处理中", kRed},  // a number reads as its text
        // Questions.
        {1, {{"question_status", "0"}, {"handler", "刘洋"}}, "处理中", kRed},
        {1, {{"question_status", "1"}}, "待处理", kRed},
        {2, {{"question_status", "3"}}, "已结案", kGrey},
        {2, {{"question_status", "4"}, {"handler", "刘洋"}}, "已退单", kGrey},
        {2, {{"question_status", "4"}}, "退单待撤单", kGreen},
        {2, {{"question_status", "5"}}, "已撤单", kGrey},
        {1, {{"question_status", "6"}}, "待结案", kGreen},
        {1, {{"question_status", "2"}}, "", {}},
        {1, {{"question_status", "7"}}, "", {}},
        {2, {{"question_status", "0"}, {"is_busi_order", "1"}}, "已结案", kGrey},
        {1, {{"question_status", "3"}, {"is_busi_order", "1"}}, "处理中", kRed},
        {1, {{"question_status", "3"}, {"is_busi_order", 1}}, "处理中", kRed},
        // Expert groups: no order rule, "4" is always returned.
        {4, {{"question_status", "4"}}, "已退单", kGrey},
        {3, {{"question_status", "3"}, {"is_busi_order", "1"}}, "已结案", kGrey},
    };
    for (const auto& c : cases) {
        // Names the record and kind in a failure message, since all cases run through the same
        // expectations.
        SCOPED_TRACE(c.record.dump() + " kind " + std::to_string(c.kind));
        const RowStatus status = c.kind >= 5 ? shortProcessRowStatus(c.record)
                                             : questionRowStatus(c.record, c.kind);
        EXPECT_EQ(status.text, c.text);
        if (*c.text)
            EXPECT_EQ(status.color, c.color);
    }
}

// Each test gets a new cell wired to the app's own avatar loader; a test that fills the cell more
// than once is therefore also exercising reuse.
class ShortProCellTest : public CoreServicesTest {
  protected:
    TDShortProCell cell{app.avatarLoader()};
    // Asks the loader which id it holds for the cell's image view, so tests can check whose avatar
    // was requested without comparing pictures.
    std::string avatarId() const { return app.avatarLoader().imgId(*cell.statusImageView()); }
};

// The format shortens with nearness: the same day gives hour and minute, the same year gives month
// and day, and another year gives the full date. Text that is not a date, such as 昨天, comes back
// unchanged.
TEST_F(ShortProCellTest, ExpertGroupTimesByDistanceFromToday) {
    const auto now = foundation::Date::now();  // 2016-05-03 14:07:55
    EXPECT_EQ(expertGroupRowTime("2016-05-03 09:05:00", now), "09:05");
    EXPECT_EQ(expertGroupRowTime("2016-03-04 09:05:00", now), "03/04");
    EXPECT_EQ(expertGroupRowTime("2015-03-04 09:05:00", now), "2015/03/04");
    EXPECT_EQ(expertGroupRowTime("昨天", now), "昨天");
    // Goes through the cell as well, which receives no `now` and has to take the current time
    // itself; the result must agree with the direct call above.
    cell.setCellInfo({{"asker", "王芳"}, {"serial_no", "G1"}, {"question_time", "2016-05-03 09:05:00"}},
                     kOpenExpertGroups);
    EXPECT_EQ(cell.timesLabel()->text(), "09:05");
}

TEST_F(ShortProCellTest, AShortProcessRowShowsItsRecord) {
    cell.setCellInfo({{"myName", "王芳"},
                      {"serial_no", "SP001"},
                      {"current_handler_name", "刘洋"},
                      {"current_handler_id", "13800000004"},
                      {"create_time", "2016-05-01 10:00"},
                      {"sp_status", "1"},
                      {"Look", "7"}},
                     kOpenShortProcesses);
    EXPECT_EQ(cell.nameLabel()->text(), "王芳[SP001]");
    EXPECT_EQ(cell.serialLabel()->text(), "处理人: 刘洋");
    EXPECT_EQ(cell.timesLabel()->text(), "2016-05-01 10:00");
    EXPECT_EQ(cell.statusNameLabel()->text(), "处理中");
    // Only asks that the id contains the handler's number, so the test does not depend on what
    // else the avatar id is made of.
    EXPECT_NE(avatarId().find("13800000004"), std::string::npos) << avatarId();
    EXPECT_FALSE(cell.badgeView()->isHidden());
    EXPECT_EQ(cell.badgeLabel()->text(), "7");
    EXPECT_TRUE(cell.orderView()->isHidden());
}

TEST_F(ShortProCellTest, NoHandlerOrADepartmentShowsTheDefaultAvatar) {
    // Three ways of having no person to show: a department id with an empty name, an empty id, and
    // neither key present. All must end in the empty avatar id and the text for no handler.
    for (const Json& record : {Json{{"current_handler_id", "dept_17"}, {"current_handler_name", ""}},
                               Json{{"current_handler_id", ""}}, Json::object()}) {
        cell.setCellInfo(record, kOpenShortProcesses);
        EXPECT_EQ(avatarId(), "") << record.dump();
        EXPECT_EQ(cell.serialLabel()->text(), "处理人:无");
    }
}

// The badge is hidden for zero, empty, missing and negative counts. Longer texts widen it and move
// its left edge left: x is 51 at width 18, 43 at 23 and 39 at 26. A count of 120 is shown as 99+.
TEST_F(ShortProCellTest, TheBadgeBySize) {
    struct Case {
        Json look;
        bool hidden;
        const char* text;
        ui::Rect frame;
    } cases[] = {{"0", true, "", {}},
                 {"", true, "", {}},
                 {nullptr, true, "", {}},
                 {"-3", true, "", {}},
                 {"7", false, "7", {51, 5, 18, 18}},
                 {"35", false, "35", {43, 5, 23, 18}},
                 {"120", false, "99+", {39, 4, 26, 15}}};
    for (const auto& c : cases) {
        Json record = {{"question_status", "1"}};
        // A null look stands for a record without the key, so the missing count is tested rather
        // than a null value.
        if (!c.look.is_null())
            record["Look"] = c.look;
        cell.setCellInfo(record, kOpenQuestions);
        SCOPED_TRACE(record.dump());
        EXPECT_EQ(cell.badgeView()->isHidden(), c.hidden);
        // For a hidden badge neither text nor frame is part of the contract, so the empty values
        // in those cases are not compared.
        if (!c.hidden) {
            EXPECT_EQ(cell.badgeLabel()->text(), c.text);
            EXPECT_EQ(cell.badgeView()->frame(), c.frame);
            // The image is positioned inside the badge, so it starts at 0, 0 and has to take the
            // badge's size whenever that changes.
            EXPECT_EQ(cell.badgeImageView()->frame(), (ui::Rect{0, 0, c.frame.width(), c.frame.height()}));
        }
    }
}

TEST_F(ShortProCellTest, ABusinessOrderPutsTheStatusLeftOfItsMarker) {
    // The positions checked below depend on the row's width, so the cell is sized and laid out
    // before it is filled.
    cell.setFrame({0, 0, 375, TDShortProCell::kRowHeight});
    cell.layoutSubviews();
    cell.setCellInfo({{"question_status", "1"}, {"is_busi_order", "1"}}, kClosedQuestions);
    EXPECT_FALSE(cell.orderView()->isHidden());
    const double statusX = cell.statusNameLabel()->frame().x();
    EXPECT_EQ(cell.statusNameLabel()->frame().maxX(), cell.orderView()->frame().x() - 5);
    // The handler line gives way to the status: its width follows the status label's left edge, so
    // it shrinks when the order marker pushes the status left.
    EXPECT_EQ(cell.serialLabel()->frame().width(), statusX - 70);
    // Status 1 alone would read 待处理; the order rule for the closed kind replaces it.
    EXPECT_EQ(cell.statusNameLabel()->text(), "已结案");

    // The same cell without the order key must undo the shift: the marker hides, the status ends
    // at 370 in the 375 wide row and the handler line is measured anew.
    cell.setCellInfo({{"question_status", "1"}}, kClosedQuestions);
    EXPECT_TRUE(cell.orderView()->isHidden());
    EXPECT_EQ(cell.statusNameLabel()->frame().maxX(), 375 - 5);
    EXPECT_EQ(cell.serialLabel()->frame().width(), cell.statusNameLabel()->frame().x() - 70);
}

// The label ends 5 points from the edge; the words in it start at its left
// and so end well clear of the window's edge, the longest status included.
TEST_F(ShortProCellTest, TheStatusWordsKeepClearOfTheRowsEdge) {
    // Status 5 without a handler gives 退单待撤单, the longest of the short-process texts.
    const Json records[] = {{{"sp_status", "0"}}, {{"sp_status", "2"}},
                            {{"sp_status", "5"}}};
    for (const Json& record : records) {
        SCOPED_TRACE(record.dump());
        cell.setCellInfo(record, kOpenShortProcesses);
        const ui::Label& status = *cell.statusNameLabel();
        EXPECT_EQ(status.textAlignment(), ui::TextAlignment::Left);
        // The very large limit leaves the text unconstrained, so this is the natural width of the
        // words and not that of the label.
        const double words = status.sizeThatFits({1e6, 1e6}).width;
        EXPECT_LE(status.frame().x() + words, cell.bounds().width() - 15) << status.text();
    }
}

TEST_F(ShortProCellTest, AReusedRowKeepsNothingOfItsPreviousRecord) {
    cell.setCellInfo({{"sp_status", "0"}, {"Look", "3"}}, kOpenShortProcesses);
    ASSERT_EQ(cell.statusNameLabel()->text(), "待处理");
    // Status 8 has no text and the record has no Look, so both the status and the badge must be
    // cleared actively or they would still show the first record.
    cell.setCellInfo({{"sp_status", "8"}}, kOpenShortProcesses);
    EXPECT_TRUE(cell.statusNameLabel()->isHidden());
    EXPECT_EQ(cell.statusNameLabel()->text(), "");
    EXPECT_TRUE(cell.badgeView()->isHidden());
    // A kind outside 1 to 6 is kept and draws nothing.
    cell.setCellInfo({{"sp_status", "0"}, {"myName", "x"}}, 9);
    EXPECT_EQ(cell.msgListType(), 9);
    // The brackets are left from the record before, which had neither a name nor a serial number.
    // Had kind 9 been drawn, the title would be x[].
    EXPECT_EQ(cell.nameLabel()->text(), "[]");
}

}  // namespace
}  // namespace questions
