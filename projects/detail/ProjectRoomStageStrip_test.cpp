// The room of a project drawn with the stage strip (type "0") drops this
// module's strip from its title: once when it opens, then at each tap of
// the title; a stage said in the room redraws the strip while it is down.
// Rooms of the other types keep the progress card.

#include <cstdio>

#include <gtest/gtest.h>

#include "chat/screen/project/BusinessProgressCell.h"
#include "chat/screen/project/ICTIMViewController.h"
#include "chat/screen/testing/FakeChatEngine.h"
#include "projects/detail/TDStatusView.h"
#include "projects/testing/ProjectTest.h"

namespace projects {
namespace {

using foundation::Json;

class ProjectRoomStageStrip : public testing::ProjectTest {
  protected:
    ~ProjectRoomStageStrip() override {
        ui.advance(10);
        room.reset();
    }
    void open(const std::string& type, const std::string& stage) {
        ICTIMViewController::Opening o;
        o.imJID = "dorva_5_p1_ab12";
        o.otherName = "智慧园区";
        o.imCircleId = "P1";
        o.imCProjectState = "1";
        o.imCreatPhone = testing::kCreator;
        o.businessType = type;
        o.itemStatus = stage;
        ICTIMViewController::Dependencies deps;
        deps.store = [s = store] { return s; };
        deps.app = &app();
        deps.engine = std::make_shared<chatcore::testing::FakeChatEngine>();
        deps.center = &center;
        deps.projectNotices = &center;
        deps.memberRecords = [](const std::vector<std::string>&) { return std::vector<Json>(); };
        deps.stageStrip = [](const ui::Rect& frame) -> std::shared_ptr<ProjectStageStrip> {
            return std::make_shared<TDStatusView>(frame);
        };
        room = std::make_shared<ICTIMViewController>(std::move(o), std::move(deps));
        show(room);  // 0.6 s in
    }
    TDStatusView* strip() const { return dynamic_cast<TDStatusView*>(room->statusView()); }
    // A row of the room as the engine stores it: a member's text, or the
    // room's notice line (style "4").
    void storeRow(const std::string& id, const std::string& text, const std::string& style, int minute) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 09:%02d:00", minute);
        const bool notice = style == "4";  // the room's own line, as the engine writes it
        ASSERT_EQ(store->receivedIMToDBandMode("room", "dorva_5_p1_ab12", testing::kMember, id, text,
                                               std::string(notice ? "2" : "model_0"), std::string(date),
                                               style, std::string(notice ? "3" : "2"), std::string("0"),
                                               std::string("kovara"),
                                               std::string("kovara"), std::string("kovara"),
                                               std::string("kovara"), std::string("kovara")),
                  0);
    }
    // The list's top and the strip's bottom as they are on screen.
    double listTopOnScreen() const { return room->core().tableView()->presentation().frame().minY(); }
    double stripBottomOnScreen() const { return strip()->presentation().frame().maxY(); }

