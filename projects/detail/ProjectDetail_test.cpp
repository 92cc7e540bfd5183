// The project detail: the stage strip by life cycle, the creator's mark,
// the entries, the rating by the one who raised the business, the end
// notices, and its picture.

#include <gtest/gtest.h>

#include "messaging/business/BusinessFlowMessages.h"
#include "platform/ui/ActionSheet.h"
#include "projects/detail/TDItemDetailViewController.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/tasks/TDTaskListViewController.h"
#include "projects/testing/ProjectTest.h"
#include "ui/controls/ScreenWaitingView.h"

namespace projects {
namespace {

using foundation::Json;
using M = StageMark;

// The value names the last stage done, so the current one stands at index value + 1: "5" leaves
// indexes 0 to 5 done, 6 current and 7 to come. "-1" therefore makes the first stage current, "6"
// the last one, and "7" or "9" leaves nothing but done stages. An empty text and one that is no
// number give the same marks as "0".
TEST(StageStrip, TheMarksFollowTheLifeCycle) {
    const M D = M::kDone, C = M::kCurrent, T = M::kToCome;
    struct Case {
        const char* value;
        std::array<StageMark, 8> marks;
    } cases[] = {
        {"0", {D, C, T, T, T, T, T, T}},  {"1", {D, D, C, T, T, T, T, T}},
        {"6", {D, D, D, D, D, D, D, C}},  {"7", {D, D, D, D, D, D, D, D}},
        {"9", {D, D, D, D, D, D, D, D}},  {"-1", {C, T, T, T, T, T, T, T}},
        {"", {D, C, T, T, T, T, T, T}},   {"abc", {D, C, T, T, T, T, T, T}},
        {"5", {D, D, D, D, D, D, C, T}},
    };
    // The streamed value tells which row of the table failed.
    for (const auto& c : cases)
        EXPECT_EQ(stageMarks(c.value), c.marks) << c.value;
    EXPECT_STREQ(stageMarkPicture(D), "np_finish");
    EXPECT_STREQ(stageMarkPicture(C), "np_now");
    EXPECT_STREQ(stageMarkPicture(T), "np_un_finish");
}

TEST(StageStrip, TheCreatorsMarkBesideTheName) {
    // A name 30 wide fits beside the mark: the mark starts at 15.5, the name at 34.5, and the name
    // ends at 64.5 of the item's 80.
    const CreatorMarkLayout narrow = creatorMarkLayout(30);
    EXPECT_EQ(narrow.markX, (80 - 30 - 15) / 2.0 - 2);
    EXPECT_EQ(narrow.nameX, narrow.markX + 19);
    EXPECT_EQ(narrow.nameWidth, 30);
    // 70 and the 19 for mark and gap exceed 80, so the mark goes to the left edge and the name is
    // held to the remaining 61.
    const CreatorMarkLayout wide = creatorMarkLayout(70);
    EXPECT_EQ(wide.markX, 0);
    EXPECT_EQ(wide.nameWidth, 61);
}

// Builds a successful reply with one project and the given number of staff. The first staff
// member, the project's creator and the raiser of the business share one phone number, so a single
// signed-in user can play all three. Names repeat after three, and STAFF_NUM is a text, as the
// other fields of the record are.
Json projectDetail(const char* type, const char* lifeCircle, const char* status, int staff = 3) {
    Json people = Json::array();
    const char* names[] = {"张伟", "王芳", "刘洋"};
    for (int i = 0; i < staff; ++i)
        people.push_back({{"PHONE_NO", "1380000000" + std::to_string(i + 1)}, {"NAME", names[i % 3]}});
    return {{"STATUS", "0"},
            {"PROJECT_DETAILS", Json::array({{{"CIRCLE_ID", "P1"},
                                              {"CIRCLE_NAME", "智慧园区"},
                                              {"CIRCLE_DESC", "智慧园区项目的交付与支撑"},
                                              {"PROJECT_TYPE", type},
                                              {"PRO_LIFECIRCLE", lifeCircle},
                                              {"PROJECT_STATUS", status},
                                              {"BUSINESS_ID", "B1"},
                                              {"PROJECT_BUSINESS_ID", "SJB1"},
                                              {"QUESTION_ID", "Q0"},
                                              {"PROJECT_CREATE_PHONE", "13800000001"},
                                              {"SJ_CREATEPHONE", "13800000001"},
                                              {"STAFF_NUM", std::to_string(staff)}}})},
            {"PROJECT_STAFF", people}};
}

class ProjectDetailTest : public testing::ProjectTest {
  protected:
    // Both flags are set before the screen is shown, because viewWillAppear reads them to decide
    // on the feedback entry. They flip together, and the detail request is already waiting for its
    // answer when this returns.
    std::shared_ptr<TDItemDetailViewController> open(bool business = true) {
        env.defaults().set("vokt_user_isCustomerCity", std::string(business ? "0" : "1"));
        env.defaults().set("vokt_user_isAddBusiness", std::string(business ? "1" : "0"));
        auto screen = std::make_shared<TDItemDetailViewController>(context(), "P1");
        show(screen);
        return screen;
    }
    // Posts a project step the way the screen receives it while it is visible, then lets it be
    // handled. The screen matches circle against its own item id "P1".
    void notice(const char* circle, const char* subtype, const char* state) {
        center.post(messaging::business::kApplyForToEndItem, nullptr,
                    Json{{"circleId", circle}, {"state", state}, {"sybtype", subtype}});
        settle();
    }
};

TEST_F(ProjectDetailTest, TheDetailWithItsStripStaffAndEntries) {
    auto screen = open();
    EXPECT_EQ(screen->title(), "项目详情");
    EXPECT_EQ(server->paramsOf("getProjectDetails")[0], (Json{{"circle_id", "P1"}}));
    // Type "0" selects the stage strip, and status "1" keeps the rating entry hidden even though
    // the user raised the business.
    ASSERT_TRUE(server->answer("getProjectDetails", projectDetail("0", "2", "1")));
    settle();
    EXPECT_EQ(screen->itemNumberLabel()->text(), "SJB1");
    EXPECT_EQ(screen->personNumLabel()->text(), "3人");
    EXPECT_EQ(screen->createrPhone(), "13800000001");
    ASSERT_NE(screen->drawView(), nullptr);
    // Life cycle "2" puts the current mark at index 3.
    EXPECT_EQ(screen->drawView()->marks()[3], StageMark::kCurrent);
    EXPECT_TRUE(screen->clickView()->isHidden());
    EXPECT_FALSE(screen->feedbackView()->isHidden());
    EXPECT_TRUE(matches("project_detail"));

    // Tags count from kStaffTagOffset, so offset + 1 is the second staff member, whose number ends
    // in 2.
    screen->pushToPersonInfoView(TDItemDetailViewController::kStaffTagOffset + 1);
    settle();
    EXPECT_EQ(personCards, std::vector<std::string>{"13800000002"});
    nav->popViewController(false);
    settle();
    // Three staff take offsets 0 to 2, so offset + 3 is the first tag with no member behind it.
    screen->pushToPersonInfoView(TDItemDetailViewController::kStaffTagOffset + 3);  // beyond: nothing
    EXPECT_EQ(personCards.size(), 1u);
    screen->pushToTaskView();
    settle();
    EXPECT_TRUE(dynamic_cast<TDTaskListViewController*>(nav->topViewController()));
    nav->popViewController(false);
    settle();
    screen->pushToFeedBackView();
    settle();
    EXPECT_TRUE(dynamic_cast<TDFeedbackListViewController*>(nav->topViewController()));
}

// The project's name and description are words: a member of another type
// shows as an empty text, never as data.
// The detail's wait covers its content, not the bar: ‹ leaves at once, and
// a reply that comes after (a failure here) blames nothing.
TEST_F(ProjectDetailTest, TheLoadingDetailCanBeLeftAndItsLateReplySaysNothing) {
    auto screen = open();
    // The wait belongs to the screen itself; the prompts' own wait, checked next, stays off.
    EXPECT_TRUE(controls::screenWaiting(*screen));
    EXPECT_FALSE(prompts->waiting());
    const auto before = prompts->alerts().size();
    nav->popViewController(false);
    ui.advance(1);
    // Drops the test's own reference, so that nothing here keeps the screen alive when the reply
    // arrives and the callback finds its weak reference empty.
    screen.reset();
    // A failed reply is the stricter case: on a living screen it would raise an alert.
    ASSERT_TRUE(server->answer("getProjectDetails", nullptr, foundation::Status::error("timed out")));
    EXPECT_EQ(prompts->alerts().size(), before);
    EXPECT_FALSE(prompts->waiting());
}

TEST_F(ProjectDetailTest, OnlyTextsNameAndDescribeTheProject) {
    // A number, an array, an object and null stand in turn for both texts. The business number is
    // left as it was, which shows that the rest of the record is still filled in.
    for (const Json& value : {Json(15), Json::array({1}), Json{{"a", 1}}, Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        auto screen = open();
        Json reply = projectDetail("0", "2", "1");
        reply["PROJECT_DETAILS"][0]["CIRCLE_NAME"] = value;
        reply["PROJECT_DETAILS"][0]["CIRCLE_DESC"] = value;
        ASSERT_TRUE(server->answer("getProjectDetails", reply));
        settle();
        EXPECT_EQ(screen->itemNameLabel()->text(), "");
        EXPECT_EQ(screen->contentLabel()->text(), "");
        EXPECT_EQ(screen->itemNumberLabel()->text(), "SJB1");
    }
}

TEST_F(ProjectDetailTest, OutsideBusinessModeTheFeedbackEntryIsClosed) {
    auto screen = open(false);
    server->answer("getProjectDetails", projectDetail("1", "0", "2", 12));
    settle();
    EXPECT_TRUE(screen->feedbackView()->isHidden());
    // Hiding alone would leave a gap in the page, so the height has to be 0 as well.
    EXPECT_EQ(screen->feedbackView()->frame().height(), 0);
    // Twelve staff at 80 each make the strip 960 wide.
    EXPECT_EQ(screen->personScrollview()->contentSize().width, 960);
    EXPECT_EQ(screen->drawView(), nullptr);  // the progress line is drawn instead
}

// Follows the rating entry through its states: status "2" hides it, a closing notice shows it, a
// finishing notice hides it, a reload with status "3" shows it again, and only an accepted rating
// takes it away.
TEST_F(ProjectDetailTest, TheRaiserRatesTheClosedProject) {
    auto screen = open();
    server->answer("getProjectDetails", projectDetail("0", "6", "2"));
    EXPECT_TRUE(screen->clickView()->isHidden());
    // Neither notice may count: the first is for another project, the second has a subtype other
    // than "1". Both carry state "7", which would show the entry if they were taken.
    notice("P2", "1", "7");
    notice("P1", "2", "7");
    EXPECT_TRUE(screen->clickView()->isHidden());
    notice("P1", "1", "1");  // closed, as it comes live
    EXPECT_FALSE(screen->clickView()->isHidden());
    notice("P1", "1", "8");  // finished, as stored
    EXPECT_TRUE(screen->clickView()->isHidden());

    screen->loadDetail();
    server->answer("getProjectDetails", projectDetail("0", "6", "3"));
    settle();
    EXPECT_FALSE(screen->clickView()->isHidden());
    // Goes through the real button, so the tap's path to commentItem is tested along with the
    // sheet.
    screen->clickBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    settle();
    auto sheet = screen->ratingSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->numberOfButtons(), 6);
    EXPECT_EQ(sheet->buttonTitleAtIndex(5), "取消");
    EXPECT_TRUE(matches("project_detail_closed"));
    // Index 5 is the cancel button and must send no request.
    screen->rateWithButton(5);
    EXPECT_TRUE(server->paramsOf("applyClosureAndClosure").empty());
    // The level is 5 minus the index, so the second button sends "4".
    screen->rateWithButton(1);
    ASSERT_EQ(server->paramsOf("applyClosureAndClosure").size(), 1u);
    EXPECT_EQ(server->paramsOf("applyClosureAndClosure")[0],
              (Json{{"oper_type", "4"}, {"com_level", "4"}, {"business_id", "B1"}, {"pro_circle_id", "P1"},
                    {"question_id", "Q0"}}));
    // A refusal shows the server's own text and keeps the entry, so the user can rate again.
    server->answer("applyClosureAndClosure", {{"STATUS", "3"}, {"desc", "项目当前不能评价"}});
    EXPECT_FALSE(screen->clickView()->isHidden());
    EXPECT_EQ(alertTexts().back(), "项目当前不能评价");
    // The first button gives the best level, "5"; this is the second request, hence index 1.
    screen->rateWithButton(0);
    EXPECT_EQ(server->paramsOf("applyClosureAndClosure")[1]["com_level"], "5");
    server->answer("applyClosureAndClosure", {{"STATUS", "0"}});
    EXPECT_TRUE(screen->clickView()->isHidden());
    EXPECT_EQ(prompts->hints().back(), "评价成功");
}

// The signed-in number differs from SJ_CREATEPHONE. Both ways to the entry are tried, the loaded
// status "3" and the closing notice "7", because each makes its own check of the user.
TEST_F(ProjectDetailTest, AMemberWhoDidNotRaiseTheBusinessIsNeverOfferedTheRating) {
    signIn(testing::kMember);
    auto screen = open();
    server->answer("getProjectDetails", projectDetail("0", "6", "3"));
    EXPECT_TRUE(screen->clickView()->isHidden());
    notice("P1", "1", "7");
    EXPECT_TRUE(screen->clickView()->isHidden());
}

}  // namespace
}  // namespace projects
