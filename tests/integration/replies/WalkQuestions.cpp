// The questions: the user's lists and expert groups, a question's detail
// with its rating, the ask screen and its submission; the asker's shard.

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/MySingletonTDQuestion.h"
#include "chat/screen/IMInfoViewController.h"
#include "home/FirstViewController.h"
#include "net/JsonRpcMethods.h"
#include "net/RpcOperations.h"
#include "platform/foundation/JsonText.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/Button.h"
#include "shell/AppDelegate.h"
#include "platform/ui/TextView.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/TDAwardViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "questions/lists/TDExpertListViewController.h"
#include "questions/lists/TDQuestionListViewController.h"
#include "questions/lists/TDQuestionViewController.h"
#include "questions/lists/TDShortProCell.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

using foundation::Json;

// The handler's side of a question, played by the stack's step route.
void step(const std::string& questionId, const std::string& name) {
    // The body carries kExpert as the one who takes the step. The reply is dropped here, so a step
    // the stack turns down shows in what the walk finds later, not at this call.
    const Json body = {{"question_id", questionId}, {"step", name}, {"expert", kExpert}};
    http::HttpClient client;
    client.perform(
        withControlSecret(http::Request::post(stack().httpBase + "_control/question/step",
                                              http::Body::bytes(body.dump()), "application/json")));
}

// What a scene needs to open a question's chat: `id` from the reply's "question_id", `room` from
// its "td_groupid". Both are empty until askAndAssign fills them.
struct Asked {
    std::string id;
    std::string room;
};

// A question asked by the signed-in user and taken by the expert.
std::string askAndAssign(Walk& walk, Asked* asked = nullptr) {
    std::string id;
    std::string room;
    bool done = false;
    JsonRpcMethods::instance().TDJsonAskQuestion(
        {{"question_content", "打印机卡纸了"}, {"camera", Json::array()}, {"voices", Json::array()},
         {"scan_code", Json::array()}, {"is_urgent", "N"}},
        [&](const Json& reply, const foundation::Status&) {
            id = foundation::jsonMemberTextOr(reply, "question_id");
            room = foundation::jsonMemberTextOr(reply, "td_groupid");
            // Set whatever the reply holds, and the status is not looked at: a refused question
            // ends the wait too, and shows as an empty id.
            done = true;
        });
    walk.expect([&] { return done; }, "a question asked");
    // The step names its question by id, so without one there is nothing to assign and the empty
    // id goes back to the caller.
    if (!id.empty())
        step(id, "assign");
    // Written even when the id is empty, so a run whose question failed does not go on with the
    // question of the run before.
    if (asked)
        *asked = {id, room};
    return id;
}

// Goes through the root screen of tab 2 and has it show its list. Null when that root is another
// kind of screen or the list does not come up; callers then skip their steps.
questions::TDQuestionListViewController* questionList(Walk& walk) {
    auto* nav = walk.tab(2);
    auto* tab = nav && !nav->viewControllers().empty()
                    ? dynamic_cast<questions::TDQuestionViewController*>(
                          nav->viewControllers().front().get())
                    : nullptr;
    if (!tab)
        return nullptr;
    tab->showQuestionList();
    return walk.awaitTop<questions::TDQuestionListViewController>("the question list");
}

void lists(Walk& walk) {
    if (questionList(walk)) {
        walk.settle();
        walk.reset();
    }
    // The tab is looked up afresh, since questionList hands back the list screen and not the tab
    // that opens the expert groups.
    auto* nav = walk.tab(2);
    auto* tab = nav ? dynamic_cast<questions::TDQuestionViewController*>(
                          nav->viewControllers().front().get())
                    : nullptr;
    if (!tab)
        return;
    tab->showExpertGroups();
    walk.awaitTop<questions::TDExpertListViewController>("the expert groups");
    walk.settle();
}

// Both cached lists go into one string, so a change in either of them changes the text.
std::string cachedLists(Walk& walk) {
    return walk.app().getCacheQuestionBlogListByType(questions::kOpenQuestions).dump() +
           walk.app().getCacheQuestionBlogListByType(questions::kClosedQuestions).dump();
}

// The detail of the question asked, opened from its row, then rated.
void detail(Walk& walk, const std::string& id) {
    auto* list = questionList(walk);
    if (!list)
        return;
    auto& open = list->contentUnCloseView();
    // -1 stands for not found, since 0 is a valid row.
    int row = -1;
    walk.expect(
        [&] {
            // The scan runs again at each check, as the rows may still be loading. With the id at
            // index 2, `row` becomes 2 and the selection below is {0, 2}.
            for (std::size_t i = 0; i < open.dataList().size(); ++i)
                if (foundation::jsonMemberTextOr(open.dataList()[i], "question_id") == id)
                    row = static_cast<int>(i);
            return row >= 0;
        },
        "the question's row");
    if (row < 0)
        return;
    // The list has been opened and the row found by now. Bending sooner could spoil the list and
    // keep the walk from ever reaching the detail's own calls.
    walk.bendFromHere();
    open.didSelectRow(*open.tableView(), {0, row});
    // From here on the name `detail` means the screen and hides the function.
    auto* detail = walk.awaitTop<questions::TDQuestionDetailViewController>("the detail");
    if (!detail)
        return;
    walk.settle();
    // The calls go out one at a time, made on the screen directly. Each is settled and its alerts
    // taken before the next is sent, so an alert can be put down to the call that raised it.
    detail->queryEndCaseRateList(id);
    walk.settle();
    walk.takeAlerts();
    detail->getRestartGradeCauseOptions("3", "");
    walk.settle();
    walk.takeAlerts();
    detail->evaluationTwiceWithType("3", "1", "还行", "");
    walk.settle();
    walk.takeAlerts();
    detail->submitEndRateType("3", "1", "", "很好", "");
    walk.settle();
    walk.takeAlerts();
    detail->searchIsAbleAward();
    walk.settle();
}

