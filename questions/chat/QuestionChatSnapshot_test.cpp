// The question chat drawn with the app's font and pictures: the chat in each
// state with its panel, the rating sheet, the evaluation panel, the award
// screen and the trail (testdata/snapshots; UPDATE_SNAPSHOTS=1 rewrites them).

#include <gtest/gtest.h>

#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/MyViewSingleton.h"
#include "chat/screen/cells/testing/FakeChatCellServices.h"
#include "platform/ui/Keyboard.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "questions/chat/TDAwardViewController.h"
#include "questions/chat/TDRewardViewController.h"
#include "questions/chat/TDExpertFlowViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "questions/chat/UnSatisfiedView.h"
#include "questions/chat/testing/QuestionChatTest.h"
#include "ui/controls/NavigationBarStyle.h"

namespace questions {
namespace {

using foundation::Json;

// Fixture for the picture tests. The text measurer, the chat cell services and the bubble pictures
// are process-wide settings, so the constructor puts known values in place before a test draws,
// and the destructor clears the last two again so that other tests in the same process don't
// inherit them.
class QuestionSnapshots : public testing::QuestionChatTest {
  protected:
    QuestionSnapshots() : font_(render::PangoTextMeasurer::create().value()) {
        cells_ = std::make_shared<FakeChatCellServices>();
        cells_->own = kMobile;
        setChatCellServices(cells_);
        // Empty values here keep bubble pictures set by an earlier test out of the snapshots.
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }
    ~QuestionSnapshots() override {
        setChatCellServices(nullptr);
        MyViewSingleton::instance().setIMBubbleR({});
        MyViewSingleton::instance().setIMBubbleL({});
    }

    // A conversation of the question: its first notice, the expert's reply.
    void storeConversation(const std::string& prefix, const std::string& state) {
        // The suffixes "-n1" and "-r1" form the message ids. ChatInEachState deletes its messages
        // by the same ids, so both places must change together.
        storeQuestion(prefix + "-n1", "您的问题已提交成功，等待分派处理人", 1, "0", "51");
        storeQuestion(prefix + "-r1", "您好，请问是哪一台投影仪？型号是什么？", 3, state);
    }

