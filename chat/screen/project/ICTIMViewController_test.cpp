// The project room over a real message store in a window: its rows (the
// project kinds over the room's whole count), the input by project state,
// the project notices, the rating and the buttons; and its pictures
// (testdata/snapshots; UPDATE_SNAPSHOTS=1 rewrites them).

#include "chat/screen/project/ICTIMViewController.h"
#include "chat/screen/core/IMMentionView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/services/UserPrompts.h"
#include "chat/screen/ShowGIFViewController.h"
#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/cells/MyViewSingleton.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "chat/screen/project/AssignTaskCell.h"
#include "chat/screen/project/BusinessProgressCell.h"
#include "chat/screen/project/FlowBusinessCell.h"
#include "chat/screen/core/ChatVoice.h"
#include "chat/screen/core/TDExpView.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "messaging/body/MessageBody.h"
#include "messaging/business/BusinessFlowMessages.h"
#include "platform/av/AudioSystem.h"
#include "platform/av/CafFile.h"
#include "platform/av/testing/AudioFixtures.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/render/ViewRenderer.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/testing/LongTexts.h"

namespace {

using foundation::Json;

constexpr const char* kRoom = "dorva_5_p1_ab12";
constexpr const char* kCircle = "P1";
constexpr const char* kMember = "13800000002";

class PictureServices : public FakeChatCellServices {
  public:
    void loadAvatar(const std::shared_ptr<ui::Button>& button, const std::string&) override {
        button->setBackgroundImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    }
    void loadAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string&) override {
        view->setImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    }
    std::shared_ptr<ui::View> nameLine(const std::string&) override {
        auto label = std::make_shared<ui::Label>();
        label->setFont(ui::Font::boldSystem(13));
        label->setTextColor(ui::Color::gray());
        label->setText("研发部_" + memberName);
        label->sizeToFit();
        return label;
    }
    std::string nameByMobile(const std::string& mobile) override {
        return mobile == kMember ? memberName : mobile == "13800000001" ? adminName : mobile;
    }

    std::string memberName = "王芳";
    std::string adminName = "张伟";
};

class ProjectRoom : public chatscreen::testing::IMInfoTest {
  protected:
    ProjectRoom() : font_(render::PangoTextMeasurer::create().value()) {
        cells_ = std::make_shared<PictureServices>();
        cells_->own = kMobile;
        setChatCellServices(cells_);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
        env.app().setUserPrompts(prompts);
    }
    ~ProjectRoom() override {
        ui::AlertWindow::shared().reset();
        ui.advance(120);
        room.reset();
        setChatCellServices(nullptr);
    }

    // A text at 09:`minute` from `from` ("1" own, "2" the member).
    void storeText(const std::string& id, const std::string& text, const std::string& from, int minute) {
        ASSERT_EQ(store->receivedIMToDBandMode("room", kRoom, from == "1" ? kMobile : kMember, id, text,
                                               std::string(from == "1" ? "2" : "model_0"), date(minute),
                                               std::string("1"), from, std::string("0"),
                                               std::string("kovara"), std::string("kovara"),
                                               std::string("kovara"), std::string("kovara"),
                                               std::string("kovara")),
                  0);
    }
    // A project-flow row (1006) as the engine stores it.
    void storeFlow(const std::string& id, const std::string& subtype, const std::string& state,
                   const std::string& text, int minute, const std::string& from = "2",
                   const std::string& status = "model_0") {
        ASSERT_EQ(store->TDReceivedIMToDBandMode(
                      "room", kRoom, from == "1" ? kMobile : from == "2" ? kMember : "900", id, text, status, date(minute),
                      "1006", from, "0", "0", "kovara", "kovara", "kovara", "kovara",
                      {{"bizid", kCircle},
                       {"subtype", subtype},
                       {"state", state},
                       {"qno", "T" + id},
                       {"sname", "13800000001"},
                       {"stype", "SJ20260105001"},
                       {"operator", "13800000001"},
                       {"optime", std::to_string(1000 + minute)},
                       {"TDmessageBG", "2026-01-20"},
                       {"TDscene", kMember}}),
                  0);
        // The room's latest step, as the engine keeps it.
        store->saveTDExpand100xMessageAndMode("room", kRoom, text, text, date(minute), "1006", kCircle,
                                              subtype, "T" + id, "智慧园区", state, "", "13800000001",
                                              "SJ20260105001", "13800000001", std::to_string(1000 + minute), "", "", "",
                                              "", "");
    }
    static std::string date(int minute) {
        char text[32];
        std::snprintf(text, sizeof text, "2026-01-05 09:%02d:00", minute);
        return text;
    }

    ICTIMViewController::Opening opening(const std::string& state = "1",
                                         const std::string& creator = "13800000001") {
        ICTIMViewController::Opening o;
        o.imJID = kRoom;
        o.otherName = "智慧园区";
        o.imCircleId = kCircle;
        o.imCProjectState = state;
        o.imBusinessId = "SJ20260105001";
        o.imCreatPhone = creator;
        o.imCQueId = "Q7";
        o.businessType = "1";
        return o;
    }

