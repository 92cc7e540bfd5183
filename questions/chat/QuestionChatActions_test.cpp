// The question chat's operations through the chat core's hook: what each
// sends, what the chat and the store become, the judged outcomes with their
// texts, the rating before a closing, the reward prompt and reopening.

#include <gtest/gtest.h>

#include <functional>

#include "chat/screen/core/ChatInputLayout.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "questions/AskSubmission.h"
#include "questions/chat/TDAwardViewController.h"
#include "questions/chat/TDExpertFlowViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "questions/chat/UnSatisfiedView.h"
#include "questions/chat/testing/QuestionChatTest.h"
#include "questions/lists/QuestionRoomOpening.h"
#include "questions/submit/QuestionRoomCreation.h"

namespace questions {
namespace {

using foundation::Json;

// Shares the set-up of the question chat tests under a suite name of its own. Requests wait in
// `server->calls` until a test answers them with `answer`, so a test can look at the waiting view,
// move the question's state or leave the chat between a request and its reply.
class QuestionChat : public testing::QuestionChatTest {};

// Follows a withdrawal from the panel item to its end. The item raises a sheet, the confirmation
// sends the request, and the reply's state goes to the chat and to the stored row, which then ends
// the input.
TEST_F(QuestionChat, CancelAfterItsConfirmationEndsTheChatsInput) {
    // The row has to be there before the operation, because storedState() later reads back what
    // the success wrote to it.
    storeQuestion("q1", "请问是哪台投影仪？", 1);
    openQuestion("1", kExpert);
    // State "1" with an expert offers urging, cancelling and closing. Fun_Reopen is absent, since
    // reopening belongs to "2" and to "4" without an expert.
    EXPECT_EQ(panelKeys(), (std::vector<std::string>{"Fun_Pic", "Fun_Scan", "Fun_Loc", "Fun_Shake",
                                                     "Fun_Urge", "Fun_Cancel", "Fun_Close"}));
    chat->chatPanelItemSelected("Fun_Cancel");
    ASSERT_NE(chat->confirmationSheet(), nullptr);
    EXPECT_EQ(chat->confirmationSheet()->title(), "您确认撤单吗？撤单后系统将不再对该问题进行跟踪。");
    // Nothing may go out while the sheet is up; the request belongs to its confirmation.
    EXPECT_TRUE(server->calls.empty());
    confirmSheet();
    ASSERT_EQ(server->calls.size(), 1u);
    // The whole object is compared, so an extra member fails too. Operation "9" carries the three
    // common members and none of the estimator, expert and type that go with "7".
    EXPECT_EQ(server->calls[0].params,
              (Json{{"question_id", "Q1"}, {"question_operation", "9"}, {"question_owner_id", kMobile}}));
    // The waiting view stays up from the request until the reply is judged, which is why it is
    // checked on both sides of `answer`.
    EXPECT_EQ(prompts().waiting(), "正在处理中...");
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "5"}});
    EXPECT_FALSE(prompts().waiting());
    EXPECT_EQ(prompts().hints().back(), "撤单成功");
    // The chat and the stored row hold the state separately, and a success has to move both to
    // "5".
    EXPECT_EQ(chat->queState, "5");
    EXPECT_EQ(storedState(), "5");
    // "5" ends the question, so the chat takes its input bar away and disables its action buttons.
    EXPECT_TRUE(chat->core().inputOff());
    EXPECT_TRUE(chat->core().inputBar()->isHidden());
    EXPECT_FALSE(chat->actionButtonsEnabled());
    // The table reaches the bottom where the bar was.
    EXPECT_DOUBLE_EQ(chat->core().tableView()->frame().height(), chat->view()->bounds().height());
}

// Dismissing the confirmation has to leave no trace: no request and no sheet still held by the
// chat.
TEST_F(QuestionChat, CancellingTheSheetSendsNothing) {
    openQuestion("1", kExpert);
    // This handler raises a confirmation sheet directly, without going through the panel item.
    chat->onClickInterPhone();
    auto sheet = chat->confirmationSheet();
    sheet->clickButton(sheet->cancelButtonIndex());
    // Lets the sheet's dismissal run to its end before the chat is asked whether it still has one.
    ui.advance(1);
    EXPECT_TRUE(server->calls.empty());
    EXPECT_EQ(chat->confirmationSheet(), nullptr);
}

// A reply without `question_status` keeps what the operation is known to
// have done: no empty state, no closed question back in the open list.
TEST_F(QuestionChat, SuccessWithoutAStatusKeepsTheKnownOutcome) {
    // One operation and the state it is known to leave when the reply names none.
    struct Row {
        const char* action;
        const char* expected;
    };
    // A cancel without `question_status` falls back to "5" and a close to "3".
    for (const Row& r : {Row{"td_cancelBusiness", "5"}, Row{"td_endCase", "3"}}) {
        SCOPED_TRACE(r.action);
        // The action is part of the row's id, so the second round stores a row of its own in state
        // "1" instead of meeting the one the first round ended.
        storeQuestion(std::string("q-") + r.action, "在吗", 1);
        openQuestion("1", kExpert);
        // Both operations get the same rating. The cancel takes no rating, so the info matters to
        // the closing alone.
        actions->TDQuestionsHandle(*chat, r.action, kRoom, {{"rate", "5"}, {"score", "100"}});
        // The reply succeeds but names no state, which leaves the operation's known outcome as the
        // one source for the new state.
        server->answer("handlequestion", {{"status", "0"}});
        EXPECT_EQ(chat->queState, r.expected);
        EXPECT_EQ(storedState(), r.expected);
        // Looks for the question's id rather than counting rows, as the closed list may hold more
        // than this round's question.
        bool listedClosed = false;
        for (const auto& row : store->TDGetDidEndCaseMessageList())
            listedClosed = listedClosed || row.mQueId.value_or("") == "Q1";
        EXPECT_TRUE(listedClosed);
        // Takes the chat off the stack so that the next round starts with a chat of its own.
        nav->popViewController(false);
        settle();
    }
}

// The engine keeps no "open again" notice in the conversation row: the
// reopen writes it, so the question leaves the closed list.
TEST_F(QuestionChat, ReopenWritesTheConversationRow) {
    // The row is stored in "2" and then moved to "4", so the "0" expected at the end can come from
    // nothing but the reopen.
    storeQuestion("q1", "专家申请结案", 1, "2", "51");
    store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("4"), kRoom);
    openQuestion("4", "");
    // Raises the reopen confirmation; "4" with an empty expert is one of the two situations in
    // which it is offered.
    chat->onClickFlashPic();
    EXPECT_EQ(chat->confirmationSheet()->title(), "您确认重开吗？");
    confirmSheet();
    ASSERT_EQ(server->calls.size(), 1u);
    // Operation "8" is sent with the same three members as a cancel.
    EXPECT_EQ(server->calls[0].params,
              (Json{{"question_id", "Q1"}, {"question_operation", "8"}, {"question_owner_id", kMobile}}));
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "0"}});
    EXPECT_EQ(chat->queState, "0");
    EXPECT_EQ(storedState(), "0");
    // A successful reopen is silent, whereas cancelling, closing and urging each show a hint.
    EXPECT_TRUE(prompts().hints().empty());
    EXPECT_FALSE(chat->core().inputOff());
    // Reopening is offered only in "2" and in "4" without an expert.
    chat->onClickFlashPic();
    EXPECT_EQ(chat->confirmationSheet(), nullptr);
}