    std::shared_ptr<ICTIMViewController> room;
};

TEST_F(ProjectRoomStageStrip, TheStripDropsOnceThenAtTheTitlesTap) {
    open("0", "2");
    ASSERT_NE(strip(), nullptr);
    EXPECT_EQ(room->pressView(), nullptr);
    EXPECT_FALSE(room->titleView()->isTapEnabled());
    ui.advance(1.0);  // down after half a second and a one-second slide
    EXPECT_TRUE(room->isShowStatusView());
    EXPECT_FALSE(strip()->isHidden());
    EXPECT_EQ(strip()->frame().height(), 80);
    EXPECT_EQ(strip()->marks()[3], StageMark::kCurrent);  // "合同" done, "发货" next
    EXPECT_TRUE(matches("project_room_stage_strip"));
    ui.advance(3);
    EXPECT_FALSE(room->isShowStatusView());
    EXPECT_TRUE(room->titleView()->isTapEnabled());

    room->barbtnAction();
    ui.advance(0.6);
    EXPECT_TRUE(room->isShowStatusView());
    // A stage said in the room while the strip is down redraws it.
    room->applyForToEndItem({{"circleId", "P1"}, {"state", "4"}, {"sybtype", "6"}});
    EXPECT_EQ(room->itemStatus(), "4");
    EXPECT_EQ(strip()->marks()[5], StageMark::kCurrent);
    // Up again, folded to no height.
    room->barbtnAction();
    ui.advance(0.6);
    EXPECT_FALSE(room->isShowStatusView());
    EXPECT_EQ(strip()->frame().height(), 0);
    room->barbtnAction();
    ui.advance(0.6);
    EXPECT_EQ(strip()->frame().height(), 80);
}

// Down, the strip stands where it drops, under the room's top edge, and the
// list begins under it: the room's first lines (the invitation) are not
// hidden behind it. Up again, the list has its band back.
TEST_F(ProjectRoomStageStrip, TheListBeginsUnderTheStripWhileItIsDown) {
    storeRow("n1", "王芳邀请了李娜沟通讨论.", "4", 1);
    storeRow("t1", "大家好，项目启动了", "1", 2);
    open("0", "2");
    const double band = ICTIMViewController::kStatusBarRoom;
    ui.advance(1.0);  // down
    ASSERT_TRUE(room->isShowStatusView());
    EXPECT_DOUBLE_EQ(strip()->presentation().frame().minY(), ICTIMViewController::kStageStripTop);
    EXPECT_GE(listTopOnScreen(), stripBottomOnScreen());
    EXPECT_TRUE(matches("project_room_stage_strip_rows"));
    ui.advance(3);  // up again by itself
    EXPECT_DOUBLE_EQ(listTopOnScreen(), band);
    for (int tap = 0; tap < 2; ++tap) {
        room->barbtnAction();
        ui.advance(0.6);
        EXPECT_TRUE(room->isShowStatusView());
        EXPECT_GE(listTopOnScreen(), stripBottomOnScreen()) << tap;
        room->barbtnAction();
        ui.advance(0.6);
        EXPECT_FALSE(room->isShowStatusView());
        EXPECT_DOUBLE_EQ(listTopOnScreen(), band) << tap;
    }
}

TEST_F(ProjectRoomStageStrip, OtherProjectsDropTheProgressCard) {
    open("1", "2");
    ui.advance(1.0);
    EXPECT_EQ(room->statusView(), nullptr);
    ASSERT_NE(room->pressView(), nullptr);
    EXPECT_TRUE(room->pressView()->isShow);
}

}  // namespace
}  // namespace projects

namespace projects {
namespace {

// Whatever the strip's width and the project's stage, the strip shows whole
// stages: every name is wholly in sight or wholly scrolled away (none cut at
// either end), and the current stage is in sight.
TEST(StageStrip, ShowsWholeStagesWithTheCurrentOneInSight) {
    for (double width : {300.0, 355.0, 394.0, 704.0}) {
        for (const char* stage : {"-1", "0", "2", "4", "6", "9"}) {
            SCOPED_TRACE(std::to_string(width) + " " + stage);
            TDStatusView strip({0, 0, width, 80});
            strip.layoutIfNeeded();
            strip.setStatusForView(stage);
            ui::ScrollView& scroll = *strip.statusScrollView();
            const ui::Rect window = scroll.convertRect(scroll.bounds(), &strip);
            EXPECT_GE(window.minX(), 0);
            EXPECT_LE(window.maxX(), width);
            int cellIndex = 0;
            for (const auto& cell : scroll.subviews()) {
                const ui::Rect seen = cell->convertRect({0, 35, 65, 20}, &strip);  // the name
                const bool inside = window.contains(seen);
                const bool outside = !window.intersects(seen);
                EXPECT_TRUE(inside || outside) << "stage " << cellIndex << " is cut";
                if (strip.marks()[static_cast<std::size_t>(cellIndex)] == StageMark::kCurrent)
                    EXPECT_TRUE(inside) << "the current stage is out of sight";
                ++cellIndex;
            }
            EXPECT_EQ(cellIndex, 8);
        }
    }
}

}  // namespace
}  // namespace projects
