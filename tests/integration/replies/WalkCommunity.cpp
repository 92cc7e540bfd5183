// The community, opened from the found tab: the square with a question
// paid for and answered, the forum with a post written and opened, the
// user's page with the daily sign-in, own posts, answers and comments, and
// the settling-in settings; the reader's shard.

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/MySingletonProfile.h"
#include "community/TDMessageTabbarViewController.h"
#include "community/detail/CommentBar.h"
#include "community/detail/CommentListScreen.h"
#include "community/detail/TDSQuareDetailViewController.h"
#include "community/forum/TDAddQuestionViewController.h"
#include "community/forum/TalkListScreen.h"
#include "community/me/MyEntriesScreen.h"
#include "community/me/SquareSettingViewController.h"
#include "community/me/TDMyInfoViewController.h"
#include "community/square/PaidReadingPanel.h"
#include "community/square/TDQuestionSquareViewController.h"
#include "community/square/TDSquareListViewController.h"
#include "community/square/TDSquareModel.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "processes/found/TDFoundViewController.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/replies/ReplyWalk.h"
#include "tests/integration/replies/WalkTaps.h"

namespace integration::walk {

namespace {
using foundation::Json;

// Scenes here open the community through community(), which goes from tab 3 to the found screen
// and on to the community's tab controller, or gives null so that the scene can return early. They
// then drive the controllers by direct calls and settle before reading what a request left behind.
// addCommunityScenes pairs each scene function with the operations it covers. The square and
// settling-in scenes are flagged bendsLate and call bendFromHere() themselves, once the steps that
// need sound replies are over. The square scene also shares a question id between its preparation
// and its run.
community::TDMessageTabbarViewController* community(Walk& walk) {
    auto* nav = walk.tab(3);
    auto* found = nav ? dynamic_cast<processes::TDFoundViewController*>(nav->topViewController())
                      : nullptr;
    if (!found)
        return nullptr;
    // The second index follows isAddBusiness(): 0 when it is "1", otherwise 1. A fixed index would
    // fit only one of the two cases.
    found->didClickedViewAtRow(1, walk.app().isAddBusiness() == "1" ? 0 : 1);
    auto* tabs = walk.awaitTop<community::TDMessageTabbarViewController>("the community");
    if (tabs)
        walk.settle();
    return tabs;
}

// Casts the second tab's controller, after checking that there is one. The pointer is borrowed
// from the tab controller, so it has to be looked up again once the community is opened anew.
community::TDChatViewController* forum(community::TDMessageTabbarViewController& tabs) {
    return tabs.viewControllers().size() > 1
               ? dynamic_cast<community::TDChatViewController*>(tabs.viewControllers()[1].get())
               : nullptr;
}

// Visits tabs 1 and 2, settling after each, then signs in from the third controller. If that one
// is missing or of another type, only the sign-in is skipped.
void tabs(Walk& walk) {
    auto* module = community(walk);
    if (!module)
        return;
    module->tapTab(1);
    walk.settle();
    module->tapTab(2);
    walk.settle();
    if (auto* me = module->viewControllers().size() > 2
                       ? dynamic_cast<community::TDMyInfoViewController*>(module->viewControllers()[2].get())
                       : nullptr) {
        me->signIn();
        walk.settle();
    }
}

// A square question bought on sound replies' rows, then read and answered bent.
void squareQuestion(Walk& walk, const std::string& questionId) {
    auto* module = community(walk);
    if (!module || module->viewControllers().empty())
        return;
    auto* square =
        dynamic_cast<community::TDQuestionSquareViewController*>(module->viewControllers()[0].get());
    auto* list = square ? square->list(0) : nullptr;
    if (!list)
        return;
    // Another user's featured question, to be paid for and read.
    list->refreshList();
    // -1 stands for not found yet. The scan has no break, so with the wanted id at indexes 0 and 2
    // the row would be 2.
    int row = -1;
    if (!walk.expect(
            [&] {
                // The rows are read afresh on each try, because the refresh fills the model while
                // expect waits.
                const auto& rows = list->squareMd().squareMessArr();
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (foundation::jsonMemberTextOr(rows[i], "QUESTION_ID") == questionId)
                        row = static_cast<int>(i);
                return row >= 0;
            },
            "the square's paid question"))
        return;
    // Bending starts only after the row is found: a bent list might not hold the question, and the
    // purchase would never be reached.
    walk.bendFromHere();
    // The question's index is the first of the pair and 0 the second; swapped, they would address
    // another place for any index but 0.
    list->didSelectRow(*list->tableView(), {row, 0});
    walk.settle();
    if (auto* panel = list->panel())
        panel->confirmButton()->sendActions(ui::ControlEvent::TouchUpInside);
    walk.settle();
    walk.takeAlerts();
    // A bent payment or detail reply may keep the page from opening, so this looks once and leaves
    // quietly instead of waiting for the screen.
    auto* detail = walk.topAs<community::TDSQuareDetailViewController>();
    if (!detail)
        return;
    detail->writeBar()->contentText()->setText("先确认终端的注册账号没有被别处占用。");
    detail->writeBar()->send();
    walk.settle();
    walk.takeAlerts();
    if (!detail->answerAry().empty()) {
        // The id is copied into a string of its own because the calls below can change the answer
        // list, while support, page and deletion must all name the same answer.
        const std::string answer =
            foundation::jsonMemberTextOr(detail->answerAry().back(), "COMMENT_ID");
        detail->suportToAnswerList(answer);
        walk.settle();
        walk.takeAlerts();
        // The answer's own page: its counts and its comments.
        detail->pushToAnswerDetailView(answer);
        walk.settle();
        walk.takeAlerts();
        // Pops only when something lies above the detail. If the answer's page did not open, a pop
        // would take away the detail itself, which is still used below.
        if (auto* nav = detail->navigationController(); nav && nav->topViewController() != detail)
            nav->popViewController(false);
        walk.settle();
        // Deletion comes last, since the support and the answer's page need the answer to exist.
        detail->deleteAnswerList(answer);
        walk.settle();
    }
}

// A post written in the forum, then opened, praised, commented on.
void forumPost(Walk& walk) {
    auto* module = community(walk);
    if (!module)
        return;
    module->tapTab(1);
    walk.settle();
    module->pushToAddView();
    if (auto* form = walk.awaitTop<community::TDAddQuestionViewController>("the new post")) {
        form->textContentView()->setText("机房新设备上架");
        form->submitContent();
        walk.settle();
        walk.takeAlerts();
    }
    // Back to a clean stack before the list is read. The community is opened again, so module is
    // assigned anew and not reused from before the reset.
    walk.reset();
    module = community(walk);
    auto* posts = module ? forum(*module) : nullptr;
    if (!posts)
        return;
    module->tapTab(1);
    posts->refresh();
    walk.settle();
    // A bent list reply can leave no posts, and both calls below use index 0. That is the first
    // post listed, not necessarily the one just written.
    if (posts->dataSource().empty())
        return;
    posts->suportToSelectList(0);
    walk.settle();
    walk.takeAlerts();
    posts->openPost(0);
    walk.settle();
}

// The user's own lists and settings, pushed on the community's navigation.
void mine(Walk& walk) {
    auto* module = community(walk);
    auto* posts = module ? forum(*module) : nullptr;
    if (!posts)
        return;
    // The forum is looked up only for this context, which each screen pushed below is built with.
    const community::CommunityContext& context = posts->communityContext();
    auto own = std::make_shared<community::TDMyChatViewController>(context);
    walk.push(own);
    walk.settle();
    if (!own->dataSource().empty()) {
        own->deleteChatList(0);
        walk.settle();
        walk.takeAlerts();
    }
    // Nothing is popped between the screens: answers, comments and settings pile up above the own
    // posts.
    walk.push(std::make_shared<community::MyEntriesScreen>(context,
                                                           community::MyEntriesScreen::Kind::Answers));
    walk.settle();
    walk.push(std::make_shared<community::MyEntriesScreen>(context,
                                                           community::MyEntriesScreen::Kind::Comments));
    walk.settle();
    walk.push(std::make_shared<community::SquareSettingViewController>(context));
    walk.settle();
}

// The settling-in settings read on sound replies, a profession ticked, then
// sent with "提交" and confirmed.
void settling(Walk& walk) {
    auto* module = community(walk);
    auto* posts = module ? forum(*module) : nullptr;
    if (!posts)
        return;
    auto settings = std::make_shared<community::SquareSettingViewController>(posts->communityContext());
    walk.push(settings);
    walk.settle();
    walk.takeAlerts();
    // Looks for the first table with a row in section 0. When a profession is already ticked no
    // row is tapped, and the expectation after the loop holds at once.
    for (const auto& child : settings->view()->subviews()) {
        auto* table = dynamic_cast<ui::TableView*>(child.get());
        if (table && table->numberOfRows(0) > 0 && settings->sqSettingMd().selectedProfessionArr().empty()) {
            settings->didSelectRow(*table, {0, 0});
            // Stops at once, so that no second table is tapped and the loop does not go on over
            // subviews the selection may have changed.
            break;
        }
    }
    walk.expect([&] { return !settings->sqSettingMd().selectedProfessionArr().empty(); },
                "a profession ticked");
    // From here only the submission and what follows it are bent; the settings and the tick above
    // needed sound replies.
    walk.bendFromHere();
    if (auto submit = settings->navigationItem().rightBarButtonItem())
        submit->trigger();
    // Buttons count from 0, so this is the alert's second one, the one that confirms.
    tapAlertButton(1);
    walk.settle();
}

}  // namespace

// The positional values are name, shard, operations, run, stored and prepare. A null stored means
// the scene names no kept state.
void addCommunityScenes(std::vector<Scene>& scenes) {
    scenes.push_back({"the community's square, forum and page", 5,
                      {"TDSquareMessList", "TDGetChatList", "TDStatesForSignIn", "TDSignIn"},
                      tabs,
                      nullptr});
    // Held by shared pointer because both lambdas outlive this function. The preparation writes
    // the id and the run reads it when called, so each run gets its own question.
    auto featured = std::make_shared<std::string>();
    Scene square{
        "a square question paid for, read and answered",
        5,
        {"TDECoinCheck", "JsonTDECoinUpdate", "tdQuestionDetail", "TDCommentList", "TDAddComment",
         "TDSuportChatList", "TDSupportCount", "TDDeleteComment"},
        [featured](Walk& walk) { squareQuestion(walk, *featured); },
        nullptr,
        [featured](Walk& walk) {
            // Enough e-coins to pay for reading, and a new featured
            // question of the administrator's for each run, unread.
            httplib::Client client = controlClient();
            // The count far exceeds the price: 1000 coins against a cost of 5 would pay for 200
            // such questions.
            client.Post("/_control/forum/ecoins",
                        R"({"mobile":")" + std::string(kUser) + R"(","count":"1000"})",
                        "application/json");
            const Json asked = {
                {"creater", kAdmin},
                {"desc", "机房空调告警后交换机频繁重启，先查电源还是温度？"},
                {"type", "2"},
                {"cost", "5"},
                {"tags", "机房 交换机"},
                // The first is the chosen answer, shown
                // with the question; the second is listed.
                {"answers", Json::array({{{"phone", kExpert},
                                          {"content",
                                           "先看空调告警时的机柜温度曲线，"
                                           "再查电源模块日志。"}},
                                         {{"phone", "13800000004"},
                                          {"content", "重启记录和温度告警对一下时间。"}}})}};
            // No reply gives an empty id, and parsing with exceptions off turns a malformed body
            // into a discarded value instead of a throw. The expectation below then reports the
            // missing question.
            auto reply = client.Post("/_control/forum/square", asked.dump(), "application/json");
            *featured = reply ? foundation::jsonMemberTextOr(
                                    Json::parse(reply->body, nullptr, false), "question_id")
                              : std::string();
            walk.expect([&] { return !featured->empty(); }, "a featured question published");
        }};
    // Set before the move below, after which square must not be read. It leaves the start of the
    // bending to squareQuestion's own bendFromHere().
    square.bendsLate = true;
    scenes.push_back(std::move(square));
    scenes.push_back({"a forum post written and opened",
                      5,
                      {"TDAddContent", "TDChatInfoList"},
                      forumPost,
                      nullptr});
    scenes.push_back({"the user's posts, answers, comments and settings", 5,
                      {"TDMyChatList", "TDDeleteMyChatList", "TDMyAnswerList", "TDMyCommentList",
                       "JsonTDCheckProfessionalsOption"},
                      mine,
                      nullptr});
    Scene settled{"the settling-in settings sent", 5, {"JsonTDSettledProfession"}, settling, nullptr};
    // The flag goes with the bendFromHere() in settling, which comes after the profession is
    // ticked.
    settled.bendsLate = true;
    scenes.push_back(std::move(settled));
}

}  // namespace integration::walk