    void openRoom(ICTIMViewController::Opening o) {
        room = std::make_shared<ICTIMViewController>(std::move(o), dependencies());
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = ui.showWindow(nav);
        nav->pushViewController(room, false);
        ui.advance(0);
    }
    // Presented in a navigation of its own over the root, as the circle
    // notice opens it.
    void presentRoom(ICTIMViewController::Opening o) {
        room = std::make_shared<ICTIMViewController>(std::move(o), dependencies());
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = ui.showWindow(nav);
        root->presentViewController(std::make_shared<ui::NavigationController>(room), false);
        ui.advance(0);
    }

    ICTIMViewController::Dependencies dependencies() {
        ICTIMViewController::Dependencies deps;
        deps.store = [store = store] { return store; };
        deps.app = &env.app();
        deps.engine = engine_;
        deps.center = &center;
        deps.projectNotices = &center;
        deps.memberRecords = [](const std::vector<std::string>& mobiles) {
            std::vector<Json> out;
            for (const auto& m : mobiles)
                out.push_back({{"mobile", m}, {"name", m}, {"deptname", "研发部"}});
            return out;
        };
        deps.syncRoomHistory = [this](const std::string& r) { historySyncs.push_back(r); };
        deps.endItem = [this](const Json& body, auto reply) {
            endItemBodies.push_back(body);
            reply(endItemReply, endItemError);
        };
        auto link = [this](const char* what) {
            return [this, what](const std::string& id) {
                opened.push_back(std::string(what) + " " + id);
                return std::make_shared<ui::ViewController>();
            };
        };
        deps.links.makeTaskList = link("tasks");
        deps.links.makeItemDetail = link("detail");
        deps.links.makeTaskDetail = [this](const std::string& task, const std::string& stage) {
            opened.push_back("task " + task + " " + stage);
            return std::make_shared<ui::ViewController>();
        };
        deps.taskStageCell = stageCell;
        if (withStageStrip) {
            // A plain strip in the project module's place.
            struct PlainStrip : ProjectStageStrip {
                using ProjectStageStrip::ProjectStageStrip;
                void setStatusForView(const std::string&) override {}
            };
            deps.stageStrip = [](const ui::Rect& frame) -> std::shared_ptr<ProjectStageStrip> {
                return std::make_shared<PlainStrip>(frame);
            };
        }
        deps.personCard = [this](const std::string& mobile) {
            opened.push_back("card " + mobile);
            return std::make_shared<ui::ViewController>();
        };
        return deps;
    }