// The counterpart of the reopen above: the state is again "4", but an expert is known, and that
// alone keeps the confirmation from coming up.
TEST_F(QuestionChat, ReopenWithAnExpertOnAReturnedQuestionDoesNothing) {
    openQuestion("4", kExpert);
    chat->onClickFlashPic();
    EXPECT_EQ(chat->confirmationSheet(), nullptr);
}

// One unsuccessful reply to one operation, with the alert it has to lead to.
struct OutcomeCase {
    const char* action;
    Json reply;
    // True makes the request itself fail; the error is judged before the reply is looked at.
    bool error;
    const char* alert;
    // Whether the alert has a separate cancel button, which in the table below is so for the
    // cancel operation.
    bool withCancel;
};

// TEST_P needs a fixture with a parameter interface, and googletest wants one fixture class per
// suite, so these cases cannot live in the QuestionChat suite.
class JudgedOutcomes : public testing::QuestionChatTest,
                       public ::testing::WithParamInterface<OutcomeCase> {};

// Sends each operation straight through the dispatcher, past the panel and the confirmation
// sheets, and checks that a reply which is no success shows the right text and moves nothing.
TEST_P(JudgedOutcomes, ShowTheActionsText) {
    const auto& c = GetParam();
    openQuestion("2", kExpert);
    // A reopen takes its request from the info, so it needs the one the chat builds for "8". A
    // close reads the rating from it, and cancel and urge take no info at all.
    actions->TDQuestionsHandle(*chat, c.action, kRoom,
                               std::string(c.action) == "td_ReopenQuestion"
                                   ? chat->questionsInfoByType("8")
                                   : Json{{"rate", "4"}, {"score", "100"}});
    server->answer("handlequestion", c.reply,
                   c.error ? foundation::Status::error("offline") : foundation::Status::ok());
    // The waiting view has to go on the failing paths too, or it would keep blocking the app
    // behind the alert.
    EXPECT_FALSE(prompts().waiting());
    const auto alerts = prompts().alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().message, c.alert);
    EXPECT_EQ(alerts.back().title, "温馨提示");
    EXPECT_EQ(alerts.back().cancelButton.has_value(), c.withCancel);
    // The question was opened in "2" and has to stay there with its input on, so that the user can
    // try again.
    EXPECT_EQ(chat->queState, "2");
    EXPECT_FALSE(chat->core().inputOff());
}

// The rows follow the order of judging. {"desc": "x"} has no `status`, so it gives the server text
// and "x" is not shown. {"status": "2", "desc": "今日已催单"} shows its own words, while {"status":
// "2", "desc": 7} falls back to the refusal text, because a number is no message.
INSTANTIATE_TEST_SUITE_P(
    Texts, JudgedOutcomes,
    ::testing::Values(
        OutcomeCase{"td_cancelBusiness", nullptr, true,
                    "问题撤单失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。", true},
        OutcomeCase{"td_cancelBusiness", Json::object(), false,
                    "问题撤单失败，服务器异常。请稍后再试，或联系系统管理人员。", true},
        // Cancelling never shows the server's words.
        OutcomeCase{"td_cancelBusiness", {{"status", "1"}, {"desc", "已派单"}}, false,
                    "问题撤单失败，服务器或网络异常。请稍后再试，或联系系统管理人员。", true},
        OutcomeCase{"td_endCase", nullptr, true,
                    "问题结案失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。", false},
        OutcomeCase{"td_endCase", {{"desc", "x"}}, false,
                    "问题结案失败，服务器异常。请稍后再试，或联系系统管理人员。", false},
        OutcomeCase{"td_endCase", {{"status", "1"}, {"desc", "评价已过期"}}, false, "评价已过期", false},
        OutcomeCase{"td_endCase", {{"status", "1"}}, false,
                    "问题结案失败，服务器或网络异常。请稍后再试，或联系系统管理人员。", false},
        OutcomeCase{"td_drive", nullptr, true,
                    "问题催单失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。", false},
        OutcomeCase{"td_drive", {{"status", "2"}, {"desc", "今日已催单"}}, false, "今日已催单", false},
        OutcomeCase{"td_drive", {{"status", "2"}, {"desc", 7}}, false,
                    "问题催单失败，服务器或网络异常。请稍后再试，或联系系统管理人员。", false},
        OutcomeCase{"td_ReopenQuestion", nullptr, true,
                    "问题重开失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。", false},
        OutcomeCase{"td_ReopenQuestion", Json::array(), false,
                    "问题重开失败，服务器异常。请稍后再试，或联系系统管理人员。", false},
        OutcomeCase{"td_ReopenQuestion", {{"status", "1"}}, false,
                    "问题重开失败，服务器或网络异常。请稍后再试，或联系系统管理人员。", false}));

// `status` is compared as text, so the number 0 reads as "0" and counts as success. The null info
// does no harm here, since an urge takes none.
TEST_F(QuestionChat, StatusZeroAsANumberIsStillZero) {
    openQuestion("1", kExpert);
    actions->TDQuestionsHandle(*chat, "td_drive", kRoom, nullptr);
    server->answer("handlequestion", {{"status", 0}});
    EXPECT_TRUE(prompts().alerts().empty());
    EXPECT_EQ(prompts().hints().back(), "催单成功");
}

// An urge is refused on the phone, before any request, unless the question has a real handler.
TEST_F(QuestionChat, UrgeNeedsAnExpert) {
    // Three ways of having no expert: an empty id, a department's id, and an id that is neither
    // empty nor a department's but is still refused.
    for (const std::string expert : {"", "dept_17", "nowhere"}) {
        SCOPED_TRACE(expert);
        openQuestion("1", expert);
        chat->onClickMakeSip();
        EXPECT_EQ(lastAlert(), "当前尚未分配处理人不能催单");
        // The alert's button "取消" is listed among the other buttons, not as the alert's cancel
        // button.
        EXPECT_EQ(prompts().alerts().back().otherButtons, std::vector<std::string>{"取消"});
        EXPECT_TRUE(server->calls.empty());
        // Each round opens a new chat, so the one just tested has to leave the stack first.
        nav->popViewController(false);
        settle();
    }
    // With a real expert the same operation goes out at once; there is no confirmation sheet to
    // press first.
    openQuestion("1", kExpert);
    chat->chatPanelItemSelected("Fun_Urge");
    ASSERT_EQ(server->calls.size(), 1u);
    // The expert is not sent with an urge.
    EXPECT_EQ(server->calls[0].params,
              (Json{{"question_id", "Q1"}, {"question_operation", "5"}, {"question_owner_id", kMobile}}));
}

// "td_rate" is a name the dispatcher knows, yet like an unknown or an empty name it starts no
// request and raises no alert.
TEST_F(QuestionChat, RateAndUnknownActionsSendNothing) {
    openQuestion("1", kExpert);
    for (const char* action : {"td_rate", "td_whatever", ""})
        actions->TDQuestionsHandle(*chat, action, kRoom, nullptr);
    EXPECT_TRUE(server->calls.empty());
    EXPECT_TRUE(prompts().alerts().empty());
}

// State "0" without an expert has nobody to rate. Closing is answered with a hint to withdraw
// instead, before the levels are even queried.
TEST_F(QuestionChat, RatingAnUnassignedQuestionIsRefused) {
    openQuestion("0", "");
    chat->chatPanelItemSelected("Fun_Close");
    EXPECT_EQ(lastAlert(), "您的问题尚未分配给服务台，如果需要撤消提问，请选择“撤单”操作。");
    EXPECT_TRUE(server->calls.empty());
}