    // `styleBar`: the bar as the app styles every navigation controller
    // (the award screen styles its own).
    ::testing::AssertionResult matches(const std::string& name, bool styleBar = true) {
        // With styleBar left true on the award screen, this call would overwrite the flat red look
        // that its viewWillAppear has just set.
        if (styleBar)
            navstyle::setNavigationBGImage(*nav->navigationBar());
        // Lets pending animations and delayed work run before the window is drawn, so the picture
        // doesn't catch a half-finished transition.
        ui.advance(1);
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    ui::ScopedTextMeasurer font_;
    std::shared_ptr<FakeChatCellServices> cells_;
};

TEST_F(QuestionSnapshots, ChatInEachState) {
    struct Row {
        const char* name;
        const char* state;
        const char* expert;
    };
    // These are chat states, not question statuses: "2" stands for awaiting closing because
    // chatStateOfQuestionStatus turns status "6" into "2". The rows with an empty expert have no
    // handler.
    for (const Row& r : {Row{"question_chat_unassigned", "0", ""},
                         Row{"question_chat_handled", "1", kExpert},
                         Row{"question_chat_awaiting_closing", "2", kExpert},
                         Row{"question_chat_returned", "4", ""}}) {
        SCOPED_TRACE(r.name);
        storeConversation(r.name, r.state);
        openQuestion(r.state, r.expert);
        chat->core().plusButton();
        // EXPECT rather than ASSERT, so a differing picture still lets the clean-up below run and
        // the remaining rows be compared.
        EXPECT_TRUE(matches(r.name));
        // The rows share one fixture. The chat is closed and its two messages are deleted so that
        // the next row starts without them.
        nav->popViewController(false);
        settle();
        store->deleteMessage(std::string(r.name) + "-n1");
        store->deleteMessage(std::string(r.name) + "-r1");
    }
}

TEST_F(QuestionSnapshots, ClosedChatHasNoInput) {
    storeConversation("closed", "3");
    openQuestion("3", kExpert);
    EXPECT_TRUE(matches("question_chat_closed"));
}

TEST_F(QuestionSnapshots, RatingSheet) {
    openQuestion("1", kExpert);
    actions->showRateActionSheet(*chat,
                                 {{{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "5"}, {"EVALUATION_MSG", "非常满意"}},
                                  {{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "3"}, {"EVALUATION_MSG", "一般"}},
                                  {{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "1"}, {"EVALUATION_MSG", "非常不满意"}}},
                                 "100", Json::object());
    ui.advance(1);
    // ASSERT, because the comparison below dereferences this window.
    ASSERT_NE(ui::AlertWindow::shared().window(), nullptr);
    // The sheet lives in the alert window, not in the fixture's window, so matches() would not
    // draw it. The picture path is therefore built here by hand.
    auto status = render::testing::matchesSnapshot(
        *ui::AlertWindow::shared().window(),
        std::filesystem::path(APP_TEST_DATA_DIR) / "snapshots" / "question_rating_sheet.png");
    EXPECT_TRUE(status.isOk()) << status.message();
    auto sheet = actions->currentSheet();
    // The alert window is shared, so the sheet is cancelled here instead of being left up for the
    // next test.
    sheet->clickButton(sheet->cancelButtonIndex());
    ui.advance(1);
}

TEST_F(QuestionSnapshots, EvaluationPanel) {
    openQuestion("1", kExpert);
    actions->showReasonWhileEvaluationLow(
        *chat, {{"rate", "2"}},
        {{{"OPTION_VALUE", "5"}, {"OPTION_NAME", "态度不好"}},
         {{"OPTION_VALUE", "6"}, {"OPTION_NAME", "响应太慢"}},
         {{"OPTION_VALUE", "17"}, {"OPTION_NAME", "不够专业"}}});
    ui.advance(1);
    auto panel = std::dynamic_pointer_cast<UnSatisfiedView>(chat->workItemPanel());
    ASSERT_NE(panel, nullptr);
    // Presses the second cause, so that the picture shows a pressed cause next to untouched ones.
    panel->causeButtons()[1]->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(matches("question_evaluation_panel"));

    // Typing: the comment box rises only as far as the keyboard needs; the
    // choices and the causes stay in sight above it.
    panel->textView()->becomeFirstResponder();
    // The keyboard and the panel must have finished moving before their positions are measured.
    ui.advance(1);
    ui::Window* shown = panel->window();
    ASSERT_NE(shown, nullptr);
    // The keyboard covers the bottom of the window: with a window 667 high and a keyboard of 216,
    // its top edge is at 451.
    const double keyboardTop = shown->bounds().height() - ui::Keyboard::shared().height();
    // The views have different parents, so their rectangles can be compared only after conversion
    // to the window's coordinates.
    auto inWindow = [](const ui::View& v) { return v.convertRect(v.bounds(), nullptr); };
    // The half point allows for rounding in the layout.
    EXPECT_LE(inWindow(*panel->textView()).maxY(), keyboardTop + 0.5);
    // The visible part of the scroll view. A choice passes only if it lies wholly inside, so one
    // cut off at the edge fails too.
    const ui::Rect seen = inWindow(*panel->scrollView());
    for (const ui::View* choice :
         {static_cast<const ui::View*>(panel->solveBtn()), static_cast<const ui::View*>(panel->unSolveBtn()),
          static_cast<const ui::View*>(panel->causeButtons()[1].get())})
        EXPECT_TRUE(seen.contains(inWindow(*choice))) << "a choice scrolled out of sight";
    EXPECT_TRUE(matches("question_evaluation_panel_typing"));
}

TEST_F(QuestionSnapshots, AwardScreen) {
    openQuestion("3", kExpert);
    // Styled before the push, because the award screen saves the look it finds and then sets its
    // own.
    navstyle::setNavigationBGImage(*nav->navigationBar());
    auto award = std::make_shared<TDAwardViewController>(env.app(), server);
    // The fields are set before the push, since the award view copies them once, when it is built.
    award->awardQuestionId = "Q1";
    award->receiverPhone = kExpert;
    // A balance of 15 covers 5 and 10 but not 20, so two amounts are red and the third is grey.
    // The tap below picks index 1, the 10.
    award->haveMoney = "15";
    award->chooseMoneyArray = {"5", "10", "20"};
    nav->pushViewController(award, false);
    settle();
    award->awardView()->tapEvent(*award->awardView()->amountLabels()[1]);
    EXPECT_TRUE(matches("question_award", false));
}

TEST_F(QuestionSnapshots, AwardScreenWithAShortBalance) {
    openQuestion("3", kExpert);
    navstyle::setNavigationBGImage(*nav->navigationBar());
    auto award = std::make_shared<TDAwardViewController>(env.app(), server);
    award->receiverPhone = kExpert;
    // A balance of 3 is below the first amount, 5, so both amounts are grey, the button is
    // disabled and the balance line appears.
    award->haveMoney = "3";
    award->chooseMoneyArray = {"5", "10"};
    nav->pushViewController(award, false);
    settle();
    EXPECT_TRUE(matches("question_award_short", false));
}

// The reward picture the award screen's avatar opens.
TEST_F(QuestionSnapshots, RewardScreenFromTheAwardsAvatar) {
    openQuestion("3", kExpert);
    auto award = std::make_shared<TDAwardViewController>(env.app(), server);
    award->receiverPhone = kExpert;
    award->haveMoney = "15";
    award->chooseMoneyArray = {"5", "10"};
    nav->pushViewController(award, false);
    settle();
    // Calls the handler directly in place of a tap. It pushes the reward screen animated, hence
    // the advance before the top controller is read.
    award->awardView()->handleIconTapEvent();
    ui.advance(1);
    auto* reward = dynamic_cast<TDRewardViewController*>(nav->topViewController());
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->expertPhone, kExpert);
    // Star indexes start at 0, so this asks for the last one.
    EXPECT_NE(reward->starImageView(TDRewardViewController::kStarCount - 1), nullptr);
    EXPECT_TRUE(matches("reward_screen"));
}

TEST_F(QuestionSnapshots, Trail) {
    openQuestion("3", kExpert);
    chat->gotoFlow();
    ui.advance(1);
    // The reply is given after the trail screen is open. Its entries run from newest to oldest,
    // and some leave out REASON or the target's name and department, so the picture also covers
    // rows with missing parts.
    server->answer(
        "queryFlowLocus",
        {{"status", "0"},
         {"FLOWLOCUS",
          {{{"OPR_TYPE", "7"}, {"QUESTION_DISPATHER_NAME", "tester"}, {"REASON", "问题已解决，谢谢"},
            {"SWITCH_DATA", "2026-01-05 10:20:00"}},
           {{"OPR_TYPE", "5"}, {"QUESTION_DISPATHER_NAME", "tester"}, {"SWITCH_DATA", "2026-01-05 09:40:12"}},
           {{"OPR_TYPE", "1"}, {"QUESTION_DISPATHER_NAME", "调度员"}, {"QUESTION_TO_NAME", "王芳"},
            {"QUESTION_TO_DEPT", "网络部"}, {"REASON", "请尽快处理"}, {"SWITCH_DATA", "2026-01-05 09:05:00"}},
           {{"OPR_TYPE", "0"}, {"QUESTION_DISPATHER_NAME", "tester"}, {"QUESTION_OWNER_DEPT", "市场部"},
            {"QUESTION_OWNER_NAME", "tester"}, {"SWITCH_DATA", "2026-01-05 09:00:00"}}}}});
    EXPECT_TRUE(matches("question_trail"));
}

TEST_F(QuestionSnapshots, ExpertGroupTrail) {
    openQuestion("3", kExpert);
    auto flow = std::make_shared<TDExpertFlowViewController>(env.app(), server);
    flow->groupId = "dv_2_13800000001_0_5";
    nav->pushViewController(flow, false);
    settle();
    // Three entries share one time and the last has no NAME, so the picture shows equal times and
    // a nameless row.
    server->answer("queryFindExpertTrack",
                   {{"status", "0"},
                    {"FLOWLOCUS",
                     {{{"TYPE", "2"}, {"NAME", "tester"}, {"ACCESS_TIME", "2026-01-05 11:30:00"}},
                      {{"TYPE", "1"}, {"NAME", "王芳"}, {"ACCESS_TIME", "2026-01-05 09:00:00"}},
                      {{"TYPE", "1"}, {"NAME", "李强"}, {"ACCESS_TIME", "2026-01-05 09:00:00"}},
                      {{"TYPE", "0"}, {"ACCESS_TIME", "2026-01-05 09:00:00"}}}}});
    EXPECT_TRUE(matches("question_expert_trail"));
}

}  // namespace
}  // namespace questions