    ::testing::AssertionResult matches(const std::string& name) {
        navstyle::setNavigationBGImage(*nav->navigationBar());
        ui.advance(1);
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    std::vector<std::string> cellNames() {
        std::vector<std::string> names;
        auto& rows = room->core().rows();
        for (int i = 0; i < rows.size(); ++i) {
            auto cell = rows.cellAt(i);
            names.push_back(dynamic_cast<AssignTaskCell*>(cell.get())         ? "assign"
                            : dynamic_cast<FlowBusinessCell*>(cell.get())     ? "flow"
                            : dynamic_cast<BusinessProgressCell*>(cell.get()) ? "progress"
                            : dynamic_cast<IMRoomCell*>(cell.get())           ? "notice"
                                                                              : "other");
        }
        return names;
    }

    void storeEveryKind() {
        storeText("t1", "大家好，项目启动了", "2", 1);
        storeFlow("f-progress", "3", "progress", "商机进度", 2);
        storeFlow("f-assign", "2", "9", "完成园区门禁方案设计", 3);
        storeFlow("f-own-assign", "2", "9", "整理需求清单", 4, "1", "2");
        storeFlow("f-notice", "2", "10", "王芳已接收任务：完成园区门禁方案设计", 5, "5001");
        storeFlow("f-flow", "1", "7", "项目验收完成，申请结案", 6);
        storeFlow("f-stage", "6", "3", "阶段：方案", 7);
        storeText("t2", "收到", "1", 8);
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<PictureServices> cells_;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<ICTIMViewController> room;
    std::vector<Json> endItemBodies;
    Json endItemReply = Json{{"STATUS", "0"}};
    foundation::Status endItemError;
    std::vector<std::string> opened;
    std::function<std::shared_ptr<ui::TableViewCell>(const MessageInfo&, std::function<void()>)> stageCell;
    // Rooms opened from now on drop a stage strip from their title.
    bool withStageStrip = false;
};

// The chat's own count leaves project-flow rows out: over it the first page
// would miss the newest of them.
TEST_F(ProjectRoom, TheFirstPageHoldsTheNewestRowsOfEveryKind) {
    for (int i = 0; i < 20; ++i)
        storeText("old" + std::to_string(i), "消息" + std::to_string(i), "2", i % 2 ? 0 : 1);
    storeEveryKind();
    openRoom(opening());
    auto& rows = room->core().rows();
    ASSERT_EQ(rows.size(), 13);
    EXPECT_EQ(rows.rows().back().mMessageID, "t2");
    EXPECT_EQ(cellNames(), (std::vector<std::string>{"other", "other", "other", "other", "other",
                                                      "other", "progress", "assign", "assign",
                                                      "notice", "flow", "other", "other"}));
}

TEST_F(ProjectRoom, EveryProjectRowKind) {
    storeEveryKind();
    openRoom(opening());
    ui.advance(5);  // the progress card has gone up again
    EXPECT_TRUE(matches("project_room_rows_newest"));
    room->core().tableView()->setContentOffset({0, 0});
    EXPECT_TRUE(matches("project_room_rows_oldest"));
}

// Long names, a long room title and a message of 1,000 characters still
// look finished: nothing cut in the middle, covered or out of the window.
TEST_F(ProjectRoom, LongNamesTitlesAndTexts) {
    cells_->memberName = controls::testing::longName();
    cells_->adminName = controls::testing::longName();
    storeText("t1", controls::testing::longText(), "2", 1);
    storeFlow("f-progress", "3", "progress", "商机进度", 2);
    storeFlow("f-assign", "2", "9", controls::testing::longTitle(), 3);
    storeFlow("f-own-assign", "2", "9", controls::testing::longTitle(), 4, "1", "2");
    storeFlow("f-flow", "1", "7", controls::testing::longTitle(), 6);
    storeText("t2", "收到", "1", 8);
    auto o = opening();
    o.otherName = controls::testing::longTitle();
    openRoom(std::move(o));
    ui.advance(5);  // the progress card has gone up again
    EXPECT_TRUE(matches("project_room_long_newest"));
    // The two task cards, the member's and the user's own.
    auto* table = room->core().tableView();
    table->setContentOffset({0, table->contentOffset().y - 300});
    EXPECT_TRUE(matches("project_room_long_tasks"));
    table->setContentOffset({0, 0});
    EXPECT_TRUE(matches("project_room_long_oldest"));
}

// The server's word that the project was closed or has ended is drawn as a
// centred notice with its text, even when the store names a writer for it.
TEST_F(ProjectRoom, TheProjectsClosingAndEndAreNotices) {
    storeFlow("closing", "1", "1", "智慧园区已结项，请评价", 1);
    storeFlow("ended", "1", "2", "智慧园区已完成评价，项目结束", 2);
    openRoom(opening());
    EXPECT_EQ(cellNames(), (std::vector<std::string>{"notice", "notice"}));
    auto& rows = room->core().rows();
    for (int i = 0; i < rows.size(); ++i) {
        std::vector<std::string> shown;
        std::function<void(const ui::View&)> collect = [&](const ui::View& view) {
            if (auto* label = dynamic_cast<const ui::Label*>(&view); label && !label->isHidden())
                shown.push_back(label->text());
            for (const auto& sub : view.subviews())
                collect(*sub);
        };
        collect(*rows.cellAt(i));
        EXPECT_THAT(shown, ::testing::Contains(i == 0 ? "智慧园区已结项，请评价" : "智慧园区已完成评价，项目结束"));
    }
}

// The status bar's toggle floats over the list; scrolled to the top, the
// first row starts below it, and a scroll there still pages older rows in.
TEST_F(ProjectRoom, TheFirstRowStartsBelowTheStatusBarsToggle) {
    for (int i = 0; i < 30; ++i)
        storeText("p" + std::to_string(i), "消息" + std::to_string(i), "2", i % 60);
    openRoom(opening());
    ui.advance(5);
    auto* table = room->core().tableView();
    auto toTheTop = [&] {
        table->setContentOffset({0, 0});
        table->setContentOffset({0, -table->contentInset().top});
        ui.advance(1);
    };
    const int before = room->core().rows().size();
    ASSERT_LT(before, 30);
    toTheTop();
    EXPECT_GT(room->core().rows().size(), before);
    for (int page = 0; page < 5 && room->core().rows().size() < 30; ++page)
        toTheTop();
    ASSERT_EQ(room->core().rows().size(), 30);
    toTheTop();
    const double firstTop = table->rectForRow({0, 0}).y() - table->contentOffset().y + table->frame().y();
    EXPECT_GE(firstTop, room->statusBtn()->frame().maxY());
}

// The status bar's toggle (the item-detail picture) and the expanded bar
// float at the top left of the room: wherever the list is scrolled, with
// the bar closed or open, the keyboard up or down and a long prompt, no
// part of a row that can be seen lies under them.
TEST_F(ProjectRoom, NoRowIsSeenUnderTheStatusBarWhileTheRoomScrolls) {
    for (int i = 0; i < 24; ++i)
        storeText("s" + std::to_string(i), i % 3 ? "消息" + std::to_string(i) : controls::testing::longText(300),
                  i % 2 ? "2" : "1", i % 60);
    ICTIMViewController::Opening o = opening("3");
    o.otherName = controls::testing::longTitle();
    openRoom(std::move(o));
    ui.advance(5);
    auto* table = room->core().tableView();
    ASSERT_TRUE(table->clipsToBounds());
    ui::View* root = room->view();
    auto check = [&](const std::string& when) {
        const ui::Rect bar = room->animateView()->frame();
        const ui::Rect toggle = room->statusBtn()->frame();
        const ui::Rect list = table->frame();
        const double step = 23;
        for (double y = -table->contentInset().top;
             y <= table->contentSize().height - list.height() + step; y += step) {
            table->setContentOffset({0, y});
            for (int row = 0; row < table->numberOfRows(0); ++row) {
                ui::Rect r = table->rectForRow({0, row});
                r.origin.y += list.y() - table->contentOffset().y;
                r.origin.x += list.x();
                const ui::Rect seen = r.intersection(list);
                if (seen.isEmpty())
                    continue;
                ASSERT_FALSE(seen.intersects(bar)) << when << " offset " << y << " row " << row;
                ASSERT_FALSE(seen.intersects(toggle)) << when << " offset " << y << " row " << row;
            }
        }
        EXPECT_EQ(room->animateView()->superview(), root);
    };
    ASSERT_TRUE(room->statusBtn()->isSelected());  // the creator's prompt is open
    check("open with a long prompt");
    EXPECT_FALSE(room->animateView()->isHidden());
    room->showAnimateView(true);
    // Folding, the bar still shows; folded, it lies under the toggle and
    // is not drawn.
    ui.advance(0.5);
    EXPECT_FALSE(room->animateView()->isHidden());
    ui.advance(1.5);
    ASSERT_FALSE(room->statusBtn()->isSelected());
    EXPECT_TRUE(room->animateView()->isHidden());
    check("closed");
    room->core().textView()->internalTextView()->becomeFirstResponder();
    ui.advance(1);
    check("closed, keyboard up");
    room->showAnimateView(true);
    EXPECT_FALSE(room->animateView()->isHidden());
    ui.advance(2);
    check("open, keyboard up");
    room->core().textView()->internalTextView()->resignFirstResponder();
    ui.advance(1);
    check("open, keyboard down");
}

// A mention of the user and the creator's rating prompt at once: the
// mention bar across the top, the status bar below it, neither over the
// other nor over a row; the bar's "×" gives the status bar its place back.
TEST_F(ProjectRoom, TheMentionBarAndTheStatusBarShareTheTop) {
    services->names[kMobile] = "李雷";
    for (const char* m : {kMobile, kMember})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    for (int i = 0; i < 12; ++i)
        storeText("r" + std::to_string(i), "消息" + std::to_string(i), i % 2 ? "1" : "2", 10 + i);
    storeText("m1", "@李雷 请评价一下这个项目", "2", 30);
    ASSERT_FALSE(store->getAllMentionSelfByRoomJID(kRoom).empty());
    openRoom(opening("3"));
    ui.advance(5);
    auto* mentions = room->core().mentionBar();
    ASSERT_NE(mentions, nullptr);
    ASSERT_FALSE(mentions->isHidden());
    ASSERT_TRUE(room->statusBtn()->isSelected());  // the prompt is open
    EXPECT_FALSE(mentions->frame().intersects(room->statusBtn()->frame()));
    EXPECT_FALSE(mentions->frame().intersects(room->animateView()->frame()));
    EXPECT_GE(room->core().tableView()->frame().y(), room->animateView()->frame().maxY());
    EXPECT_TRUE(matches("project_room_mention_and_prompt"));
    mentions->ishiddenBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
    EXPECT_TRUE(mentions->isHidden());
    EXPECT_EQ(room->statusBtn()->frame().y(), ICTIMViewController::kStatusBarTop);
    EXPECT_EQ(room->animateView()->frame().y(), ICTIMViewController::kStatusBarTop);
}

// Project steps said from a member's side read as notices of their text:
// the closing request (a state no card is made for) and the project's end
// (a notice state), not an undisplayable message or an empty call row.
TEST_F(ProjectRoom, ProjectStepsFromAMembersSideAreNoticesOfTheirText) {
    storeFlow("f-close", "1", "1", "智慧园区已结项，请评价", 1, "2", "2");
    storeFlow("f-end", "1", "2", "智慧园区项目结束", 2, "2", "2");
    openRoom(opening());
    ASSERT_EQ(room->core().rows().size(), 2);
    for (int i = 0; i < 2; ++i) {
        auto cell = std::dynamic_pointer_cast<IMRoomCell>(room->core().rows().cellAt(i));
        ASSERT_NE(cell, nullptr) << i;
        ASSERT_NE(cell->noticeLabel(), nullptr) << i;
        EXPECT_EQ(cell->noticeLabel()->text(), i == 0 ? "智慧园区已结项，请评价" : "智慧园区项目结束");
    }
}

TEST_F(ProjectRoom, AFinishedProjectHasNoInput) {
    storeEveryKind();
    openRoom(opening("4"));
    ui.advance(5);
    EXPECT_TRUE(room->core().inputOff());
    EXPECT_TRUE(room->core().panelItems().empty());
    EXPECT_TRUE(matches("project_room_finished"));
}

TEST_F(ProjectRoom, TheProgressCardDropsDownOnce) {
    storeEveryKind();
    openRoom(opening());
    // Made as it starts to drop: the room's first frame has none.
    EXPECT_EQ(room->pressView(), nullptr);
    ui.advance(0.4);
    EXPECT_EQ(room->pressView(), nullptr);
    ui.advance(1.2);
    ASSERT_NE(room->pressView(), nullptr);
    EXPECT_TRUE(room->pressView()->isShow);
    EXPECT_TRUE(matches("project_room_progress_card"));
    ui.advance(3);
    EXPECT_FALSE(room->pressView()->isShow);
    // From then on the title's tap drops it.
    room->barbtnAction();
    ui.advance(1);
    EXPECT_TRUE(room->pressView()->isShow);
}

// The creator of a closed project is asked for the rating; every other member sees nothing pending.
TEST_F(ProjectRoom, TheStatusBarAsksOnlyTheCreator) {
    struct Case {
        const char* creator;
        const char* text;
        bool tappable;
        std::size_t items;
    };
    for (const Case& c : {Case{"13800000001", "智慧园区[SJ20260105001]已结项，请对本次支撑给出评价", true, 4},
                          Case{"13800000004", "当前没有待办事项", false, 3}}) {
        SCOPED_TRACE(c.creator);
        openRoom(opening("3", c.creator));
        ui.advance(5);
        const auto& label = *room->statusLabel();
        EXPECT_EQ(label.attributedText() ? label.attributedText()->string() : label.text(), c.text);
        EXPECT_EQ(room->clickBtn()->isEnabled(), c.tappable);
        EXPECT_EQ(room->statusBtn()->isSelected(), c.tappable);  // expanded on the first appearance
        EXPECT_EQ(room->core().panelItems().size(), c.items);
        if (c.tappable)
            EXPECT_TRUE(matches("project_room_rating_prompt"));
    }
}

// The prompt names the item by the number the user knows (the form's), not
// the server's internal business id, which it still sends with the rating.
TEST_F(ProjectRoom, ThePromptNamesTheNumberTheUserKnows) {
    auto o = opening("3");
    o.imBusinessId = "NB3";
    o.businessNumber = "SJ20261215091503";
    openRoom(o);
    ui.advance(5);
    const auto& label = *room->statusLabel();
    ASSERT_TRUE(label.attributedText());
    EXPECT_EQ(label.attributedText()->string(), "智慧园区[SJ20261215091503]已结项，请对本次支撑给出评价");
}

TEST_F(ProjectRoom, ARatingEndsTheProjectAndItsInput) {
    openRoom(opening("3"));
    room->onClickEvaluation();
    auto sheet = room->ratingSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), ICTIMViewController::kRatingSheetTag);
    ASSERT_EQ(sheet->numberOfButtons(), 6);
    sheet->clickButton(0);
    ui.advance(1);
    ASSERT_EQ(endItemBodies.size(), 1u);
    EXPECT_EQ(endItemBodies[0],
              (Json{{"oper_type", "4"}, {"com_level", "5"}, {"business_id", "SJ20260105001"},
                    {"pro_circle_id", kCircle}, {"question_id", "Q7"}}));
    EXPECT_EQ(prompts->hints(), std::vector<std::string>{"评价成功"});
    EXPECT_FALSE(prompts->waiting());
    EXPECT_TRUE(room->core().inputOff());
    EXPECT_EQ(room->statusLabel()->text(), "当前没有待办事项");
}