// A level's title is a word: of another type it is an empty title, never data.
TEST_F(QuestionChat, OnlyATextTitlesALevel) {
    storeQuestion("q1", "已处理，请确认", 1);
    openQuestion("1", "dept_9");
    // Four levels that differ in the type of their title alone: a number, an array, an object and
    // null. All have ISCANCLICK "1", so none may be left out for another reason.
    Json levels = Json::array();
    for (const Json& title : {Json(15), Json::array({1}), Json{{"a", 1}}, Json(nullptr)})
        levels.push_back({{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "5"}, {"EVALUATION_MSG", title}});
    chat->onClickSendFile();
    server->answer("queryEvaluationInfo", {{"status", "0"}, {"rule_score", "100"}, {"evaluations", levels}});
    auto sheet = actions->currentSheet();
    ASSERT_NE(sheet, nullptr);
    // Four levels and "取消" make five buttons. A level without a usable title keeps its place, so
    // the button index still leads to the right level.
    ASSERT_EQ(sheet->numberOfButtons(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sheet->buttonTitleAtIndex(i), "") << i;
}

// Levels, the sheet of those offered, the causes of the chosen one, the
// panel, and the closing with everything the panel said.
TEST_F(QuestionChat, RatingLeadsThroughThePanelToTheClosing) {
    // The row is stored as the question's message; the chat is then opened with a department as
    // its handler, which matters for the `expert` member sent at the end.
    storeQuestion("q1", "已处理，请确认", 1);
    openQuestion("1", "dept_9");
    chat->onClickSendFile();
    // A question's levels are asked for by question id and type "question"; an expert group's use
    // its group id and type "expert".
    EXPECT_EQ(server->paramsOf("queryEvaluationInfo").at(0),
              (Json{{"question_id", "Q1"}, {"evaluationType", "question"}}));
    EXPECT_EQ(prompts().waiting(), "正在处理");
    // Mixes numbers and texts on purpose: `rule_score` 100 and ISCANCLICK 1 are numbers and have
    // to work like "100" and "1".
    server->answer("queryEvaluationInfo",
                   {{"status", "0"},
                    {"rule_score", 100},
                    {"evaluations",
                     {{{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "5"}, {"EVALUATION_MSG", "非常满意"}},
                      {{"ISCANCLICK", "0"}, {"ESTIMATE_LEVEL", "4"}, {"EVALUATION_MSG", "满意"}},
                      {{"ISCANCLICK", 1}, {"ESTIMATE_LEVEL", "2"}, {"EVALUATION_MSG", "不满意"}}}}});
    auto sheet = actions->currentSheet();
    ASSERT_NE(sheet, nullptr);
    // Of three levels, the one with ISCANCLICK "0" is left out, so two levels and "取消" remain.
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "非常满意");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "不满意");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    // Button 1 is the third level of the reply, since the second has no button. The index has to
    // be looked up in the levels that were offered: 1 gives ESTIMATE_LEVEL "2", where the full
    // list would give "4".
    sheet->clickButton(1);
    ui.advance(1);
    // Choosing a level does not close anything yet; it asks for the causes that belong to that
    // level.
    EXPECT_EQ(server->paramsOf("restartGradeCauseOptions").at(0),
              (Json{{"phone_no", kMobile}, {"sel_level", "2"}}));
    // Whatever the status, a list of causes opens the panel.
    server->answer("restartGradeCauseOptions",
                   {{"status", "1"},
                    {"cause_option",
                     {{{"OPTION_VALUE", "5"}, {"OPTION_NAME", "态度差"}},
                      {{"OPTION_VALUE", "6"}, {"OPTION_NAME", "太慢"}}}}});
    // The chat knows its panel by a more general type, so the cast also checks that it is the
    // evaluation panel that came up.
    auto panel = std::dynamic_pointer_cast<UnSatisfiedView>(chat->workItemPanel());
    ASSERT_NE(panel, nullptr);
    // The panel slides in; its place is checked once the animation has had time to finish.
    ui.advance(1);
    EXPECT_DOUBLE_EQ(panel->frame().origin.y, 0);
    // The panel's answer before anyone touches that choice. It goes out unchanged as `solve_type`
    // "0".
    EXPECT_EQ(panel->isQuestionSolved(), "0");
    // The second cause is picked, whose OPTION_VALUE "6" becomes `cause_option`.
    panel->causeButtons()[1]->sendActions(ui::ControlEvent::TouchUpInside);
    panel->textView()->setText("等了两天");
    panel->judgeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    // The panel leaves the chat with the tap itself, while the closing is still waiting for its
    // reply.
    EXPECT_EQ(chat->workItemPanel(), nullptr);
    EXPECT_EQ(panel->superview(), nullptr);
    ASSERT_EQ(server->paramsOf("handlequestion").size(), 1u);
    // Brings together all the earlier steps: the level from the sheet, the solved answer, comment
    // and cause from the panel, and the score from `rule_score`, whose number 100 is sent as the
    // text "100".
    EXPECT_EQ(server->paramsOf("handlequestion")[0],
              (Json{{"question_id", "Q1"},
                    {"question_operation", "7"},
                    {"question_owner_id", kMobile},
                    {"estimator", kMobile},
                    {"expert", "0"},  // a department is no expert
                    {"type", "1"},
                    {"estimate_level", "2"},
                    {"solve_type", "0"},
                    {"cause_content", "等了两天"},
                    {"cause_option", "6"},
                    {"score", "100"}}));
    // The closing succeeds from state "1", so the input ends and the flow stops there.
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "3"}});
    EXPECT_EQ(prompts().hints().back(), "结案成功");
    EXPECT_TRUE(chat->core().inputOff());
    // Not closed from "2": no reward prompt.
    EXPECT_TRUE(server->paramsOf("qryRewardTotal").empty());
}

// The panel goes with its submission: the closing carries the comment
// all the same, whatever its length (a long one lives outside the panel's
// own storage, where reading it after the panel went was a crash).
TEST_F(QuestionChat, TheCommentOutlivesThePanelThatTookIt) {
    // The comments take 20 and 18 bytes in UTF-8. Both exceed the 15 bytes that libstdc++ keeps
    // inside the string object, so their text lives on the heap.
    for (const std::string comment : {"abcdefghijklmnopqrst", "等了整整两天"}) {
        SCOPED_TRACE(comment);
        openQuestion("1", kExpert);
        chat->chatPanelItemSelected("Fun_Close");
        server->answer("queryEvaluationInfo",
                       {{"status", "0"},
                        {"rule_score", "100"},
                        {"evaluations", {{{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "2"}, {"EVALUATION_MSG", "不满意"}}}}});
        ASSERT_NE(actions->currentSheet(), nullptr);
        actions->currentSheet()->clickButton(0);
        ui.advance(1);
        server->answer("restartGradeCauseOptions",
                       {{"status", "0"}, {"cause_option", {{{"OPTION_VALUE", "5"}, {"OPTION_NAME", "态度差"}}}}});
        // A weak pointer, because a strong one held by the test would keep the panel alive and the
        // check after the tap would prove nothing.
        std::weak_ptr<UnSatisfiedView> panel =
            std::dynamic_pointer_cast<UnSatisfiedView>(chat->workItemPanel());
        ASSERT_FALSE(panel.expired());
        ui.advance(1);
        // The button is taken as a raw pointer while its panel lives. The tap below destroys that
        // panel, so `judge` must not be used after it.
        auto* judge = panel.lock()->judgeBtn();
        panel.lock()->textView()->setText(comment);
        judge->sendActions(ui::ControlEvent::TouchUpInside);
        EXPECT_TRUE(panel.expired()) << "the panel is gone once submitted";
        const auto closes = server->paramsOf("handlequestion");
        // Exactly one closing holds in the second round too, because the calls are cleared at the
        // end of each round.
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0]["cause_content"], comment);
        EXPECT_EQ(closes[0]["solve_type"], "0");
        server->answer("handlequestion", {{"status", "0"}, {"question_status", "3"}});
        EXPECT_EQ(prompts().hints().back(), "结案成功");
        nav->popViewController(false);
        settle();
        // Without this the next round would still see this round's closing among its own.
        server->calls.clear();
    }
}

