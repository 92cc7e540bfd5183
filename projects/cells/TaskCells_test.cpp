// The two task rows: the business stages by number, the short date, the
// receivers line and the row heights, the room row handing its index back,
// and a picture of both rows in both places.

#include <gtest/gtest.h>

#include "platform/ui/TableView.h"
#include "projects/ProjectTexts.h"
#include "projects/cells/TDNPTaskCell.h"
#include "projects/cells/TDTaskTableViewCell.h"
#include "projects/testing/ProjectTest.h"

namespace projects {
namespace {

using foundation::Json;

TEST(TaskTexts, StagesDatesAndLeadingNumbers) {
    // "0" and "8" sit just outside the valid range. The empty text and "abc" hold no leading
    // digits, so they parse to 0 and name no stage, while " 3x" shows that the blank and the
    // trailing letter are ignored.
    struct Stage {
        const char* n;
        const char* name;  // "" none
    } stages[] = {{"1", "方案报价"}, {"2", "合同"}, {"7", "奖励发放"}, {"0", ""},
                  {"8", ""},        {"", ""},     {"abc", ""},     {" 3x", "发货"}};
    for (const auto& s : stages)
        EXPECT_EQ(businessStageName(s.n).value_or(""), s.name) << s.n;

    // The failures stop at different checks: the bare date at the length, the slashed one at the
    // first separator, and month 13 passes the shape but not the range.
    struct Date {
        const char* in;
        const char* out;
    } dates[] = {{"2016-12-31 18:00:00", "2016/12/31"}, {"2017-01-01 08:00:00", "2017/01/01"},
                 {"2017-01-01", ""},                     {"2017/01/01 08:00:00", ""},
                 {"2017-13-01 08:00:00", ""},            {"", ""}};
    for (const auto& d : dates)
        EXPECT_EQ(slashDate(d.in), d.out) << d.in;

    // After eighteen nines the value has passed the bound in leadingInt, so the nineteenth sets it
    // to that bound, 922337203685477571, and further digits leave it there.
    struct Int {
        const char* in;
        long long v;
    } ints[] = {{"42", 42}, {" 42", 42}, {"-1", -1}, {"+7x", 7}, {"abc", 0}, {"", 0},
                {"99999999999999999999999", 922337203685477571}};
    for (const auto& i : ints)
        EXPECT_EQ(leadingInt(i.in), i.v) << i.in;
}

// With receivers at 0 the list is present but empty, which is a different case from a missing
// member. The names R1, R2 and so on follow the order of the array, so a joined line also proves
// the order.
Json ordinaryTask(const char* status, const char* desc, int receivers) {
    Json names = Json::array();
    for (int i = 1; i <= receivers; ++i)
        names.push_back({{"PHONE_NO", "1380000000" + std::to_string(i)}, {"RECEIVER_NAME", "R" + std::to_string(i)}});
    return {{"TASK_ID", "K1"},       {"TASK_TYPE", "1"},        {"CREATOR_NAME", "张伟"},
            {"taskRECEIVER", names}, {"TASK_DESC", desc},       {"LIMIT_TIME", "2027-01-15 18:00:00"},
            {"TASK_STATUS", status}};
}

// Holds the four members setProjectForTaskCell reads; the stage is the one that varies between the
// tests.
Json businessTask(const char* stage) {
    return {{"TASK_ID", "K2"},
            {"TASK_TYPE", "2"},
            {"LIFECIRCLE", stage},
            {"FINISH_TIME", "2016-12-31 18:00:00"},
            {"ALLAUDITOR_NAME", "王芳,刘洋"},
            {"ALLATTACHES_NAME", "报价单.pdf"}};
}

class TaskCellsTest : public testing::ProjectTest {};

TEST_F(TaskCellsTest, OrdinaryRowShowsReceiversStateAndGrowsWithItsText) {
    EXPECT_EQ(TDTaskTableViewCell::receiverNames(ordinaryTask("0", "x", 3)), "R1,R2,R3");
    EXPECT_EQ(TDTaskTableViewCell::receiverNames(ordinaryTask("0", "x", 0)), "");
    // A text where the list belongs gives the loop nothing to visit, so the line stays empty.
    EXPECT_EQ(TDTaskTableViewCell::receiverNames(Json{{"taskRECEIVER", "oops"}}), "");
    struct Done {
        const char* status;
        const char* text;
    } done[] = {{"0", "未完成"}, {"1", "未完成"}, {"2", "未完成"}, {"3", "已完成"}, {"", "未完成"}};
    // "3" alone counts as done; an empty status falls on the unfinished side like the other
    // values.
    for (const auto& d : done)
        EXPECT_EQ(TDTaskTableViewCell::doneText(ordinaryTask(d.status, "x", 1)), d.text) << d.status;

    // The short text needs no more than the 20 the minimum allows, so the row stays at 100.
    EXPECT_EQ(TDTaskTableViewCell::getCellHeightFrom(ordinaryTask("0", "走访园区", 1), 320), 100);
    const std::string longText(300, 'W');
    const double h = TDTaskTableViewCell::getCellHeightFrom(ordinaryTask("0", longText.c_str(), 1), 320);
    // Measures at 300, the 320 row less the inset of 20, in the font the cell uses. The expected
    // height thus comes from the measurer and holds whatever the font's metrics are.
    const double measured = ui::TextMeasurer::current().size(longText, ui::Font::system(14), 300).height;
    // Guards the next check: at 20 or less the method would return the minimum of 100.
    EXPECT_GT(measured, 20);
    EXPECT_EQ(h, measured + 80);
}

// Names and descriptions are words: a member of another type shows as the
// row shows a missing one, never as data.
TEST_F(TaskCellsTest, OnlyTextsAreShownAsNamesAndDescriptions) {
    // A number, a list, an object and a null: four types that are not text, so memberWords turns
    // each into an empty text.
    for (const Json& value : {Json(15), Json::array({1}), Json{{"a", 1}}, Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        // One receiver, because a second would add a comma and the joined line would no longer be
        // empty.
        Json task = ordinaryTask("0", "x", 1);
        task["taskRECEIVER"][0]["RECEIVER_NAME"] = value;
        task["CREATOR_NAME"] = value;
        task["TASK_DESC"] = value;
        TDTaskTableViewCell row;
        row.setFrame({0, 0, 320, 100});
        row.setProjectForView(task, 0);
        EXPECT_EQ(row.nameLabel()->text(), "");
        EXPECT_EQ(row.contentLabel()->text(), "");
        EXPECT_EQ(row.toPersonLabel()->text(), "");
        // An unusable description must also give the height of an empty one, since the table asks
        // for the height apart from the cell's contents.
        EXPECT_EQ(TDTaskTableViewCell::getCellHeightFrom(task, 320),
                  TDTaskTableViewCell::getCellHeightFrom(ordinaryTask("0", "", 1), 320));

        // Two copies of the same task, one with the wrong type and one without the member.
        // Comparing the rows with each other avoids fixing what a row shows for a missing member,
        // such as the 附件 prefix that stays.
        Json business = businessTask("7"), missing = businessTask("7");
        for (const char* key : {"ALLAUDITOR_NAME", "ALLATTACHES_NAME"}) {
            business[key] = value;
            missing.erase(key);
        }
        TDNPTaskCell cell, bare;
        cell.setFrame({0, 0, 320, TDNPTaskCell::kListRowHeight});
        bare.setFrame({0, 0, 320, TDNPTaskCell::kListRowHeight});
        cell.setProjectForTaskCell(business);
        bare.setProjectForTaskCell(missing);
        EXPECT_EQ(cell.handleLabel()->text(), bare.handleLabel()->text());
        EXPECT_EQ(cell.fileNameLabel()->text(), bare.fileNameLabel()->text());
        // Matters for the first value: read through memberText, the number would appear here as
        // text.
        EXPECT_EQ(cell.handleLabel()->text().find("15"), std::string::npos);
    }
}

TEST_F(TaskCellsTest, BusinessRowInTheListAndInTheRoom) {
    TDNPTaskCell cell;
    cell.setFrame({0, 0, 320, TDNPTaskCell::kListRowHeight});
    cell.setProjectForTaskCell(businessTask("7"));
    EXPECT_EQ(cell.statusLabel()->text(), "奖励发放");
    EXPECT_EQ(cell.timeLabel()->text(), "2016/12/31");
    EXPECT_EQ(cell.handleLabel()->text(), "王芳,刘洋");
    EXPECT_EQ(cell.fileNameLabel()->text(), "附件: 报价单.pdf");
    EXPECT_FALSE(cell.clickBtn()->isEnabled());
    EXPECT_TRUE(cell.isShowLabel()->isHidden());
    // Refilling the same cell also shows that the caption replaces the earlier stage name.
    cell.setProjectForTaskCell(businessTask("8"));
    EXPECT_EQ(cell.statusLabel()->text(), "项目阶段");  // an unknown stage keeps the caption

    // The same cell now changes from list to room use, so the checks below also cover the switch
    // of button state and layout.
    MessageInfo notice;
    notice.mQueState = "3";
    notice.mICTOptime = "2017-01-01 08:00:00";
    notice.mICTProcessor = "刘洋";
    notice.mQueStype = "";
    notice.isShowMsgDate = false;
    std::vector<int> opened;
    // Must precede setProjectForCell, which reads the stored notice; in the other order the row
    // would show an empty one.
    cell.setMInfo(notice);
    cell.setGotoTaskDetail([&opened](int row) { opened.push_back(row); });
    cell.setProjectForCell(4);
    EXPECT_EQ(cell.statusLabel()->text(), "发货");
    EXPECT_EQ(cell.timeLabel()->text(), "2017/01/01");
    // Row 4 plus the offset of 1234500.
    EXPECT_EQ(cell.clickBtn()->tag(), 1234504);
    EXPECT_TRUE(cell.clickBtn()->isEnabled());
    cell.clickBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(opened, std::vector<int>{4});
    // Filling the row merely marks the layout as needed; this carries it out before the frames are
    // read.
    cell.layoutIfNeeded();
    // Room layout without a date line: 320 less 20 on either side is 280, and the height loses 5
    // above and below.
    EXPECT_EQ(cell.infoView()->frame(), (ui::Rect{20, 5, 280, TDNPTaskCell::kListRowHeight - 10}));
    EXPECT_EQ(cell.dateLine(), nullptr);

    TDNPTaskCell unwired;  // without a block the button does nothing
    unwired.setMInfo(notice);
    unwired.setProjectForCell(0);
    unwired.clickBtn()->sendActions(ui::ControlEvent::TouchUpInside);

    // The project room's row: the stage shown, the button opens the task.
    int taskOpened = 0;
    // The closure takes no index, so the counter is enough to show that the tap arrives.
    auto roomRow = TDNPTaskCell::roomRow(notice, [&taskOpened] { ++taskOpened; });
    EXPECT_EQ(roomRow->statusLabel()->text(), "发货");
    roomRow->clickBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taskOpened, 1);
}

// The rows in a table as the list and the room draw them.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    // Rows 0 and 1 are ordinary tasks, open and done; row 2 is a business task as in the list, row
    // 3 one as in the room.
    int numberOfRows(ui::TableView&, int) override { return 4; }
    // Uses the table's width, the same one cellForRow gives the cell, so the description wraps
    // alike in both. Each row must also use the same record in both methods.
    double heightForRow(ui::TableView& t, const ui::IndexPath& p) override {
        if (p.row == 0)
            return TDTaskTableViewCell::getCellHeightFrom(ordinary, t.bounds().width());
        if (p.row == 1)
            return TDTaskTableViewCell::getCellHeightFrom(done, t.bounds().width());
        // The room row gets 30 more than the list row, the amount the layout takes from the info
        // box when a date line is shown.
        return p.row == 2 ? TDNPTaskCell::kListRowHeight : 160;
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, const ui::IndexPath& p) override {
        if (p.row < 2) {
            auto cell = std::make_shared<TDTaskTableViewCell>();
            cell->setFrame({0, 0, t.bounds().width(), heightForRow(t, p)});
            cell->setProjectForView(p.row == 0 ? ordinary : done, p.row);
            return cell;
        }
        auto cell = std::make_shared<TDNPTaskCell>();
        // The frame comes before the filling, because setProjectForCell reads the cell's width if
        // it has to build a date line.
        cell->setFrame({0, 0, t.bounds().width(), heightForRow(t, p)});
        if (p.row == 2) {
            cell->setProjectForTaskCell(businessTask("2"));
        } else {
            MessageInfo notice;
            notice.mQueState = "5";
            // Shown through slashDate as 2026/12/13, whereas mTDDate below would go to the date
            // line as written.
            notice.mICTOptime = "2026-12-13 10:00:00";
            notice.mICTProcessor = "王芳";
            notice.mQueStype = "验收报告.docx";
            notice.mTDDate = "12月13日 10:00";
            cell->setMInfo(notice);
            cell->setProjectForCell(p.row);
        }
        return cell;
    }
    // The statuses of the two records bring out both state texts and both colours, and the long
    // and short descriptions exercise the variable height.
    Json ordinary = ordinaryTask("1", "走访园区各部门，整理网络需求，形成需求清单并与客户确认后提交方案组", 2);
    Json done = ordinaryTask("3", "机房勘察", 1);
};

TEST_F(TaskCellsTest, BothRowsInBothPlaces) {
    auto screen = std::make_shared<ui::ViewController>();
    screen->setExtendsUnderTopBar(false);
    Rows rows;
    show(screen);
    // Takes the bounds the view has at this point, after the screen has been shown.
    auto table = std::make_shared<ui::TableView>(screen->view()->bounds());
    table->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table->setBackgroundColor(ui::Color::rgb255(239, 239, 239));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    screen->view()->addSubview(table);
    table->reloadData();
    settle();
    EXPECT_TRUE(matches("task_rows"));
    // The table holds plain pointers to rows, which is declared after screen and so destroyed
    // before it. The screen's view keeps the table alive, so without this the pointers would
    // dangle during teardown.
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

}  // namespace
}  // namespace projects