TEST_F(ProjectRoom, ARefusedOrFailedRatingKeepsThePrompt) {
    struct Case {
        const char* label;
        Json reply;
        foundation::Status error;
        const char* alert;
    };
    const Case cases[] = {
        {"refused", Json{{"STATUS", "1"}, {"DESC", "已评价"}}, {}, "已评价"},
        {"refused without a reason", Json{{"STATUS", "1"}}, {}, "当前服务器繁忙或网络异常,请稍后再试!"},
        // A reason of another type than a text is no reason.
        {"a number as the reason", Json{{"STATUS", "1"}, {"DESC", 15}}, {}, "当前服务器繁忙或网络异常,请稍后再试!"},
        {"a list as the reason", Json{{"STATUS", "1"}, {"DESC", Json::array({"已评价"})}}, {},
         "当前服务器繁忙或网络异常,请稍后再试!"},
        {"network", nullptr, foundation::Status::error("down"), "连接失败，请检查你的网络设置。"},
    };
    openRoom(opening("3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        endItemReply = c.reply;
        endItemError = c.error;
        room->endItem("1");
        ui.advance(1);
        const auto& overlays = ui::AlertWindow::shared().overlays();
        ASSERT_FALSE(overlays.empty());
        auto* alert = dynamic_cast<ui::AlertView*>(overlays.back().get());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.alert);
        ui::AlertWindow::shared().reset();
        EXPECT_FALSE(room->core().inputOff());
        EXPECT_TRUE(room->clickBtn()->isEnabled());
    }
}