// The chat is left before the server answers: nothing the request holds
// keeps the chat, and the closing the server took is still stored.
TEST_F(QuestionChat, AClosingAnsweredAfterTheChatWentIsStillStored) {
    // The stored row is what the late reply has to change once there is no chat left to hear of
    // it.
    storeQuestion("q1", "已处理，请确认", 1);
    openQuestion("1", kExpert);
    actions->TDQuestionsHandle(*chat, "td_endCase", kRoom, {{"rate", "5"}, {"score", "100"}});
    // Watches the chat without owning it, so its end can be seen after the test lets go of its own
    // pointer.
    std::weak_ptr<IMInfoViewController> left = chat;
    nav->popViewController(false);
    settle();
    // Drops the test's own reference. If the chat still lived after this, something else, such as
    // the pending request, would be holding it.
    chat.reset();
    EXPECT_TRUE(left.expired()) << "the request holds the chat";
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "3"}});
    // The waiting view and the hint do not depend on the chat, so the user still learns the
    // outcome after leaving it.
    EXPECT_FALSE(prompts().waiting());
    EXPECT_EQ(prompts().hints().back(), "结案成功");
    // With the chat gone, the stored state is compared with the one the closing was asked in. It
    // has not moved since, so the reply's "3" is taken.
    EXPECT_EQ(storedState(), "3");
}

// What decides here is whether `cause_option` is a list, not the status. The text "8" counts as no
// causes even with status "0", and no panel opens.
TEST_F(QuestionChat, CausesThatAreNoListAreNone) {
    openQuestion("1", kExpert);
    actions->getRestartGradeCauseOptions(*chat, {{"rate", "3"}});
    server->answer("restartGradeCauseOptions", {{"status", "0"}, {"cause_option", "8"}});
    EXPECT_EQ(lastAlert(), "获取选项失败，服务器异常。请稍后再试，或联系系统管理人员。");
    EXPECT_EQ(chat->workItemPanel(), nullptr);
    // The second request fails as a whole, which gives the network text instead of the server's.
    actions->getRestartGradeCauseOptions(*chat, {{"rate", "3"}});
    server->answer("restartGradeCauseOptions", nullptr, foundation::Status::error("offline"));
    EXPECT_EQ(lastAlert(), "获取选项失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
}

// With the panel up, the first back takes the panel away and the second leaves the chat.
TEST_F(QuestionChat, BackSlidesThePanelAwayAndTheChatStays) {
    openQuestion("1", kExpert);
    // Opens the panel directly, without levels or causes having been fetched, so any request seen
    // later would come from going back.
    actions->showReasonWhileEvaluationLow(*chat, {{"rate", "3"}}, Json::array());
    ui.advance(1);
    chat->backAction();
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), chat.get());
    EXPECT_EQ(chat->workItemPanel(), nullptr);
    // Putting the panel away is not a submission: the question stays open and nothing is sent.
    EXPECT_TRUE(server->calls.empty());
    chat->backAction();
    ui.advance(1);
    EXPECT_NE(nav->topViewController(), chat.get());
}

// Closing after the expert applied for it offers the reward once; the
// award screen sends one reward however often it is tapped.
TEST_F(QuestionChat, ClosingFromTwoOffersOneReward) {
    // `applyclose_expert` names the expert who applied for closing, who becomes the receiver of
    // the reward.
    openQuestion("2", kExpert, {{"applyclose_expert", kExpert}});
    actions->TDQuestionsHandle(*chat, "td_endCase", kRoom, {{"rate", "5"}, {"score", "100"}});
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "3"}});
    // The reward query follows the successful closing by itself; no further tap is needed.
    ASSERT_EQ(server->paramsOf("qryRewardTotal").size(), 1u);
    EXPECT_EQ(prompts().waiting(), "请稍候...");
    // TOTAL and the middle option are numbers, and the award screen gets them as the texts "15"
    // and "10". This service writes its members in capitals, STATUS rather than `status`.
    server->answer("qryRewardTotal",
                   {{"STATUS", "0"},
                    {"TOTAL", 15},
                    {"REWARD_OPTIONS",
                     {{{"OPTION_VALUE", "5"}}, {{"OPTION_VALUE", 10}}, {{"OPTION_VALUE", "20"}}}}});
    EXPECT_FALSE(prompts().waiting());
    const auto prompt = prompts().alerts().back();
    // The prompt has an empty title, not the usual "温馨提示".
    EXPECT_EQ(prompt.title, "");
    EXPECT_EQ(prompt.message, "您有打赏金额，可打赏专家");
    EXPECT_EQ(prompt.cancelButton, "不了");
    EXPECT_EQ(prompt.otherButtons, std::vector<std::string>{"去打赏"});
    // Index 1 is "去打赏", the button that opens the award screen; "不了" is the cancel button.
    prompts().tap(1);
    ui.advance(1);
    auto* award = dynamic_cast<TDAwardViewController*>(nav->topViewController());
    ASSERT_NE(award, nullptr);
    EXPECT_EQ(award->receiverPhone, kExpert);
    EXPECT_EQ(award->haveMoney, "15");
    EXPECT_EQ(award->chooseMoneyArray, (std::vector<std::string>{"5", "10", "20"}));
    auto* view = award->awardView();
    // Two amounts are tapped in turn and the later tap counts: first "10", then "5", so the
    // request carries "5".
    view->tapEvent(*view->amountLabels()[1]);
    view->tapEvent(*view->amountLabels()[0]);
    // The second tap comes while the first reward is still unanswered and must not send another,
    // or the expert would be paid twice.
    view->awqrdBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    view->awqrdBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(server->paramsOf("rewardOfRedPacket").size(), 1u);
    EXPECT_EQ(server->paramsOf("rewardOfRedPacket")[0],
              (Json{{"operator", kMobile}, {"receiver", kExpert}, {"money", "5"}, {"question_id", "Q1"}}));
    EXPECT_EQ(prompts().waiting(), "打赏中...");
    server->answer("rewardOfRedPacket", {{"STATUS", "0"}});
    // After a successful reward the award screen closes itself and the chat is on top again.
    ui.advance(0.3);
    EXPECT_EQ(nav->topViewController(), chat.get());
    EXPECT_EQ(prompts().hints().back(), "打赏成功");
    // Rewarded: the prompt is not offered again for this question.
    actions->searchIsAbleAward(*chat);
    // The count is still the one from the closing, so the call just made sent nothing.
    EXPECT_EQ(server->paramsOf("qryRewardTotal").size(), 1u);
}

// The closing notice can come before the reply: the state the closing was
// asked in still decides the reward.
TEST_F(QuestionChat, AClosingNoticeBeforeTheReplyKeepsTheReward) {
    // The closing is asked in "2", the state that earns the reward prompt.
    openQuestion("2", kExpert);
    actions->TDQuestionsHandle(*chat, "td_endCase", kRoom, {{"rate", "5"}, {"score", "100"}});
    // Puts the chat into "3" while the request is out, as an early notice would. Judged by this
    // state instead of the remembered "2", the reward would be lost.
    chat->queState = "3";
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "3"}});
    EXPECT_EQ(server->paramsOf("qryRewardTotal").size(), 1u);
}

