#include "ui/controls/TDYearAndMonth.h"

#include <gtest/gtest.h>

#include "ui/controls/testing/ControlsTestEnvironment.h"
#include "ui/controls/testing/SnapshotTest.h"

namespace {

using controls::testing::ControlsTestEnvironment;

class TDYearAndMonthTest : public ::testing::Test {
  protected:
    TDYearAndMonthTest() {
        env_.host().addSubview(picker_);
        picker_->setSelectChoose([this](const std::string& year, const std::string& month) {
            confirmed_.push_back({year, month});
        });
        picker_->setCancelChoose([this] { ++cancelled_; });
    }
    ui::PickerView& wheels() { return *picker_->pickView(); }

    ControlsTestEnvironment env_;
    std::shared_ptr<TDYearAndMonth> picker_ = TDYearAndMonth::loadFromLayout();
    std::vector<std::pair<std::string, std::string>> confirmed_;
    int cancelled_ = 0;
};

TEST_F(TDYearAndMonthTest, ThreeWheelsOfYearsASpacerAndRepeatedMonths) {
    EXPECT_EQ(wheels().dataSource(), picker_.get());
    EXPECT_EQ(wheels().numberOfComponents(), 3);
    EXPECT_EQ(wheels().numberOfRows(0), 9999);
    EXPECT_EQ(wheels().numberOfRows(1), 0);
    EXPECT_EQ(wheels().numberOfRows(2), 2400);
    EXPECT_EQ(picker_->widthForComponent(wheels(), 0), 140);
    EXPECT_EQ(picker_->widthForComponent(wheels(), 1), 35);
    EXPECT_EQ(picker_->widthForComponent(wheels(), 2), 70);
    EXPECT_EQ(picker_->rowHeightForComponent(wheels(), 2), 40);
    EXPECT_EQ(picker_->backView()->cornerRadius(), 5);
    EXPECT_EQ(picker_->sureBtn()->cornerRadius(), 15);
    EXPECT_EQ(picker_->cancelBtn()->cornerRadius(), 15);
    EXPECT_EQ(picker_->yearAry().size(), 9999u);
    EXPECT_EQ(picker_->yearAry().back(), "9999");
    EXPECT_EQ(picker_->monthAry().front(), "1");
}

TEST_F(TDYearAndMonthTest, Titles) {
    struct Case {
        int row;
        int component;
        const char* title;
    };
    const Case cases[] = {
        {0, 0, "1年"}, {2015, 0, "2016年"}, {9998, 0, "9999年"}, {9999, 0, ""},     {-1, 0, ""},
        {0, 1, ""},    {0, 2, "1月"},       {1202, 2, "3月"},    {2399, 2, "12月"}, {2400, 2, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picker_->titleForRow(wheels(), c.row, c.component), c.title)
            << c.row << " in " << c.component;
    }
}

TEST_F(TDYearAndMonthTest, ChooseDatePreselectsAndStoresTheTexts) {
    picker_->chooseDate("2016.3");
    EXPECT_EQ(picker_->yearStr(), "2016");
    EXPECT_EQ(picker_->monthStr(), "3");
    env_.advance(0.5);
    EXPECT_EQ(wheels().selectedRow(0), 2015);
    EXPECT_EQ(wheels().selectedRow(2), 1202);
}

TEST_F(TDYearAndMonthTest, PartsOutOfRangeAreStoredButMoveNoWheel) {
    picker_->chooseDate("0.13");
    env_.advance(0.5);
    EXPECT_EQ(wheels().selectedRow(0), 0);
    EXPECT_EQ(wheels().selectedRow(2), 0);
    picker_->selectDate();
    EXPECT_EQ(confirmed_, (std::vector<std::pair<std::string, std::string>>{{"0", "13"}}));
}

TEST_F(TDYearAndMonthTest, AYearAloneKeepsTheEarlierMonth) {
    picker_->chooseDate("2015.12");
    picker_->chooseDate("2016");
    EXPECT_EQ(picker_->yearStr(), "2016");
    EXPECT_EQ(picker_->monthStr(), "12");
    // The last part is the month, whatever stands between.
    picker_->chooseDate("2017.x.4");
    EXPECT_EQ(picker_->monthStr(), "4");
    env_.advance(0.5);
    EXPECT_EQ(wheels().selectedRow(2), 1203);
    // Text that is no number moves nothing.
    picker_->chooseDate("abc.def");
    env_.advance(0.5);
    EXPECT_EQ(wheels().selectedRow(0), 2016);
}

TEST_F(TDYearAndMonthTest, ConfirmingBeforeAnyChoiceHandsEmptyTexts) {
    ui::testing::tap(*picker_->sureBtn());
    EXPECT_EQ(confirmed_, (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    EXPECT_EQ(cancelled_, 0);
}

TEST_F(TDYearAndMonthTest, SettlingAWheelStoresItsText) {
    picker_->didSelectRow(wheels(), 5, 0);
    picker_->didSelectRow(wheels(), 2399, 2);
    picker_->didSelectRow(wheels(), 3, 1);
    picker_->didSelectRow(wheels(), 2400, 2);
    picker_->didSelectRow(wheels(), 10000, 0);
    EXPECT_EQ(picker_->yearStr(), "6");
    EXPECT_EQ(picker_->monthStr(), "12");

    // A finger turning the month wheel on: the month it settles on is stored.
    picker_->chooseDate("2016.3");
    env_.advance(0.5);
    ui::View& wheel = *wheels().wheel(2);
    const ui::Point middle = ui::testing::centreOf(wheel);
    ui::testing::drag(wheel, middle, {middle.x, middle.y - 80}, 20, 2.0);
    env_.advance(3);
    const int settled = wheels().selectedRow(2);
    EXPECT_GT(settled, 1202);
    EXPECT_EQ(picker_->monthStr(), std::to_string(settled % 12 + 1));
}

TEST_F(TDYearAndMonthTest, ATapOutsideThePanelCancelsAndOneOnItDoesNot) {
    const ui::Rect panel = picker_->backView()->frame();
    ui::testing::tap(*picker_, {panel.midX(), panel.maxY() + 40});
    EXPECT_EQ(cancelled_, 1);
    // Between the wheels, and in the panel's margin under them.
    ui::testing::tap(*picker_->backView(), {158, 100});
    ui::testing::tap(*picker_->backView(), {140, 207});
    EXPECT_EQ(cancelled_, 1);
    ui::testing::tap(*picker_->cancelBtn());
    EXPECT_EQ(cancelled_, 2);
    EXPECT_TRUE(confirmed_.empty());
}

class TDYearAndMonthSnapshot : public controls::testing::SnapshotTest {};

TEST_F(TDYearAndMonthSnapshot, March2016Preselected) {
    auto picker = TDYearAndMonth::loadFromLayout();
    env_.host().addSubview(picker);
    picker->chooseDate("2016.3");
    env_.advance(0.5);
    EXPECT_TRUE(matches(*picker->backView(), "year_and_month_picker"));
}

}  // namespace