// The rating sheet dims the whole room, the status bar's green toggle and
// its open banner too: nothing of the room stays bright above the sheet's
// dimming, however the room was opened (pushed by the found page or a
// business form, presented in a navigation of its own by the circle
// notice), with the project's stage strip or its progress card.
TEST_F(ProjectRoom, TheRatingSheetDimsTheStatusBarToo) {
    struct Case {
        const char* opener;
        bool presented;
        const char* businessNo;
        const char* businessType;
    };
    const Case cases[] = {
        {"found page", false, "", "1"},
        {"found page, stage strip", false, "", "0"},
        {"business form", false, "SHEET-7", "1"},
        {"circle notice", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        auto o = opening("3");
        o.businessNo = c.businessNo;
        o.businessType = c.businessType;
        withStageStrip = o.businessType == "0";
        if (c.presented)
            presentRoom(o);
        else
            openRoom(o);
        ui.advance(5);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        ui.advance(1);
        ASSERT_TRUE(room->statusBtn()->isSelected()) << "the banner is open";
        const double width = room->view()->bounds().width();
        const ui::Point toggle = room->statusBtn()->convertPoint({6, 20}, nullptr);
        const ui::Point banner = room->animateView()->convertPoint({room->animateView()->bounds().width() - 8, 20}, nullptr);
        const ui::Point ground = room->view()->convertPoint({width / 2, 150}, nullptr);
        const ui::Point top = {width / 2, 8};  // under the phone's status bar
        render::RenderOptions options;
        options.scale = 1;
        auto luminance = [&](const media::Image& image, ui::Point at) {
            const auto& bitmap = image.bitmap();
            const std::uint32_t p =
                bitmap.pixels[static_cast<std::size_t>(at.y) * static_cast<std::size_t>(bitmap.width) +
                              static_cast<std::size_t>(at.x)];
            return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
        };
        auto before = render::renderScreen(options);
        ASSERT_TRUE(before.isOk());
        room->onClickEvaluation();
        ui.advance(1);
        auto after = render::renderScreen(options);
        ASSERT_TRUE(after.isOk());
        ASSERT_LT(luminance(*after, ground), luminance(*before, ground));  // the room is dimmed
        EXPECT_LT(luminance(*after, toggle), luminance(*before, toggle)) << "the toggle stays bright";
        EXPECT_LT(luminance(*after, banner), luminance(*before, banner)) << "the banner stays bright";
        EXPECT_LE(luminance(*after, top), luminance(*before, top)) << "the top stays bright";
        if (c.presented) {
            // The whole screen: the room under the sheet's dimming.
            render::RenderOptions picture;
            picture.scale = 2;
            auto drawn = render::renderScreen(picture);
            ASSERT_TRUE(drawn.isOk());
            const auto status = render::testing::compareWithReference(
                *drawn, std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "project_room_rating_sheet.png");
            EXPECT_TRUE(status.isOk()) << status.message();
        }
        room->ratingSheet()->clickButton(5);
        ui.advance(1);
        room->backAction();
        ui.advance(1);
    }
}

TEST_F(ProjectRoom, CancellingTheRatingSendsNothing) {
    openRoom(opening("3"));
    room->onClickEvaluation();
    room->ratingSheet()->clickButton(5);
    ui.advance(1);
    EXPECT_TRUE(endItemBodies.empty());
}

// The engine's project notices move the open room, live: closing offers the
// rating, the end takes the input away; another circle's notice changes nothing.
TEST_F(ProjectRoom, ProjectNoticesMoveTheOpenRoom) {
    struct Case {
        const char* circle;
        const char* subtype;
        const char* state;
        const char* roomState;
        bool inputOff;
    };
    const Case cases[] = {
        {"P2", "1", "2", "1", false},
        {kCircle, "6", "3", "1", false},
        {kCircle, "1", "1", "3", false},
        {kCircle, "1", "2", "4", true},
    };
    openRoom(opening("1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.circle) + " " + c.subtype + "/" + c.state);
        center.post(messaging::business::kApplyForToEndItem, nullptr,
                    Json{{"circleId", c.circle}, {"state", c.state}, {"sybtype", c.subtype}});
        ui.advance(1);
        EXPECT_EQ(room->imCProjectState(), c.roomState);
        EXPECT_EQ(room->core().inputOff(), c.inputOff);
    }
}

// The close request arriving in the open room opens the creator's bar on
// the rating prompt; a member's bar stays as it was.
TEST_F(ProjectRoom, TheCloseRequestOpensTheCreatorsBarOnTheRatingPrompt) {
    for (const char* creator : {"13800000001", kMember}) {
        SCOPED_TRACE(creator);
        openRoom(opening("1", creator));
        ui.advance(1);
        ASSERT_FALSE(room->statusBtn()->isSelected());
        center.post(messaging::business::kApplyForToEndItem, nullptr,
                    Json{{"circleId", kCircle}, {"state", "1"}, {"sybtype", "1"}});
        ui.advance(1.5);
        EXPECT_TRUE(room->isShowStatusBtn());
        const bool creatorsRoom = std::string(creator) == env.app().getUserMobile();
        EXPECT_EQ(room->statusBtn()->isSelected(), creatorsRoom);
        EXPECT_EQ(room->clickBtn()->isEnabled(), creatorsRoom);
        EXPECT_EQ(room->statusLabel()->isHidden(), !creatorsRoom);
    }
}

// A stored close request offers the rating when the room appears; a stored end closes the input.
TEST_F(ProjectRoom, TheStoredStepDecidesTheStateOnAppearance) {
    storeFlow("f-flow", "1", "7", "申请结案", 1);
    openRoom(opening("1"));
    EXPECT_EQ(room->imCProjectState(), "3");
    EXPECT_TRUE(room->isShowStatusBtn());
    storeFlow("f-end", "1", "8", "项目已结束", 2);
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    ui.advance(1);
    nav->popViewController(false);
    ui.advance(1);
    EXPECT_EQ(room->imCProjectState(), "4");
    EXPECT_TRUE(room->core().inputOff());
}

// The room's stored item holds the last stage after a stage row; the last
// stage ("7") is no closed project.
TEST_F(ProjectRoom, TheLastStageIsNoClosedProject) {
    storeFlow("f-stage", "6", "7", "项目进入奖励发放阶段", 1);
    openRoom(opening("1"));
    EXPECT_EQ(room->imCProjectState(), "1");
    EXPECT_FALSE(room->isShowStatusBtn());
    EXPECT_FALSE(room->core().inputOff());
}

// An expression row of the room opens its viewer, as in a chat; a tap in
// another conversation does not; back, the room is on top again.
TEST_F(ProjectRoom, AnExpressionRowOpensItsViewer) {
    openRoom(opening());
    room->core().expressionToggle();
    auto* panel = room->core().expressionPanel();
    ASSERT_NE(panel, nullptr);
    panel->handleSendPhrExpEvent("td_phrase_01.gif", "收到");
    ASSERT_EQ(room->core().rows().size(), 1);
    foundation::NotificationCenter::defaultCenter().post(
        kGotoShowGifNotice, Json{{"name", "td_phrase_02.gif"}, {"desc", "好的"}, {"ID", "elsewhere"}});
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), room.get());
    auto cell = std::dynamic_pointer_cast<IMExpCell>(room->core().rows().cellAt(0));
    ASSERT_NE(cell, nullptr);
    cell->tapShowGifView();
    ui.advance(1);
    auto* viewer = dynamic_cast<ShowGIFViewController*>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->gifName, "td_phrase_01.gif");
    EXPECT_EQ(viewer->gifDesc, "收到");
    viewer->backAction();
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), room.get());
}