// The room's notice for the same or a later step can come before the
// operation's reply: a late reply sets nothing back, in the chat or in the
// stored row, whether the chat is still open or was left meanwhile. In the
// ordinary order the reply sets the state and the notices follow it.
TEST_F(QuestionChat, AReplyAfterANewerNoticeSetsNothingBack) {
    // One operation with the state it is asked in, the state its reply names, the notices the room
    // sends about it, and the state that must remain whichever comes first.
    struct Row {
        const char* action;
        const char* askedIn;
        const char* reply;
        std::vector<std::string> notices;
        const char* last;
    };
    // Take the reopen asked in "2". With the notices first, the state is "1" when the reply "0"
    // comes; "1" is not "2", so the reply is dropped. With the reply first, the state is still
    // "2", so "0" is taken and the notices then lead to "1". Both orders end in "1".
    const Row rows[] = {
        // Reopened, then assigned again before the reply came.
        {"td_ReopenQuestion", "2", "0", {"0", "1"}, "1"},
        {"td_endCase", "2", "3", {"3"}, "3"},
        {"td_cancelBusiness", "1", "5", {"5"}, "5"},
    };
    // Grows through all the rounds, so each stored message gets an id of its own and a later time
    // than those before it.
    int minute = 1;
    // Stores the notice and moves the question's state before the chat is told, since the chat
    // takes the new state from the store. A chat that was left is not told at all.
    auto noticeArrives = [&](const std::string& state) {
        storeQuestion("n" + std::to_string(minute), "状态变更", minute, state, "51");
        ++minute;
        store->TDUpdateHandleStatusForQuestions(std::string("Q1"), state, kRoom);
        if (chat)
            chat->core().IMInfoNewMessage({{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}});
    };
    // Three operations, two orders and the chat open or left make twelve rounds.
    for (const Row& r : rows)
        for (const bool noticeFirst : {false, true})
            for (const bool chatStays : {true, false}) {
                SCOPED_TRACE(std::string(r.action) +
                             (noticeFirst ? " notice first" : " reply first") +
                             (chatStays ? ", chat open" : ", chat left"));
                storeQuestion("q" + std::to_string(minute), "在吗", minute, r.askedIn);
                ++minute;
                // The round before left the row in its last state. It has to be back in the state
                // the operation is asked in, because with the chat gone that row is what the late
                // reply is compared with.
                store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string(r.askedIn),
                                                        kRoom);
                openQuestion(r.askedIn, kExpert);
                actions->TDQuestionsHandle(*chat, r.action, kRoom,
                                           std::string(r.action) == "td_ReopenQuestion"
                                               ? chat->questionsInfoByType("8")
                                               : Json{{"rate", "5"}, {"score", "100"}});
                // The chat goes after the request and before both the notice and the reply, so
                // everything that follows can reach the store alone.
                if (!chatStays) {
                    nav->popViewController(false);
                    settle();
                    chat.reset();
                }
                auto reply = [&] {
                    server->answer("handlequestion",
                                   {{"status", "0"}, {"question_status", r.reply}});
                };
                if (!noticeFirst)
                    reply();
                for (const auto& state : r.notices)
                    noticeArrives(state);
                if (noticeFirst)
                    reply();
                // Checked for an open and for a left chat alike, as the stored row must agree with
                // the last notice in both.
                EXPECT_EQ(storedState(), r.last);
                if (chat) {
                    EXPECT_EQ(chat->queState, r.last);
                    // The chat core keeps its own copy of the state in the conversation, and it
                    // must not fall behind the chat's.
                    EXPECT_EQ(chat->core().conversation().queState, r.last);
                    // "3" and "5" are the ended states. The input and the action buttons follow
                    // the state that won, not the one the reply named.
                    const bool ended = std::string(r.last) == "3" || std::string(r.last) == "5";
                    EXPECT_EQ(chat->core().inputOff(), ended);
                    EXPECT_EQ(chat->actionButtonsEnabled(), !ended);
                    nav->popViewController(false);
                    settle();
                    chat.reset();
                }
                // Requests of this round, answered or not, must not be found by the next round's
                // `answer`.
                server->calls.clear();
            }
}

// Opened from the conversation list, the chat knows neither its handler nor
// who applied for closing: it reads them from the stored notices, so the
// closing names the expert and offers the reward.
TEST_F(QuestionChat, OpenedFromTheListTheClosingKnowsItsExpert) {
    storeQuestion("n1", "已分派", 1, "1", "51");
    // The notice is stored with "6", the same value the question's row gets below. The chat opened
    // on it reads that as its own state "2".
    storeQuestion("n2", "专家申请结案", 2, "6", "51");
    store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("6"), kRoom);
    // The handler is kept for the room, and this is where a chat opened without one finds it.
    store->TDSetFirstExpertByRoomJID(kRoom, kExpert);
    openFromList();
    EXPECT_EQ(chat->queState, "2");
    EXPECT_EQ(chat->firstExp, kExpert);
    actions->TDQuestionsHandle(*chat, "td_endCase", kRoom, {{"rate", "5"}, {"score", "100"}});
    ASSERT_EQ(server->paramsOf("handlequestion").size(), 1u);
    // The expert read from the store is sent with the closing, although the opening named nobody.
    EXPECT_EQ(foundation::jsonMemberTextOr(server->paramsOf("handlequestion")[0], "expert", ""), kExpert);
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "3"}});
    // The reward depends on the state "2" that was read from the store, so this also proves that
    // the closing was asked in it.
    ASSERT_EQ(server->paramsOf("qryRewardTotal").size(), 1u);
    server->answer("qryRewardTotal",
                   {{"STATUS", "0"}, {"TOTAL", "15"}, {"REWARD_OPTIONS", {{{"OPTION_VALUE", "5"}}}}});
    prompts().tap(1);
    ui.advance(1);
    auto* award = dynamic_cast<TDAwardViewController*>(nav->topViewController());
    ASSERT_NE(award, nullptr);
    EXPECT_EQ(award->receiverPhone, kExpert);
}

