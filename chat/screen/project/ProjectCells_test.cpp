// The project room's cells laid out from their records: the assigned-task
// and close-request bubbles on both sides, and the progress line's steps.

#include <gtest/gtest.h>

#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "chat/screen/project/AssignTaskCell.h"
#include "chat/screen/project/BusinessProgressCell.h"
#include "chat/screen/project/FlowBusinessCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace {

class ProjectCells : public ::testing::Test {
  protected:
    ProjectCells() {
        services_ = std::make_shared<Names>();
        setChatCellServices(services_);
    }
    ~ProjectCells() override { setChatCellServices(nullptr); }

    struct Names : FakeChatCellServices {
        std::string nameByMobile(const std::string& mobile) override {
            return mobile == "13800000001" ? "张伟" : mobile;
        }
    };

    static MessageInfo row(const std::string& from, const std::string& state) {
        MessageInfo r;
        r.mFrom = from;
        r.mMode = "room";
        r.mStyle = "1006";
        r.mQueState = state;
        r.mMessageStatus = from == "1" ? "4" : "model_0";
        r.mPhoneJID = "13800000002";
        r.mICTOperator = "13800000001";
        r.mICTProcessor = "13800000002";
        r.mICTDeadline = "2026-01-20";
        r.mMessage = "完成门禁方案";
        r.mQueStype = "SJ001";
        r.mQueSname = "13800000001";
        r.isShowMsgDate = false;
        return r;
    }
    template <class Cell>
    std::shared_ptr<Cell> laidOut(const MessageInfo& r) {
        auto cell = std::make_shared<Cell>();
        cell->setFrame({0, 0, 320, 145});
        cell->setComeFrom(std::string("iPhone"));
        cell->setMInfo(r);
        cell->beganToLayout();
        return cell;
    }

    ui::testing::UiTestEnvironment ui;
    std::shared_ptr<Names> services_;
};

// The card is as wide as the screen less 120: 200 on a 320-point phone.
TEST_F(ProjectCells, AnAssignedTaskOnEitherSide) {
    auto own = laidOut<AssignTaskCell>(row("1", "9"));
    EXPECT_EQ(own->ipcAvatarBtn()->frame(), (ui::Rect{265, 30, 45, 45}));
    EXPECT_EQ(own->ipcImageView()->frame(), (ui::Rect{35, 30, 220, 100}));
    EXPECT_EQ(own->assignTaskView()->frame().origin, (ui::Point{40, 35}));
    EXPECT_EQ(own->ipcFailBtn()->frame(), (ui::Rect{5, 69.5, 21, 21}));
    EXPECT_FALSE(own->ipcFailBtn()->isHidden());
    EXPECT_EQ(own->assignTaskView()->assignPersonLb()->text(), "张伟");
    EXPECT_EQ(own->assignTaskView()->endTimeLb()->text(), "截止时间:2026-01-20");

    MessageInfo plain = row("2", "9");
    plain.mMode = "gs";  // no name line
    auto received = laidOut<AssignTaskCell>(plain);
    EXPECT_EQ(received->ipcImageView()->frame(), (ui::Rect{65, 30, 225, 110}));
    EXPECT_EQ(received->assignTaskView()->frame().origin, (ui::Point{80, 35}));
    EXPECT_TRUE(received->ipcFailBtn()->isHidden());
}

TEST_F(ProjectCells, ACloseRequestOnEitherSide) {
    auto own = laidOut<FlowBusinessCell>(row("1", "7"));
    EXPECT_EQ(own->ipcImageView()->frame(), (ui::Rect{35, 30, 220, 100}));
    EXPECT_EQ(own->titleLineLable()->frame(), (ui::Rect{40, 35, 200, 30}));
    EXPECT_EQ(own->businessView()->frame().origin, (ui::Point{40, 65}));
    EXPECT_EQ(own->titleLineLable()->text(), "张伟发起了结案申请");
    EXPECT_EQ(own->businessView()->businessIdLab()->text(), "SJ001");
    // No operation time: the number takes the width right of the avatar.
    EXPECT_TRUE(own->businessView()->optTimeLab()->isHidden());
    EXPECT_EQ(own->businessView()->businessIdLab()->frame(), (ui::Rect{45, 5, 155, 25}));

    MessageInfo plain = row("2", "7");
    plain.mMode = "gs";
    auto received = laidOut<FlowBusinessCell>(plain);
    EXPECT_EQ(received->ipcImageView()->frame(), (ui::Rect{65, 30, 225, 110}));
    EXPECT_EQ(received->titleLineLable()->frame().origin, (ui::Point{85, 32}));
    EXPECT_EQ(received->businessView()->frame().origin, (ui::Point{80, 60}));
}

TEST_F(ProjectCells, TheProgressLineLightsTheStepsAStateReached) {
    struct Case {
        const char* state;
        int lit;
    };
    for (const Case& c : {Case{"0", 3}, Case{"1", 3}, Case{"-3", 3}, Case{"abc", 3}, Case{"2", 4},
                          Case{"3", 4}, Case{"4", 5}, Case{"8", 5}, Case{"17", 5}}) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(BusinessOdrerProgressLineView::litSteps(c.state), c.lit);
    }
    BusinessOdrerProgressLineView line({0, 0, 320, 60}, "2");
    line.layoutWithStatus("2");  // rebuilt, not added to
    ASSERT_EQ(line.subviews().size(), 5u + 2u + 5u);
    EXPECT_DOUBLE_EQ(line.lineWidth(), 64);
    // Labels, the track, the lit line, then the dots.
    const ui::Rect track = line.subviews()[5]->frame();
    EXPECT_NEAR(track.x(), 12.8, 1e-9);
    EXPECT_NEAR(track.width(), 288, 1e-9);
    EXPECT_NEAR(line.subviews()[6]->frame().width(), 3 * 64 + 12.8, 1e-9);
    EXPECT_NEAR(line.subviews()[7]->frame().x(), 23.5, 1e-9);
    EXPECT_NEAR(line.subviews()[11]->frame().x(), 279.5, 1e-9);
}

// In each place the line is shown (the room's card, 300 wide in a 320 window;
// the detail screens, the window's width) every step name stays inside its
// fifth with a gap to the next, so "转到责任圈" and "成立项目包" read as two.
TEST_F(ProjectCells, TheStepNamesKeepAGapBetweenNeighbours) {
    for (const double width : {300.0, 320.0, 355.0}) {
        SCOPED_TRACE(width);
        BusinessOdrerProgressLineView line({0, 0, width, 60}, "1");
        for (int i = 0; i < 5; ++i) {
            auto label = std::dynamic_pointer_cast<ui::Label>(line.subviews()[static_cast<std::size_t>(i)]);
            ASSERT_TRUE(label);
            const double text = ui::TextMeasurer::current().size(label->text(), label->font()).width;
            EXPECT_LE(text, line.lineWidth() - 4) << label->text();
            EXPECT_GE(label->font().pointSize, 9);
            EXPECT_NEAR(label->frame().midX(), (i + 0.5) * line.lineWidth(), 1e-9);
        }
    }
    // Where the names fit, they keep their 12 points.
    BusinessOdrerProgressLineView wide({0, 0, 320, 60}, "1");
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(wide.subviews()[0])->font().pointSize, 12);
}

}  // namespace