// A task-stage row is the project module's cell; its open button opens the row's task.
TEST_F(ProjectRoom, AStageRowOpensItsTask) {
    storeFlow("f-stage", "6", "3", "阶段：方案", 1);
    std::function<void()> open;
    stageCell = [&open](const MessageInfo& row, std::function<void()> openTask) {
        EXPECT_EQ(row.mQueSubtype, "6");
        open = std::move(openTask);
        return std::make_shared<ui::TableViewCell>();
    };
    openRoom(opening());
    ASSERT_EQ(room->core().rows().size(), 1);
    room->core().rows().cellAt(0);
    ASSERT_TRUE(open);
    open();
    ui.advance(1);
    EXPECT_EQ(opened, std::vector<std::string>{"task Tf-stage 3"});  // the row's stage
}

TEST_F(ProjectRoom, TheButtonsOpenTheProjectScreens) {
    openRoom(opening());
    room->pushToTaskListView();
    ui.advance(1);
    nav->popViewController(false);
    room->pushToItemDetailView();
    ui.advance(1);
    EXPECT_EQ(opened, (std::vector<std::string>{"tasks P1", "detail P1"}));
}

// A room never fetched asks the server for its history; another room's sync
// does not mark this one as loaded.
TEST_F(ProjectRoom, OnlyItsOwnHistorySyncMarksTheRoomLoaded) {
    openRoom(opening());
    EXPECT_EQ(historySyncs, std::vector<std::string>{kRoom});
    center.post("IMSynMessageReloadData", Json("dorva_5_other"));
    ui.advance(0);
    EXPECT_EQ(store->TDCountOfLoadedAllRoom(kRoom, std::string("1")), 0);
    center.post("IMSynMessageReloadData", Json(kRoom));
    ui.advance(0);
    EXPECT_NE(store->TDCountOfLoadedAllRoom(kRoom, std::string("1")), 0);
}