// A question nobody has yet: the room holds the app's own first notice (the
// server's notice in state "0" is never stored). However its chat is opened,
// it offers 撤单 and 结案 (which says to withdraw instead), and keeps them as
// messages arrive, until a dispatch moves the question on.
TEST_F(QuestionChat, AQuestionAwaitingDispatchCanBeWithdrawnFromEveryOpening) {
    // What the panel offers before a dispatch: there is nobody to urge and nothing to reopen.
    const std::vector<std::string> waiting = {"Fun_Cancel", "Fun_Close"};
    // Keeps the four question operations and drops the other panel items, in their order, so the
    // test does not depend on which tools the panel also shows.
    auto actionItems = [this] {
        auto keys = panelKeys();
        std::erase_if(keys, [](const std::string& key) {
            return key != "Fun_Urge" && key != "Fun_Cancel" && key != "Fun_Close" &&
                   key != "Fun_Reopen";
        });
        return keys;
    };
    // The detail and the question list open the chat from the server's row.
    const Json listRow = {{"group_id", kRoom},   {"question_id", "Q1"}, {"question_status", "0"},
                          {"handler_phone", ""}, {"asker", "tester"},   {"serial_no", "N-7"}};
    // The outcome of a successful question, as the screen for asking hands it on; it names the
    // room, question and serial number but no handler.
    AskOutcome asked;
    asked.ok = true;
    asked.roomId = kRoom;
    asked.questionId = "Q1";
    asked.serialNo = "N-7";
    // Three ways into the same chat. Each is a function, not a ready opening, so that
    // storedState() is read after the round has prepared its room.
    const struct {
        const char* name;
        std::function<IMChatOpening()> opening;
    } openers[] = {
        {"the chat that opens after asking",
         [&] { return askedQuestionChatOpening(env.app(), asked); }},
        {"the questions tab's conversation list",
         [&] {
             IMChatOpening opening = questionOpening();
             opening.queState = storedState();
             return opening;
         }},
        {"the question list and the detail",
         [&] { return *questionChatOpening(env.app(), listRow); }},
    };
    // Numbers the message ids ("first1", "text1", then "first2"), so no round reuses one from an
    // earlier round.
    int round = 0;
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.name);
        // Empties the room first; otherwise the dispatch stored by the round before would move
        // this question on from the start.
        store->TDDeleteContentByMode("room", kRoom, std::string("Q1"));
        const std::string n = std::to_string(++round);
        storeQuestion("first" + n, kFirstQuestionNotice, 1, kFirstNoticeState, "51", kMobile);
        // Makes sure the round starts from an undispatched question, as the checks below would
        // mean nothing otherwise.
        ASSERT_EQ(storedState(), kFirstNoticeState);
        push(opener.opening());
        EXPECT_EQ(actionItems(), waiting);
        chat->chatPanelItemSelected("Fun_Close");
        EXPECT_EQ(lastAlert(), "您的问题尚未分配给服务台，如果需要撤消提问，请选择“撤单”操作。");

        // A message comes while nobody has the question: nothing moves.
        storeQuestion("text" + n, "请尽快", 2, kFirstNoticeState, "1", kMobile);
        // The chat reads the question's state again on a new message, and a plain text must not
        // take the two items away.
        chat->core().IMInfoNewMessage({{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}});
        EXPECT_EQ(actionItems(), waiting);
        chat->chatPanelItemSelected("Fun_Cancel");
        ASSERT_NE(chat->confirmationSheet(), nullptr);
        confirmSheet();
        // The withdrawal is sent but left unanswered, so the question stays open and the dispatch
        // below can still move it on.
        ASSERT_EQ(server->paramsOf("handlequestion").size(), 1u);
        EXPECT_EQ(foundation::jsonMemberTextOr(server->paramsOf("handlequestion")[0],
                                               "question_operation", ""),
                  "9");
        server->calls.clear();

        // Dispatched: the question moves on, and the panel with it.
        storeQuestion("dispatch" + n, "问题已分派给王芳处理", 3, "1", "51");
        // The state is written before the chat hears of the message, so the panel is rebuilt from
        // "1" and gains urging.
        store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("1"), kRoom);
        chat->core().IMInfoNewMessage({{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}});
        EXPECT_EQ(actionItems(), (std::vector<std::string>{"Fun_Urge", "Fun_Cancel", "Fun_Close"}));

        nav->popViewController(false);
        settle();
        chat.reset();
    }
}

// The closing itself succeeds, but it was asked in "4" and not in "2", so the reward is not even
// queried.
TEST_F(QuestionChat, ClosingFromFourOffersNoReward) {
    openQuestion("4", "");
    actions->TDQuestionsHandle(*chat, "td_endCase", kRoom, {{"rate", "5"}, {"score", "100"}});
    server->answer("handlequestion", {{"status", "0"}, {"question_status", "3"}});
    EXPECT_TRUE(server->paramsOf("qryRewardTotal").empty());
}

// Each reply lacks one thing a reward needs: a balance, a usable amount, a successful STATUS or a
// receiver. The prompt must stay away and the waiting view must go without an alert.
TEST_F(QuestionChat, TheRewardPromptStaysQuietWithoutSomethingToGive) {
    struct Row {
        const char* name;
        Json reply;
        const char* receiver;
    };
    // In AmountsNotTexts the list is not empty, but one amount is an object and the other entry is
    // no object at all, so no amount can be read and the row counts like NoOptions.
    const Row rows[] = {
        {"ZeroBalance", {{"STATUS", "0"}, {"TOTAL", "0"}, {"REWARD_OPTIONS", {{{"OPTION_VALUE", "5"}}}}}, kExpert},
        {"NoOptions", {{"STATUS", "0"}, {"TOTAL", "15"}, {"REWARD_OPTIONS", Json::array()}}, kExpert},
        // Members of another type count as absent.
        {"OptionsNotAList", {{"STATUS", "0"}, {"TOTAL", "15"}, {"REWARD_OPTIONS", "5"}}, kExpert},
        {"AmountsNotTexts",
         {{"STATUS", "0"}, {"TOTAL", "15"}, {"REWARD_OPTIONS", {{{"OPTION_VALUE", {{"v", 5}}}}, 7}}},
         kExpert},
        {"Refused", {{"STATUS", "1"}, {"TOTAL", "15"}, {"REWARD_OPTIONS", {{{"OPTION_VALUE", "5"}}}}}, kExpert},
        {"NoReceiver", {{"STATUS", "0"}, {"TOTAL", "15"}, {"REWARD_OPTIONS", {{{"OPTION_VALUE", "5"}}}}}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The handler is empty in all the rows, so the receiver can come from `applyclose_expert`
        // alone; the NoReceiver row leaves that empty as well.
        openQuestion("2", "", {{"applyclose_expert", r.receiver}});
        // Asks for the reward directly, without a closing before it, so the reply is the one thing
        // that varies.
        actions->searchIsAbleAward(*chat);
        server->answer("qryRewardTotal", r.reply);
        EXPECT_TRUE(prompts().alerts().empty());
        EXPECT_FALSE(prompts().waiting());
        nav->popViewController(false);
        settle();
    }
}

// A failed reward must release the screen for the next try, unlike a second tap while a request is
// out, which is ignored.
TEST_F(QuestionChat, AFailedRewardStaysForAnotherTry) {
    openQuestion("3", kExpert);
    // The award screen is set up by hand with what the reward prompt would otherwise give it: the
    // question, the receiver, the balance and the amounts.
    auto award = std::make_shared<TDAwardViewController>(env.app(), server);
    award->awardQuestionId = "Q1";
    award->receiverPhone = kExpert;
    award->haveMoney = "15";
    award->chooseMoneyArray = {"5"};
    nav->pushViewController(award, false);
    settle();
    award->awardExpertWithMoney("5");
    // A refusal shows the reply's DESC; the two tries after it, one without DESC and one that
    // fails as a whole, share the general text.
    server->answer("rewardOfRedPacket", {{"STATUS", "1"}, {"DESC", "余额不足"}});
    EXPECT_EQ(lastAlert(), "余额不足");
    award->awardExpertWithMoney("5");
    server->answer("rewardOfRedPacket", {{"STATUS", "1"}});
    EXPECT_EQ(lastAlert(), "打赏失败,请重试");
    award->awardExpertWithMoney("5");
    server->answer("rewardOfRedPacket", nullptr, foundation::Status::error("offline"));
    EXPECT_EQ(lastAlert(), "打赏失败,请重试");
    EXPECT_EQ(nav->topViewController(), award.get());
    // Three tries, three requests: no failure blocked the one after it.
    EXPECT_EQ(server->paramsOf("rewardOfRedPacket").size(), 3u);
}

// New messages bring the question's state and handler from its row; an
// expert who asks for closing becomes the one a reward goes to.
TEST_F(QuestionChat, NewNoticesMoveThePanelWithTheState) {
    storeQuestion("n1", "已分派", 1, "1", "51");
    // Opened in "0" without a handler, so whatever changes below comes from the new message.
    openQuestion("0", "");
    // Four general items and the two operations of a question without a handler.
    EXPECT_EQ(panelKeys().size(), 6u);  // cancel and close
    storeQuestion("n2", "专家申请结案", 2, "6", "51");
    store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("6"), kRoom);
    store->TDSetFirstExpertByRoomJID(kRoom, kExpert);
    // The row, the state and the handler are all stored before this call, because the chat reads
    // them while it handles the message.
    chat->core().IMInfoNewMessage({{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}});
    // The stored "6" appears in the chat as "2", which is what brings the reopen item to the end
    // of the panel.
    EXPECT_EQ(chat->queState, "2");
    EXPECT_EQ(chat->firstExp, kExpert);
    EXPECT_EQ(panelKeys().back(), "Fun_Reopen");
}

