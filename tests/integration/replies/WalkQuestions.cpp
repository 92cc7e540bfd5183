// The questions: the user's lists and expert groups, a question's detail
// with its rating, the ask screen and its submission; the asker's shard.

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/MySingletonTDQuestion.h"
#include "home/FirstViewController.h"
#include "net/JsonRpcMethods.h"
#include "net/RpcOperations.h"
#include "platform/foundation/JsonText.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/TextView.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "questions/lists/TDExpertListViewController.h"
#include "questions/lists/TDQuestionListViewController.h"
#include "questions/lists/TDQuestionViewController.h"
#include "questions/lists/TDShortProCell.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

using foundation::Json;

// The handler's side of a question, played by the stack's step route.
void step(const std::string& questionId, const std::string& name) {
    const Json body = {{"question_id", questionId}, {"step", name}, {"expert", kExpert}};
    http::HttpClient client;
    client.perform(http::Request::post(stack().httpBase + "_control/question/step",
                                       http::Body::bytes(body.dump()), "application/json"));
}

// A question asked by the signed-in user and taken by the expert.
std::string askAndAssign(Walk& walk) {
    std::string id;
    bool done = false;
    JsonRpcMethods::instance().TDJsonAskQuestion(
        {{"question_content", "打印机卡纸了"}, {"camera", Json::array()}, {"voices", Json::array()},
         {"scan_code", Json::array()}, {"is_urgent", "N"}},
        [&](const Json& reply, const foundation::Status&) {
            id = foundation::jsonMemberTextOr(reply, "question_id");
            done = true;
        });
    walk.expect([&] { return done; }, "a question asked");
    if (!id.empty())
        step(id, "assign");
    return id;
}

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
    int row = -1;
    walk.expect(
        [&] {
            for (std::size_t i = 0; i < open.dataList().size(); ++i)
                if (foundation::jsonMemberTextOr(open.dataList()[i], "question_id") == id)
                    row = static_cast<int>(i);
            return row >= 0;
        },
        "the question's row");
    if (row < 0)
        return;
    walk.bendFromHere();
    open.didSelectRow(*open.tableView(), {0, row});
    auto* detail = walk.awaitTop<questions::TDQuestionDetailViewController>("the detail");
    if (!detail)
        return;
    walk.settle();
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
    const int invited = net::OperationLog::sent()["m1_chatroom_member_add"];
    ask->publishQuestion();
    walk.settle();
    // The dispatcher is invited once the question's room stands.
    walk.expect([&] { return net::OperationLog::sent()["m1_chatroom_member_add"] > invited; },
                "the dispatcher invited");
    walk.settle();
}

}  // namespace

void addQuestionScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"question lists and expert groups", 2,
                      {"TDJsonQueryMyQueListByPageNo", "TDJsonQueryFindExperListByPageNo"},
                      lists,
                      cachedLists});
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
    rated.bendsLate = true;
    scenes.push_back(std::move(rated));
    scenes.push_back({"the ask screen", 2,
                      {"TDJsonUrgentCallBack", "TDJsonInfoForMine", "TDJsonAskQuestion",
                       "TDFeedbackGroupInfo", "m1_chatroom_member_add"},
                      askScreen,
                      nullptr});
}

}  // namespace integration::walk