// A message arriving for the room stops the clip that plays; one for another
// conversation leaves it playing.
TEST_F(ProjectRoom, ANewMessageStopsThePlayingClip) {
    av::ScopedNullAudioSystem audio;
    av::testing::writeBytes(std::filesystem::path(env.app().getAvInfoPath()) / "clip-a.caf",
                            av::encodeIma4Caf(av::testing::tone(4.2), 8000).value());
    ASSERT_EQ(store->receivedIMToDBandMode(std::string("room"), std::string(kRoom), std::string(kMember),
                                           std::string("voice-a"),
                                           *messaging::body::voiceBody("group1/M00/00/01/clip-a.caf"),
                                           std::string("model_0"), date(1), std::string("3"), std::string("2"),
                                           std::string("0"), std::string("kovara"),
                                           std::string("00/01/clip-a.caf"), std::string("YES"),
                                           std::string("kovara"), std::string("04")),
              0);
    openRoom(opening());
    room->core().voice().onClickIMRecMeg("voice-a");
    ASSERT_EQ(room->core().voice().imPlayTag(), "voice-a");

    center.post("IMInfoNewMessage", Json{{"RefreshMsgJID", "dorva_5_other"}, {"RefreshMsgCount", "1"}});
    ui.advance(0.2);
    EXPECT_EQ(room->core().voice().imPlayTag(), "voice-a");

    storeText("t-new", "新消息", "2", 2);
    center.post("IMInfoNewMessage", Json{{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}});
    ui.advance(0.2);
    EXPECT_EQ(room->core().voice().imPlayTag(), chatcore::kNotPlayRecorder);
    EXPECT_EQ(room->core().rows().size(), 2);
}