// The expert gives the question back: nobody handles it, so the open chat
// offers what a chat opened on the returned question offers (no urging,
// which the server refuses, and reopening), though the store keeps the last
// handler for the room.
TEST_F(QuestionChat, AReturnedQuestionOffersTheSameItemsOpenOrOpenedAgain) {
    const std::vector<std::string> returnedItems = {"Fun_Cancel", "Fun_Close", "Fun_Reopen"};
    auto actionItems = [this] {
        auto keys = panelKeys();
        std::erase_if(keys, [](const std::string& key) {
            return key != "Fun_Urge" && key != "Fun_Cancel" && key != "Fun_Close" && key != "Fun_Reopen";
        });
        return keys;
    };
    storeQuestion("n1", "已分派", 1, "1", "51");
    store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("1"), kRoom);
    // Kept in the store for the whole test. After the return, the chat has to ignore it by the
    // state "4".
    store->TDSetFirstExpertByRoomJID(kRoom, kExpert);
    openQuestion("1", kExpert);
    ASSERT_EQ(actionItems(), (std::vector<std::string>{"Fun_Urge", "Fun_Cancel", "Fun_Close"}));
    // As reception keeps it: the state on the question's row, the notice
    // naming no handler (the row keeps the last one).
    store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("4"), kRoom);
    storeQuestion("n2", "问题已退单", 2, "4", "51");
    ASSERT_EQ(storedState(), "4");
    // The order matters: the first case moves the chat that is already open, and the second leaves
    // that chat and opens a new one on the same stored rows.
    const struct {
        const char* name;
        std::function<void()> see;
    } cases[] = {
        {"the open chat hears the return",
         [&] { chat->core().IMInfoNewMessage({{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}}); }},
        {"the chat opened again",
         [&] {
             nav->popViewController(false);
             settle();
             openFromList();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.see();
        EXPECT_EQ(chat->queState, "4");
        // The store still names kExpert for the room, so an empty handler shows that the returned
        // state overrides it. Otherwise urging would stay and reopening would be missing.
        EXPECT_EQ(chat->firstExp, "");
        EXPECT_EQ(actionItems(), returnedItems);
    }
}

// The expert applies for closing while the asker has the panel open: the
// items move (重开 comes where 结案 was), so the panel is put away rather
// than left under a finger aimed at the old place; "+" shows the new items.
TEST_F(QuestionChat, ItemsThatMoveUnderAnOpenPanelPutItAway) {
    storeQuestion("n1", "已分派", 1, "1", "51");
    openQuestion("1", kExpert);
    chat->core().plusButton();
    ui.advance(1);
    // The panel has to be open at this point, or its being closed later would prove nothing.
    ASSERT_EQ(chat->core().layout().status(), chatcore::LayoutStatus::Function);
    const auto before = panelKeys();
    storeQuestion("n2", "专家申请结案", 2, "6", "51");
    store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("6"), kRoom);
    chat->core().IMInfoNewMessage({{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}});
    ui.advance(1);
    // Confirms that the items really changed, which is the reason for putting the panel away.
    ASSERT_NE(panelKeys(), before);
    EXPECT_NE(chat->core().layout().status(), chatcore::LayoutStatus::Function);
    // A notice that changes nothing of the items leaves an open panel open.
    chat->core().plusButton();
    ui.advance(1);
    ASSERT_EQ(chat->core().layout().status(), chatcore::LayoutStatus::Function);
    // Nothing was stored since the last message, so the items are the same and the panel must
    // survive the call.
    chat->core().IMInfoNewMessage({{"RefreshMsgJID", kRoom}, {"RefreshMsgCount", "1"}});
    ui.advance(1);
    EXPECT_EQ(chat->core().layout().status(), chatcore::LayoutStatus::Function);
}

// The trail screen is opened for the question and asks for its steps itself, by question id.
TEST_F(QuestionChat, TheTrailOpensFromTheBar) {
    openQuestion("1", kExpert);
    ASSERT_TRUE(chat->hasFlow());
    chat->gotoFlow();
    ui.advance(1);
    auto* flow = dynamic_cast<TDQuestionFlowViewController*>(nav->topViewController());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->questionId, "Q1");
    // The title is the asker's name with the serial number in brackets: "tester" and "N-7".
    EXPECT_EQ(flow->questionTitle, "tester[N-7]");
    EXPECT_EQ(server->paramsOf("queryFlowLocus").at(0), (Json{{"question_id", "Q1"}}));
}

// An expert group's chat (kind 1, its room made from find-expert): the
// rating goes to the server at once and ends the group for this chat.
class ExpertGroupChat : public testing::QuestionChatTest {
  protected:
    static constexpr const char* kGroup = "dv_2_13800000001_0_5";

    // `withMembers` false: the room's members are not known on the phone.
    // `ownerLast`: the owner's row (the user's own) stored after the expert's.
    void openGroup(bool withMembers = true, bool ownerLast = false) {
        // Without this step the group has no member rows, and the rating finds no expert to name.
        if (withMembers) {
            // A function, so that the owner's row can be stored either before or after the
            // expert's.
            auto owner = [this] {
                store->insertNewMember(std::string(kGroup), std::string("member"),
                                       std::string(kMobile), std::string("owner"));
            };
            if (!ownerLast)
                owner();
            store->insertNewMember(std::string(kGroup), std::string("member"), std::string(kExpert),
                                   std::string("member"));
            if (ownerLast)
                owner();
        }
        IMChatOpening opening;
        opening.imMode = "room";
        opening.imJID = kGroup;
        opening.otherName = "tester＠王芳";
        opening.imViewType = IMChatOpening::kExpertGroup;
        // Marks the group as still to be rated; a successful rating clears it.
        opening.isRateExpert = true;
        push(opening);
    }
    // Close from the panel, and the levels come: the sheet is up.
    void rateAt(int button) {
        chat->onClickSendFile();
        // Needs `calls` to hold no earlier level query, so a test that rates twice clears it
        // first. A failed ASSERT leaves this helper but not the test, hence the callers'
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(server->paramsOf("queryEvaluationInfo").size(), 1u);
        server->answer("queryEvaluationInfo",
                       {{"status", "0"},
                        {"rule_score", "5"},
                        {"evaluations",
                         {{{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "3"}, {"EVALUATION_MSG", "满意"}},
                          {{"ISCANCLICK", "1"}, {"ESTIMATE_LEVEL", "1"}, {"EVALUATION_MSG", "不满意"}}}}});
        auto sheet = actions->currentSheet();
        ASSERT_NE(sheet, nullptr);
        // Button 0 is level "3" and button 1 is level "1"; the number is the place in the sheet,
        // not the level.
        sheet->clickButton(button);
        ui.advance(1);
    }
};