// The launcher's ask screen, filled in and sent.
void askScreen(Walk& walk) {
    auto* nav = walk.tab(0);
    auto* home = nav ? dynamic_cast<home::FirstViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    auto* launcher = home ? home->animationView() : nullptr;
    // The handler may be unset even where the launcher exists; there is then no way in and the
    // scene ends.
    if (!launcher || !launcher->handleTapAskQueEvent)
        return;
    launcher->handleTapAskQueEvent();
    auto* ask = walk.awaitTop<questions::TDAskQuestionViewController>("the ask screen");
    if (!ask)
        return;
    walk.settle();
    walk.takeAlerts();
    if (auto* text = ask->textView())
        text->setText("投影仪没有信号");
    // The log may already count invitations from earlier scenes, so the wait is for a rise: with 3
    // sent before, it ends at the fourth.
    const int invited = net::OperationLog::sent()["m1_chatroom_member_add"];
    ask->publishQuestion();
    walk.settle();
    // The dispatcher is invited once the question's room stands.
    walk.expect([&] { return net::OperationLog::sent()["m1_chatroom_member_add"] > invited; },
                "the dispatcher invited");
    walk.settle();
}

// The question's chat, opened as its detail opens it: its trail from the bar,
// then the reward screen its closing offers, an amount picked and given.
void chatTrailAndReward(Walk& walk, const Asked& asked) {
    if (asked.id.empty())
        return;
    walk.tab(1);
    IMChatOpening opening;
    opening.imMode = "room";
    opening.imJID = asked.room;
    opening.otherName = "李娜[问题]";
    opening.queId = asked.id;
    opening.queState = "1";
    opening.isShowQuestionMsg = true;
    opening.imViewType = IMChatOpening::kQuestionDetail;
    // The serial number is filled with the question's id, the same value as `queId`.
    opening.listQueInfo = {{"asker", "李娜"}, {"serial_no", asked.id}};
    walk.push(walk.delegate().makeChatScreen(opening));
    auto* chat = walk.awaitTop<IMInfoViewController>("the question's chat");
    if (!chat)
        return;
    walk.settle();
    walk.takeAlerts();
    chat->gotoFlow();
    walk.awaitTop<questions::TDQuestionFlowViewController>("the question's trail");
    walk.settle();
    walk.takeAlerts();
    // Built here by hand, without waiting for the chat to offer it, so its fields are filled
    // before it is pushed. The amounts 1, 2 and 5 each stay below the 10 in `haveMoney`.
    auto award = std::make_shared<questions::TDAwardViewController>(walk.app(),
                                                                    questions::makeAppQuestionChatServer());
    award->awardQuestionId = asked.id;
    award->receiverPhone = kExpert;
    award->haveMoney = "10";
    award->chooseMoneyArray = {"1", "2", "5"};
    walk.push(award);
    auto* view = award->awardView();
    if (!view || view->amountLabels().empty())
        return;
    // The amount is picked before the button is pressed, so that the reward goes out with one
    // chosen.
    view->tapEvent(*view->amountLabels()[0]);
    view->awqrdBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    walk.settle();
}

}  // namespace

void addQuestionScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"question lists and expert groups", 2,
                      {"TDJsonQueryMyQueListByPageNo", "TDJsonQueryFindExperListByPageNo"},
                      lists,
                      cachedLists});
    // Shared by the step that asks the question and the one that opens it. Both are stored in the
    // scene and run after this function has returned, so a local string would not do.
    auto asked = std::make_shared<std::string>();
    Scene rated{"a question's detail and its rating", 2,
                {"TDJsonGetQuestionDetailById", "TDJsonQueryEndCaseRateList",
                 "TDJsonRestartGradeCauseOptionsByPhoneNo", "TDJsonEvaluationTwice",
                 "TDJsonQuestionsBusiness", "TDJsonSearchAwardMoney"},
                [asked](Walk& walk) { detail(walk, *asked); },
                cachedLists,
                [asked](Walk& walk) {
                    *asked = askAndAssign(walk);
                    // The lists are fetched on sound replies before the bend
                    // starts: what they keep then is the run's starting point.
                    if (questionList(walk)) {
                        walk.settle();
                        walk.reset();
                    }
                }};
    // Goes with the bendFromHere() call in detail(): the scene itself says where bending starts.
    rated.bendsLate = true;
    scenes.push_back(std::move(rated));
    // The whole Asked is kept, not just the id, because the chat is opened by its room.
    auto chatted = std::make_shared<Asked>();
    scenes.push_back({"a question's chat: its trail and the reward", 2,
                      {"TDJsonQuestionFlowList", "TDJsonAwardExpertWithInfo"},
                      [chatted](Walk& walk) { chatTrailAndReward(walk, *chatted); },
                      // A refused reward is not noted as given.
                      [chatted](Walk& walk) {
                          // The id is read when this runs, not when the scene is added, so the
                          // answer is about the current run's question.
                          return questions::RewardedQuestions(walk.app()).contains(chatted->id) ? "rewarded"
                                                                                                : "not rewarded";
                      },
                      // A new question each run: a question is rewarded once.
                      [chatted](Walk& walk) { askAndAssign(walk, chatted.get()); }});
    // Nothing is prepared and no kept state is read: askScreen publishes a question of its own and
    // waits for the invitation itself.
    scenes.push_back({"the ask screen", 2,
                      {"TDJsonUrgentCallBack", "TDJsonInfoForMine", "TDJsonAskQuestion",
                       "TDFeedbackGroupInfo", "m1_chatroom_member_add"},
                      askScreen,
                      nullptr});
}

}  // namespace integration::walk