// Every opener's record opens the room on its room, circle and business
// item, and back leaves the way the opener showed it: a pushed room pops,
// the circle notice's presented room is dismissed. A business form hears
// back that its item was rated in the room; no other opener is told.
TEST_F(ProjectRoom, EveryOpenerOpensTheRoomAndBackLeavesItTheWayItCame) {
    const Json business = Json::array({Json{{"BUSINESS_ID", "SJ20260105001"}, {"CREATOR_PHONE", kMobile}}});
    const Json found{{"GROUP_ID", kRoom}, {"CIRCLE_ID", kCircle}, {"PROJECT_STATUS", "3"},
                     {"CIRCLE_NAME", "智慧园区"}, {"BUSINESS_DETAILS", business}};
    const Json notice{{"groupid", kRoom}, {"circle_id", kCircle}, {"sjd_curr_status", "3"},
                      {"sjd_id", "SJ20260105001"}, {"sjd_cr_user", kMobile}, {"circle_name", "智慧园区"}};
    const Json order{{"group_id", kRoom}, {"handler_phone", kCircle}, {"serial_no", "SJ20260105001"},
                     {"question_status", "3"}, {"handler", "智慧园区"}};
    // As the business forms fill it.
    ProjectRoomOpening form;
    form.imJID = kRoom;
    form.imCircleId = kCircle;
    form.imBusinessId = "SJ20260105001";
    form.businessNo = "SJ20260105001";
    form.businessType = "0";
    form.imCProjectState = "3";
    form.imCreatPhone = kMobile;
    form.otherName = "智慧园区";
    struct Case {
        const char* opener;
        ProjectRoomOpening opening;
        bool rated;
        std::vector<bool> reported;
    } cases[] = {
        {"found page", ProjectRoomOpening::fromFoundItem(found), true, {}},
        {"circle notice", ProjectRoomOpening::fromCircleNotice(notice), true, {}},
        {"question list", ProjectRoomOpening::fromQuestionRow(order, kMobile), true, {}},
        {"business form", form, false, {}},
        {"business form, rated there", form, true, {true}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.opener);
        std::vector<bool> reported;
        c.opening.isReloadTableView = [&reported](bool changed) { reported.push_back(changed); };
        ASSERT_TRUE(c.opening.opensRoom());
        if (c.opening.isPrentTo)
            presentRoom(c.opening);
        else
            openRoom(c.opening);
        EXPECT_EQ(room->core().conversation().jid, kRoom);
        EXPECT_EQ(room->opening().imCircleId, kCircle);
        EXPECT_EQ(room->opening().imBusinessId, "SJ20260105001");
        EXPECT_EQ(room->imCProjectState(), "3");
        EXPECT_EQ(room->navigationController()->topViewController(), room.get());
        if (c.rated) {
            room->endItem("5");
            ui.advance(1);
            EXPECT_EQ(room->imCProjectState(), "4");
        }
        room->backAction();
        ui.advance(1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(nav->topViewController(), root.get());
        EXPECT_EQ(reported, c.reported);
        EXPECT_TRUE(engine_->active.empty());
    }
}

// Only a room address opens a room: an opener's record without one (the
// item not yet in a circle, a notice without its group) is refused before
// anything is marked read or a conversation row is made.
TEST(ProjectRoomOpenings, ARecordWithoutARoomIsRefused) {
    for (const char* room : {"", "dorva_5_", "dorva_7_13800000001_1", "kovara"})
        EXPECT_FALSE(ProjectRoomOpening::fromFoundItem(Json{{"GROUP_ID", room}}).opensRoom()) << room;
    EXPECT_FALSE(ProjectRoomOpening::fromCircleNotice(Json{{"groupid", 5}}).opensRoom());
    EXPECT_TRUE(ProjectRoomOpening::fromQuestionRow(Json{{"group_id", "dorva_5_bc1_z"}}, "138").opensRoom());
}

TEST(ProjectRoomOpenings, FromTheFoundPageAndTheCircleNotice) {
    const auto found = ICTIMViewController::Opening::fromFoundItem(
        Json{{"GROUP_ID", "dorva_5_p1_x"}, {"CIRCLE_ID", "P1"}, {"PROJECT_TYPE", "0"},
             {"PRO_LIFECIRCLE", 2}, {"PROJECT_STATUS", "3"}, {"QUESTION_ID", "Q1"},
             {"CIRCLE_NAME", "智慧园区"},
             {"BUSINESS_DETAILS", Json::array({Json{{"BUSINESS_ID", "B1"}, {"CREATOR_PHONE", "138"}}})}});
    EXPECT_EQ(found.imJID, "dorva_5_p1_x");
    EXPECT_EQ(found.itemStatus, "2");
    EXPECT_EQ(found.imBusinessId, "B1");
    EXPECT_EQ(found.imCreatPhone, "138");
    EXPECT_FALSE(found.isPrentTo);
    // No business details, or details of the wrong type: nothing, no throw.
    EXPECT_EQ(ICTIMViewController::Opening::fromFoundItem(Json{{"BUSINESS_DETAILS", "x"}}).imBusinessId, "");
    const auto notice = ICTIMViewController::Opening::fromCircleNotice(
        Json{{"groupid", "dorva_5_p2_y"}, {"circle_id", "P2"}, {"sjd_cr_user", "138"},
             {"sjd_id", "B2"}, {"sjd_curr_status", "1"}, {"qid", "Q2"}, {"circle_name", "视频会议升级"}});
    EXPECT_EQ(notice.imJID, "dorva_5_p2_y");
    EXPECT_EQ(notice.imCreatPhone, "138");
    EXPECT_TRUE(notice.isPrentTo);
    // A business order's question row; numbers read as text.
    const auto order = ICTIMViewController::Opening::fromQuestionRow(
        Json{{"group_id", "dorva_5_bc1_z"}, {"handler_phone", "BC1"}, {"serial_no", 1001},
             {"question_status", "2"}, {"question_id", "Q3"}, {"handler", "变电站巡检平台项目包"}},
        "13800000001");
    EXPECT_EQ(order.imJID, "dorva_5_bc1_z");
    EXPECT_EQ(order.imCircleId, "BC1");
    EXPECT_EQ(order.imBusinessId, "1001");
    EXPECT_EQ(order.imCreatPhone, "13800000001");
    EXPECT_EQ(order.imCProjectState, "2");
    EXPECT_EQ(order.imCQueId, "Q3");
    EXPECT_EQ(order.otherName, "变电站巡检平台项目包");
    EXPECT_FALSE(order.isPrentTo);
}

}  // namespace