TEST_F(ExpertGroupChat, TheRatingEndsTheGroupWithoutCauses) {
    openGroup();
    // The input is on before the rating, so its end below is the rating's doing.
    ASSERT_FALSE(chat->core().inputOff());
    ASSERT_NO_FATAL_FAILURE(rateAt(1));
    EXPECT_EQ(server->paramsOf("queryEvaluationInfo").at(0),
              (Json{{"group_id", kGroup}, {"evaluationType", "expert"}}));
    // No cause options and no panel: the level goes out as it is.
    EXPECT_TRUE(server->paramsOf("restartGradeCauseOptions").empty());
    ASSERT_EQ(server->paramsOf("estimate").size(), 1u);
    // Type "2" marks a group's rating where a question's closing has "1". It names the group
    // instead of a question, and the score is the `rule_score` "5" of the levels.
    EXPECT_EQ(server->paramsOf("estimate")[0], (Json{{"type", "2"},
                                                    {"estimate_level", "1"},
                                                    {"group_id", kGroup},
                                                    {"score", "5"},
                                                    {"expert", kExpert}}));
    // The other members are told after the server has accepted the rating, so nothing may go out
    // while `estimate` is unanswered.
    EXPECT_TRUE(server->paramsOf("expertgroupnotice").empty());
    server->answer("estimate", {{"status", "0"}});
    EXPECT_EQ(server->paramsOf("expertgroupnotice"),
              (std::vector<Json>{{{"group_id", kGroup}, {"expert", kExpert}}}));
    // Clearing the mark and ending the input go together with the accepted rating, and both stay
    // untouched when it fails.
    EXPECT_FALSE(chat->isRateExpert);
    EXPECT_TRUE(chat->core().inputOff());
    EXPECT_EQ(prompts().hints().back(), "结案成功");
}

// The closer's store may hold the owner's row (his own) after the expert's:
// the rating still rates the expert who was asked, never the closer.
TEST_F(ExpertGroupChat, TheRatingRatesTheExpertAskedWhicheverRowWasStoredLast) {
    for (const bool ownerLast : {false, true}) {
        SCOPED_TRACE(ownerLast ? "owner stored last" : "owner stored first");
        // Removes the rows of the round before, so that the order of storing is really the one
        // this round asks for.
        store->deleteAllMemberForThisRoom(kGroup);
        openGroup(true, ownerLast);
        server->calls.clear();
        ASSERT_NO_FATAL_FAILURE(rateAt(0));
        ASSERT_EQ(server->paramsOf("estimate").size(), 1u);
        // The expert is found by what the rows say, not by their position; a choice by the last
        // row would send kMobile in the second round.
        EXPECT_EQ(server->paramsOf("estimate")[0].value("expert", ""), kExpert);
        nav->popViewController(false);
        settle();
    }
}

// With no members known, the rating still goes out with its level, and `expert` is left out
// altogether instead of being sent empty.
TEST_F(ExpertGroupChat, ARoomWithoutKnownMembersRatesNoOneInParticular) {
    openGroup(false);
    ASSERT_NO_FATAL_FAILURE(rateAt(0));
    ASSERT_EQ(server->paramsOf("estimate").size(), 1u);
    const Json sent = server->paramsOf("estimate")[0];
    EXPECT_FALSE(sent.contains("expert"));
    EXPECT_EQ(sent.value("estimate_level", ""), "3");
}

TEST_F(ExpertGroupChat, AFailedRatingSaysWhyAndTheGroupStaysOpen) {
    struct Case {
        Json reply;
        foundation::Status error;
        const char* alert;
    };
    // A group's failures are worded differently from a question's. A reply without `status` gives
    // the text with "服务器或网络异常", and a refusal gives a fixed text, so its `desc` "不行" is not shown.
    const Case cases[] = {
        {nullptr, foundation::Status::error("offline"),
         "找专家结案失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。"},
        {Json::object(), foundation::Status::ok(),
         "找专家结案失败，服务器或网络异常。请稍后再试，或联系系统管理人员"},
        {{{"status", "1"}, {"desc", "不行"}}, foundation::Status::ok(),
         "找专家结案失败，服务器异常。请稍后再试，或联系系统管理人员。"},
    };
    // Opened once for all the cases: each failure has to leave the group in a state from which it
    // can be rated again.
    openGroup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        // rateAt expects a single level query, so the queries of earlier cases have to go first.
        server->calls.clear();
        ASSERT_NO_FATAL_FAILURE(rateAt(0));
        server->answer("estimate", c.reply, c.error);
        EXPECT_EQ(lastAlert(), c.alert);
        EXPECT_EQ(prompts().alerts().back().title, "");
        EXPECT_TRUE(server->paramsOf("expertgroupnotice").empty());
        // The group still counts as unrated, which is what lets the next case bring the rating
        // sheet up again.
        EXPECT_TRUE(chat->isRateExpert);
        EXPECT_FALSE(chat->core().inputOff());
    }
}

// The same bar button leads to another screen here: for an expert group it shows the group's
// steps, asked for by group id.
TEST_F(ExpertGroupChat, TheTrailIsTheGroups) {
    openGroup();
    ASSERT_TRUE(chat->hasFlow());
    chat->gotoFlow();
    ui.advance(1);
    auto* flow = dynamic_cast<TDExpertFlowViewController*>(nav->topViewController());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(server->paramsOf("queryFindExpertTrack").at(0), (Json{{"group_id", kGroup}}));
    server->answer("queryFindExpertTrack",
                   {{"status", "0"},
                    {"FLOWLOCUS",
                     {{{"TYPE", "1"}, {"NAME", "王芳"}, {"ACCESS_TIME", "2026-01-05 09:00:00"}},
                      {{"TYPE", "0"}, {"NAME", "tester"}, {"ACCESS_TIME", "2026-01-05 09:00:00"}}}}});
    // Both entries have the same time and come in the server's order, so the expert's entry stays
    // first.
    ASSERT_EQ(flow->flowList().size(), 2u);
    EXPECT_EQ(flow->flowList()[0].word, "专家进入讨论组");
}

TEST(ExpertFlowStep, ReadsEachEntryWithoutReadingPastIt) {
    // A trail entry as the server sends it, and the four texts made from it.
    struct Case {
        Json entry;
        const char* name;
        const char* word;
        const char* date;
        const char* time;
    };
    // "2026-01-05 09:00:00.0" is split into "2026-01-05" and "09:00:00", and the ".0" is dropped.
    // "20260105" has no such parts, so both texts stay empty instead of being cut from too short a
    // string. A type without wording shows its own code, as "9" does, and a missing or non-text
    // name becomes "系统".
    const Case cases[] = {
        {{{"TYPE", "0"}, {"NAME", "张三"}, {"ACCESS_TIME", "2026-01-05 09:00:00"}}, "张三", "创建讨论组",
         "2026-01-05", "09:00:00"},
        {{{"TYPE", "1"}, {"NAME", "王芳"}, {"ACCESS_TIME", "2026-01-05 09:00:00.0"}}, "王芳",
         "专家进入讨论组", "2026-01-05", "09:00:00"},
        {{{"TYPE", "2"}, {"ACCESS_TIME", "2026-01-06 10:00:00"}}, "系统", "结束讨论组", "2026-01-06",
         "10:00:00"},
        {{{"TYPE", "9"}, {"NAME", Json::array()}, {"ACCESS_TIME", "20260105"}}, "系统", "9", "", ""},
        {{{"TYPE", Json::array()}}, "系统", "", "", ""},
        // A name is a word: a number is no name.
        {{{"TYPE", "0"}, {"NAME", 15}}, "系统", "创建讨论组", "", ""},
    };
    for (const Case& c : cases) {
        // Names the failing entry by its content, since the rows carry no name of their own.
        SCOPED_TRACE(c.entry.dump());
        const ExpertFlowStep step = expertFlowStep(c.entry);
        EXPECT_EQ(step.name, c.name);
        EXPECT_EQ(step.word, c.word);
        EXPECT_EQ(step.bigtime, c.date);
        EXPECT_EQ(step.smalltime, c.time);
    }
}

}  // namespace
}  // namespace questions
