// The question detail: what each status shows and allows, the attachment
// tabs, the reload after a question notice in its room, the chat button,
// reopening and the rating that closes the question.

#include "questions/detail/TDQuestionDetailViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "app/MySingleton.h"
#include "chat/screen/TDShowQueDetailView2.h"
#include "media/VoiceClipCache.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "questions/chat/UnSatisfiedView.h"
#include "questions/chat/testing/QuestionChatTest.h"
#include "questions/detail/QueDetailCellView2.h"
#include "questions/detail/QueDetailVoiceCellView.h"
#include "questions/detail/TDQuestionContentView.h"
#include "questions/detail/TDShowQueDetailView.h"
#include "questions/lists/testing/QuestionListTest.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/testing/LongTexts.h"

namespace questions {
namespace {

using foundation::Json;

// The voice-clip cache and the attachment rows both get this address as their base. "p1.jpg" under
// it is accepted, while the picture from elsewhere.test in detailReply is left out.
constexpr const char* kBase = "http://files.test/dfs/download/M00/";
// The row's group_id and the messages put in the store have to name the same room; otherwise the
// badge count and the question notices would not reach the screen.
constexpr const char* kRoomOfQ1 = "dorva_1_13800000001_0_1_1";

// The status alone decides, except for "3", where hasRcpj "1" turns the disabled close button into
// an enabled "评价". The rows {"4", "1"} and {"5", "1"} show that the flag changes nothing
// elsewhere. An unlisted status such as "7" and an empty one both give the plain close button.
TEST(DetailButtonsTest, EachStatusShowsItsButtons) {
    struct Case {
        const char* status;
        const char* hasRcpj;
        bool reopen;
        bool close;
        bool rateAgain;
    };
    const Case cases[] = {
        {"0", "", false, true, false},  {"1", "", false, true, false},
        {"2", "", false, true, false},  {"6", "", true, true, false},
        {"4", "", true, true, false},   {"4", "1", true, true, false},
        {"3", "1", false, true, true},  {"3", "0", false, false, false},
        {"3", "", false, false, false}, {"5", "1", false, false, false},
        {"7", "", false, true, false},  {"", "", false, true, false},
    };
    for (const Case& c : cases) {
        const DetailButtons b = detailButtonsFor(c.status, c.hasRcpj);
        EXPECT_EQ(b.reopenShown, c.reopen) << c.status << "/" << c.hasRcpj;
        EXPECT_EQ(b.closeEnabled, c.close) << c.status << "/" << c.hasRcpj;
        EXPECT_EQ(b.rateAgain, c.rateAgain) << c.status << "/" << c.hasRcpj;
    }
}

// Builds a qryquestion reply. An empty handler empties the phone number too, so detailReply("0",
// "") is a question nobody handles yet. The status is the number 0, not the text "0", so the tests
// that load a detail also rely on it being read as text.
Json detailReply(const std::string& status, const std::string& handler = "刘洋",
                 const std::string& hasRcpj = "0") {
    Json question = {{"question_id", "Q1"},        {"status", status},
                     {"current_no", handler},       {"current_phone_no", handler.empty() ? "" : "13800000004"},
                     {"hasRcpj", hasRcpj},          {"applyclose_expert", "13800000004"},
                     {"create_phone_no", "13800000001"}, {"question_desc", "打印机不能连网"},
                     {"reason", "已更换网线"}};
    // The foreign picture sits at index 2 with an accepted one after it. That order shows that a
    // refused address leaves its own slot empty and the later ones do not move up: p3.jpg stays at
    // index 3.
    return {{"status", 0},
            {"question", question},
            {"camera",
             {{{"TYPE", "image"}, {"VALUE", std::string(kBase) + "p1.jpg"}},
              {{"TYPE", "video"}, {"VALUE", std::string(kBase) + "v1.mp4"}},
              {{"TYPE", "image"}, {"VALUE", "http://elsewhere.test/p2.jpg"}},
              {{"TYPE", "image"}, {"VALUE", std::string(kBase) + "p3.jpg"}}}},
            {"voices", {{{"ATTACHMENT_URL", std::string(kBase) + "a1.caf"}}}},
            {"scanCodes", {{{"TYPE", "text"}, {"VALUE", "SN-4711"}}}}};
}

// Drives the screen through fakes that hold every request until the test answers it, so a test
// chooses the order of replies and can look at the screen between them. open() comes first, since
// it creates the cache and the screen; answerDetail() then fills the screen.
class DetailTest : public testing::QuestionListTest {
  protected:
    // The image store is one object shared by the whole process, so what is set here would leak
    // into later tests. The destructor resets it with an empty folder for that reason.
    DetailTest() {
        media::ImageResources::shared().reset(
            std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
    }
    ~DetailTest() override { media::ImageResources::shared().reset({}, 1); }

    // Records each download it is asked for and never finishes one.
    void makeCache() {
        // The completion callback is ignored, so a clip never arrives and its slot stays in the
        // waiting state that the tests check. The callback captures the fixture, and `downloads`
        // is not cleared here: it adds up over several openings in one test.
        cache = std::make_shared<media::VoiceClipCache>(
            folder.path(), "map.plist", kBase,
            [this](const std::string& url, const std::string&, const std::string&,
                   std::function<void(bool)>) { downloads.push_back(url); });
    }
    // First frames are asked for and never given.
    QueDetailCellView2::FirstFrame recordFirstFrames() {
        // Dropping the callback keeps a video's slot without a frame, so the tests can check its
        // mark and address without decoding anything.
        return [this](const std::string& url, std::function<void(const ui::Image&)>) {
            firstFrames.push_back(url);
        };
    }
    // The status given here goes into the list row alone; what the screen shows after loading
    // comes from the reply, which a test may give another status. On return the requests of the
    // load and of the appearance are both pending.
    void open(const std::string& status = "1") {
        makeCache();
        QuestionDetailContext context;
        context.app = &env.app();
        // Captures a copy of the shared pointer instead of the fixture, so the screen's store does
        // not depend on the fixture's member.
        context.store = [store = store] { return store; };
        context.server = server;
        context.chatServer = chatServer;
        context.center = &center;
        context.voices = cache;
        context.downloadBase = kBase;
        context.firstFrame = recordFirstFrames();
        // The title "王芳[N-7]" is made from asker and serial_no. The row has no handler, so a
        // handler's phone found in the screen's state later must come from a reply.
        const Json row = {{"question_id", "Q1"}, {"group_id", kRoomOfQ1}, {"serial_no", "N-7"},
                          {"asker", "王芳"},       {"question_status", status}};
        screen = std::make_shared<TDQuestionDetailViewController>(row, context);
        auto root = std::make_shared<ui::ViewController>();
        // A plain root lies under the detail so that a test can pop the screen. It is shown before
        // the push, which goes to the navigation controller.
        showRoot(root);
        nav->pushViewController(screen, false);
        settle();
    }
    // Answers every detail request pending.
    void answerDetail(const Json& reply) {
        // answer() returns false once nothing is pending, which ends the loop. A request sent
        // while answering is answered as well, and so is one left over from an earlier screen in
        // the same test.
        while (server->answer("qryquestion", reply)) {
        }
        settle();
    }
    // Works only if the app was set up with RecordingUserPrompts; with another kind the cast gives
    // null and the dereference is invalid. The reference lasts as long as the app keeps that
    // object, since the pointer obtained here goes with the return.
    RecordingUserPrompts& prompts() {
        return *std::dynamic_pointer_cast<RecordingUserPrompts>(env.app().userPrompts());
    }
    // Returns an empty text when there was no alert, so that a missing alert fails the comparison
    // instead of reading the back of an empty list.
    std::string lastAlert() {
        const auto alerts = prompts().alerts();
        return alerts.empty() ? std::string() : alerts.back().message;
    }
    // Sends the event to the control's own actions, so the wiring from button to method is tested
    // too. No touch position is involved, so whether a button is shown or enabled has to be
    // checked separately.
    void tap(ui::Button* button) { button->sendActions(ui::ControlEvent::TouchUpInside); }

    // Members are destroyed in reverse order: the screen goes first, then the servers and the
    // cache, and the folder last. Keep the folder above the cache, which stores its files there.
    foundation::testing::TemporaryDirectory folder;
    std::vector<std::string> downloads;
    std::vector<std::string> firstFrames;
    std::shared_ptr<media::VoiceClipCache> cache;
    // One fake serves all the screens a test opens, so its recorded calls add up across a loop.
    std::shared_ptr<testing::FakeQuestionChatServer> chatServer =
        std::make_shared<testing::FakeQuestionChatServer>();
    std::shared_ptr<TDQuestionDetailViewController> screen;
};

TEST_F(DetailTest, LoadingShowsTheQuestionItsHandlerAndThePictureTab) {
    open();
    EXPECT_EQ(screen->title(), "王芳[N-7]");
    // The first load and the appearance's reload.
    EXPECT_EQ(server->pending("qryquestion").size(), 2u);
    answerDetail(detailReply("1"));
    EXPECT_TRUE(screen->loadingView()->isHidden());
    EXPECT_EQ(screen->statusLabel()->text(), "处理中");
    EXPECT_EQ(screen->statusNameLabel()->text(), "办理人：刘洋");
    EXPECT_EQ(screen->reasonLabel()->text(), "已更换网线");
    EXPECT_EQ(screen->questionLabel()->text(), "打印机不能连网");
    EXPECT_EQ(screen->currentTab(), TDQuestionDetailViewController::Tab::kCamera);
    // The reply's current_phone_no and status are stored under the row's names, handler_phone and
    // question_status. Code that reads the state therefore uses one set of names before and after
    // loading.
    EXPECT_EQ(foundation::jsonMemberTextOr(screen->queStatusInfo(), "handler_phone"), "13800000004");
    EXPECT_EQ(foundation::jsonMemberTextOr(screen->queStatusInfo(), "question_status"), "1");

    auto* row = screen->detailCellView();
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(row->nameLabel()->text(), "影像");
    EXPECT_TRUE(row->buttonAt(0)->isEnabled());
    EXPECT_FALSE(row->videoMarkAt(1)->isHidden());
    // Another host's picture is not fetched: its slot stays empty.
    EXPECT_FALSE(row->buttonAt(2)->isEnabled());
    EXPECT_EQ(row->addressAt(2), "");
    // The reply has four attachments, at indexes 0 to 3, so slot 4 is the first that was never
    // filled and must not react to a tap.
    EXPECT_EQ(row->addressAt(3), std::string(kBase) + "p3.jpg");
    EXPECT_FALSE(row->buttonAt(4)->isEnabled());
}

// Two requests are pending after open(), and the order of the answers matters: the first load's
// failure shows the hint, while a failed reload would not. The second answer must then hide the
// hint and bring up the content.
TEST_F(DetailTest, AFailedFirstLoadShowsItsHintAndTheAppearancesReloadStillFillsTheScreen) {
    open();
    ASSERT_TRUE(server->answer("qryquestion", {{"status", "1"}}));
    settle();
    EXPECT_FALSE(screen->loadingLabel()->isHidden());
    EXPECT_EQ(screen->questionLabel()->text(), "");
    ASSERT_TRUE(server->answer("qryquestion", detailReply("1")));
    settle();
    EXPECT_TRUE(screen->loadingView()->isHidden());
    EXPECT_FALSE(screen->contentView()->isHidden());
    EXPECT_EQ(screen->questionLabel()->text(), "打印机不能连网");
}

TEST_F(DetailTest, TheTabsShowTheirRowsAndTheVoiceClipDownloadsOnce) {
    open();
    answerDetail(detailReply("1"));
    screen->showVoiceViewAction();
    EXPECT_TRUE(screen->detailCellView()->isHidden());
    EXPECT_FALSE(screen->detailVoiceCellView()->isHidden());
    EXPECT_TRUE(screen->detailVoiceCellView()->isWaitingAt(0));
    // Leaving the voice tab and coming back asks for the clip again while its download is still
    // running. The cache must recognise the address and not start a second one.
    screen->showCameraViewAction();
    screen->showVoiceViewAction();
    EXPECT_EQ(downloads, std::vector<std::string>{std::string(kBase) + "a1.caf"});

    screen->showScanViewAction();
    auto* row = screen->detailCellView();
    EXPECT_EQ(row->nameLabel()->text(), "扫码");
    EXPECT_FALSE(row->textAt(0)->isHidden());
    EXPECT_EQ(row->textAt(0)->text(), "SN-4711");
    EXPECT_TRUE(row->pictureAt(0)->isHidden());
}

TEST_F(DetailTest, AQuestionWithoutAttachmentsOpensOnThePictureTabWithEmptySlots) {
    open();
    // Covers both forms of "nothing": two lists are missing from the reply and one is present but
    // empty. With no tab to prefer, the picture tab is chosen.
    Json reply = detailReply("1");
    reply.erase("camera");
    reply["voices"] = Json::array();
    reply.erase("scanCodes");
    answerDetail(reply);
    EXPECT_EQ(screen->currentTab(), TDQuestionDetailViewController::Tab::kCamera);
    for (int i = 0; i < QueDetailCellView2::kSlots; ++i)
        EXPECT_FALSE(screen->detailCellView()->buttonAt(i)->isEnabled());
}

TEST_F(DetailTest, AnUnassignedQuestionIsNotClosedFromHere) {
    open("0");
    answerDetail(detailReply("0", ""));
    EXPECT_EQ(screen->statusLabel()->text(), "待处理");
    EXPECT_EQ(screen->statusNameLabel()->text(), "办理人：无");
    // The button is enabled for status "0", so the refusal comes from the action when it is
    // tapped. The rating begins with a call to the chat server, so an empty call list shows that
    // it never started.
    ASSERT_TRUE(screen->changeStatusBtn()->isEnabled());
    tap(screen->changeStatusBtn());
    EXPECT_NE(lastAlert().find("尚未分配给服务台"), std::string::npos);
    EXPECT_TRUE(chatServer->calls.empty());
}

TEST_F(DetailTest, AClosedQuestionMayBeRatedAgainOnlyWhenTheServerAllowsIt) {
    open("3");
    answerDetail(detailReply("3", "刘洋", "0"));
    EXPECT_FALSE(screen->changeStatusBtn()->isEnabled());
    EXPECT_TRUE(screen->againStatusBtn()->isHidden());
    // The same screen gets a second reply that differs only in hasRcpj, so the button has to
    // change from disabled to "评价" without being built anew.
    screen->reloadQuestionDetailData();
    answerDetail(detailReply("3", "刘洋", "1"));
    EXPECT_TRUE(screen->changeStatusBtn()->isEnabled());
    EXPECT_EQ(screen->changeStatusBtn()->titleForState(ui::ControlState::Normal), "评价");
}

// Follows the whole chain: the close button asks for the evaluations, the sheet gives the level,
// the reasons' reply opens the panel, the panel's answer sends the closing, and the closing's
// reply starts the reward query and the reload. Each step waits for the one before, so the answers
// must be given in this order.
TEST_F(DetailTest, TheRatingClosesTheQuestionAndOffersTheReward) {
    open("6");
    answerDetail(detailReply("6"));
    EXPECT_FALSE(screen->againStatusBtn()->isHidden());
    EXPECT_TRUE(screen->againStatusBtn()->isEnabled());
    tap(screen->changeStatusBtn());
    ASSERT_EQ(chatServer->paramsOf("queryEvaluationInfo").size(), 1u);
    EXPECT_EQ(chatServer->paramsOf("queryEvaluationInfo")[0],
              (Json{{"question_id", "Q1"}, {"evaluationType", "question"}}));
    // rule_score is a number here and a text in the other tests; either way it has to reach the
    // closing as text, "5" in `score`.
    ASSERT_TRUE(chatServer->answer(
        "queryEvaluationInfo",
        {{"status", "0"},
         {"rule_score", 5},
         {"evaluations",
          {{{"ISCANCLICK", 0}, {"ESTIMATE_LEVEL", "1"}, {"EVALUATION_MSG", "很差"}},
           {{"ISCANCLICK", 1}, {"ESTIMATE_LEVEL", "5"}, {"EVALUATION_MSG", "满意"}}}}}));
    ASSERT_NE(screen->tdActionSheet(), nullptr);
    auto sheet = screen->tdActionSheet()->actionSheet();
    EXPECT_EQ(sheet->numberOfButtons(), 2);
    // Button 0 leads to level "5", the second entry of the reply, because the first has ISCANCLICK
    // 0. A button's index is therefore not the index of its evaluation.
    sheet->clickButton(0);
    ui.advance(1);
    // The panel opens although this status is "1" and the list of causes is empty; other tests
    // leave the status out altogether. A question can be rated without any cause to pick from.
    ASSERT_TRUE(chatServer->answer("restartGradeCauseOptions",
                                   {{"status", "1"}, {"cause_option", Json::array()}}));
    settle();
    ASSERT_NE(screen->unSatisfiedView(), nullptr);
    // The arguments are solved, comment and cause. They come back below as solve_type "1" and
    // cause_content "谢谢", joined by the level and score remembered from the earlier steps.
    screen->unSatisfiedView()->handleHiddenViewEvent("1", "谢谢", "");
    EXPECT_EQ(screen->unSatisfiedView(), nullptr);
    auto closes = server->pending("handlequestion");
    ASSERT_EQ(closes.size(), 1u);
    const Json& params = closes[0]->params;
    // Operation "7" closes the question, and reopening uses "8" on the same request. The owner is
    // the reply's create_phone_no, not the user who handles the question.
    EXPECT_EQ(params["question_operation"], "7");
    EXPECT_EQ(params["estimate_level"], "5");
    EXPECT_EQ(params["score"], "5");
    EXPECT_EQ(params["expert"], "13800000004");
    EXPECT_EQ(params["question_owner_id"], "13800000001");
    EXPECT_EQ(params["solve_type"], "1");
    EXPECT_EQ(params["cause_content"], "谢谢");
    // Counted before the answer, so that the check below measures only the reload the closing
    // causes: exactly one more request.
    const auto before = server->pending("qryquestion").size();
    ASSERT_TRUE(server->answer("handlequestion", {{"status", "0"}}));
    settle();
    // Closed after the expert asked for it: the reward prompt, then the reload.
    EXPECT_EQ(chatServer->paramsOf("qryRewardTotal").size(), 1u);
    EXPECT_EQ(server->pending("qryquestion").size(), before + 1);
    ASSERT_TRUE(chatServer->answer("qryRewardTotal",
                                   {{"STATUS", "0"}, {"TOTAL", "20"},
                                    {"REWARD_OPTIONS", {{{"OPTION_VALUE", 5}}}}}));
    EXPECT_EQ(lastAlert(), "您有打赏金额，可打赏专家");
}

// Submitted from the panel itself, which goes with the submission: the
// closing carries the whole comment, long or short.
TEST_F(DetailTest, TheCommentOutlivesThePanelThatTookIt) {
    // The comment is read out of the panel, and the panel is destroyed during the same submission.
    // The screen needs its own copy before it lets the panel go; a reference into the panel would
    // be read after its end. The second text has 6 characters but takes 18 bytes in UTF-8.
    for (const std::string comment : {"abcdefghijklmnopqrst", "等了整整两天"}) {
        SCOPED_TRACE(comment);
        open("1");
        answerDetail(detailReply("1"));
        tap(screen->changeStatusBtn());
        ASSERT_TRUE(chatServer->answer(
            "queryEvaluationInfo",
            {{"status", "0"}, {"rule_score", "5"},
             {"evaluations", {{{"ISCANCLICK", 1}, {"ESTIMATE_LEVEL", "2"}, {"EVALUATION_MSG", "不满意"}}}}}));
        ASSERT_NE(screen->tdActionSheet(), nullptr);
        screen->tdActionSheet()->actionSheet()->clickButton(0);
        ui.advance(1);
        ASSERT_TRUE(chatServer->answer("restartGradeCauseOptions", {{"cause_option", Json::array()}}));
        settle();
        ASSERT_NE(screen->unSatisfiedView(), nullptr);
        // Held weakly so that the test does not keep the panel alive itself; otherwise the expiry
        // check after the submission could never succeed.
        std::weak_ptr<UnSatisfiedView> panel =
            std::static_pointer_cast<UnSatisfiedView>(screen->unSatisfiedView()->sharedView());
        ASSERT_FALSE(panel.expired());
        ui.advance(1);
        panel.lock()->textView()->setText(comment);
        // Pressing the panel's own button puts the panel's code on the call stack while the panel
        // is removed, which a direct call to handleHiddenViewEvent would not do. The raw pointer
        // is invalid once the event has been handled, so it must not be used again.
        auto* judge = panel.lock()->judgeBtn();
        judge->sendActions(ui::ControlEvent::TouchUpInside);
        settle();
        EXPECT_EQ(screen->unSatisfiedView(), nullptr);
        EXPECT_TRUE(panel.expired()) << "the panel is gone once submitted";
        auto closes = server->pending("handlequestion");
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0]->params["cause_content"], comment);
        // The test sets nothing but the text, so "0" is what the panel submits when the question
        // of whether it was solved is left untouched.
        EXPECT_EQ(closes[0]->params["solve_type"], "0");
        // Answered so that the next round again finds exactly one closing pending on the shared
        // server.
        ASSERT_TRUE(server->answer("handlequestion", {{"status", "0"}}));
        settle();
        nav->popViewController(false);
        settle();
        // The pop and this reset let go of the screen before the next round opens another, so the
        // rounds do not share one.
        screen.reset();
    }
}

// A closed question takes the same way through sheet and panel, but its submission goes to the
// chat server as restartGradeCause. The level "3" becomes `point`, and the panel's "慢" and "2"
// become the comment and the cause; the solved answer "0" is not sent.
TEST_F(DetailTest, ARatingAgainGoesToTheSecondRatingWithTheHandlerUnchanged) {
    open("3");
    answerDetail(detailReply("3", "刘洋", "1"));
    tap(screen->changeStatusBtn());
    ASSERT_TRUE(chatServer->answer(
        "queryEvaluationInfo",
        {{"status", "0"}, {"rule_score", "5"},
         {"evaluations", {{{"ISCANCLICK", 1}, {"ESTIMATE_LEVEL", "3"}, {"EVALUATION_MSG", "一般"}}}}}));
    auto sheet = screen->tdActionSheet()->actionSheet();
    sheet->clickButton(0);
    ui.advance(1);
    ASSERT_TRUE(chatServer->answer("restartGradeCauseOptions", {{"cause_option", Json::array()}}));
    settle();
    screen->unSatisfiedView()->handleHiddenViewEvent("0", "慢", "2");
    ASSERT_EQ(chatServer->paramsOf("restartGradeCause").size(), 1u);
    EXPECT_EQ(chatServer->paramsOf("restartGradeCause")[0],
              (Json{{"optype", "1"}, {"qid", "Q1"}, {"point", "3"}, {"expert", "13800000004"},
                    {"cause_content", "慢"}, {"cause_option", "2"}}));
    // The question is closed already, so rating it again must not send a second closing.
    EXPECT_TRUE(server->pending("handlequestion").empty());
}

TEST_F(DetailTest, ReopeningAsksFirstAndSaysSoWhenDone) {
    storeRoomMessage(kRoomOfQ1, "n1", "0", "51", "Q1");
    // Gives the store a state that differs from the expected one: it holds "4" before the
    // reopening, so reading "0" afterwards proves that the reply was written to it.
    store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("4"), kRoomOfQ1);
    open("4");
    answerDetail(detailReply("4"));
    tap(screen->againStatusBtn());
    // Nothing may be sent before the question is confirmed; button 0 is the confirmation.
    auto sheet = screen->tdActionSheet()->actionSheet();
    EXPECT_EQ(sheet->title(), "您确认重开吗？");
    sheet->clickButton(0);
    ui.advance(1);
    auto reopen = server->pending("handlequestion");
    ASSERT_EQ(reopen.size(), 1u);
    EXPECT_EQ(reopen[0]->params,
              (Json{{"question_id", "Q1"}, {"question_operation", "8"}, {"question_owner_id", "13800000001"}}));
    ASSERT_TRUE(server->answer("handlequestion", {{"status", "0"}, {"question_status", "0"}}));
    EXPECT_EQ(prompts().hints().back(), "重开成功");
    // The conversation and the lists see it open again, and so does the screen.
    EXPECT_EQ(store->TDGetQuestionsHandleStatusByJID(kRoomOfQ1, std::string("Q1")), "0");
    // answerDetail() has emptied the list of pending requests, so the one found here is the reload
    // caused by the reopening.
    EXPECT_EQ(server->pending("qryquestion").size(), 1u);
}

// The room's notices can come before the reopen's reply: a late reply does
// not set the stored state back; in the ordinary order the notices follow it.
TEST_F(DetailTest, ALateReopenReplyKeepsTheNoticesState) {
    // The reply says "0" in both rounds and the stored state must end as "1". Reply first: 4, then
    // 0 from the reply, then 0 and 1 from the notices. Notices first: 4, 0, 1, and the reply's 0
    // must not replace the 1.
    for (const bool noticeFirst : {false, true}) {
        SCOPED_TRACE(noticeFirst ? "notice first" : "reply first");
        // The two rounds share one store, so each uses its own message id, and the state is put
        // back to "4" before the screen opens.
        storeRoomMessage(kRoomOfQ1, noticeFirst ? "n1b" : "n1a", "0", "51", "Q1");
        store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string("4"), kRoomOfQ1);
        open("4");
        answerDetail(detailReply("4"));
        tap(screen->againStatusBtn());
        screen->tdActionSheet()->actionSheet()->clickButton(0);
        ui.advance(1);
        // Opened again, then assigned again.
        auto notices = [&] {
            for (const char* state : {"0", "1"})
                store->TDUpdateHandleStatusForQuestions(std::string("Q1"), std::string(state),
                                                        kRoomOfQ1);
        };
        if (noticeFirst)
            notices();
        ASSERT_TRUE(server->answer("handlequestion", {{"status", "0"}, {"question_status", "0"}}));
        if (!noticeFirst)
            notices();
        EXPECT_EQ(prompts().hints().back(), "重开成功");
        EXPECT_EQ(store->TDGetQuestionsHandleStatusByJID(kRoomOfQ1, std::string("Q1")), "1");
    }
}

TEST_F(DetailTest, TheChatButtonOpensTheRoomWithTheChatsStateAndClearsTheBadge) {
    // The third argument is the unread count: the badge below shows "2", and the host is later
    // told to take the same 2 away.
    storeRoomMessage(kRoomOfQ1, "m1", "2");
    open("6");
    answerDetail(detailReply("6"));
    EXPECT_EQ(screen->badgeLabel()->text(), "2");
    EXPECT_FALSE(screen->badgeLabel()->isHidden());
    screen->pushToIMInfoVC();
    settle();
    ASSERT_EQ(host.openings.size(), 1u);
    // The chat has its own state numbers: the question's status "6" is handed over as "2", not as
    // it stands. Passing the status through unchanged would open the room in another state.
    EXPECT_EQ(host.openings[0].queState, "2");
    EXPECT_EQ(host.openings[0].imJID, kRoomOfQ1);
    EXPECT_EQ(host.openings[0].firstExp, "13800000004");
    ASSERT_EQ(host.badgeCalls.size(), 1u);
    EXPECT_EQ(host.badgeCalls[0].num, 2);
}

// Notices arrive at 0 s and 0.5 s with a delay of 1.5 s. At 1.7 s one request is out, so the
// second notice did not restart the wait, which would have run until 2.0 s. At 3.7 s there is
// still one, so the second notice added none of its own.
TEST_F(DetailTest, TwoNoticesInTheRoomReloadOnceAndOtherRoomsNotAtAll) {
    open();
    answerDetail(detailReply("1"));
    // ListNewMessage is told the room but not the message, so the question's notice has to be in
    // the store before it is called.
    storeRoomMessage(kRoomOfQ1, "n1", "1", "51", "Q1");
    screen->ListNewMessage(Json::array({"room", "dorva_1_other"}));
    screen->ListNewMessage(Json::array({"room", kRoomOfQ1}));
    ui.advance(0.5);
    screen->ListNewMessage(Json::array({"room", kRoomOfQ1}));
    ui.advance(1.2);
    EXPECT_EQ(server->pending("qryquestion").size(), 1u);
    ui.advance(2);
    EXPECT_EQ(server->pending("qryquestion").size(), 1u);
    EXPECT_EQ(screen->pendingRoomChanges(), 0u);
}

TEST_F(DetailTest, ALongPressCopiesTheQuestionText) {
    open();
    answerDetail(detailReply("1"));
    // Calls the action directly, without the gesture. The text goes to the general pasteboard,
    // which is shared, so the test compares it right after the copy.
    screen->copyContent();
    EXPECT_EQ(ui::Pasteboard::general().string(), "打印机不能连网");
    EXPECT_EQ(prompts().hints().back(), "问题内容已复制");
}

// The chat's question drop-down over a screen, with the detail's own rows.
class DropDownTest : public DetailTest {
  protected:
    // A question the user already keeps: no request.
    class KeptQuestion : public QuestionDetailSource {
      public:
        // Answers from the kept copy, so the panel fills at once and no reply has to be played. A
        // fetch fails the test and is never answered, and convert passes the question through
        // unchanged.
        explicit KeptQuestion(Json detail) : detail_(std::move(detail)) {}
        std::optional<Json> cached(const std::string&) override { return detail_; }
        void fetch(const std::string&, Reply) override { ADD_FAILURE() << "no request expected"; }
        Json convert(const Json& reply) override { return reply; }
        foundation::Status keep(const std::string&, const Json&) override { return foundation::Status::ok(); }

      private:
        Json detail_;
    };

    void openDropDown(const Json& question) {
        // Must come before the rows are made: both makers capture the fixture and read `cache`
        // only when the panel calls them.
        makeCache();
        chatscreen::QueDetailRowMaker rows;
        rows.attachmentRow = [this] { return std::make_shared<QueDetailCellView2>(kBase, recordFirstFrames()); };
        rows.voiceRow = [this] { return std::make_shared<QueDetailVoiceCellView>(cache, &center); };
        host = std::make_shared<ui::ViewController>();
        host->setTitle("李娜[N-7]");
        host->setExtendsUnderTopBar(false);  // as the chat screen
        showRoot(host);
        panel = std::make_shared<TDShowQueDetailView2>(std::make_shared<KeptQuestion>(question), rows);
        // The host is passed as a plain pointer and the rows open their viewers over it, so it has
        // to outlive the panel.
        panel->initWithQueDetailViewByQueId("Q1", *host->view(), host.get());
        // This call toggles, so on a new panel it shows the question; a second call would hide it.
        panel->showOrHiddenQueDetailView();
        settle();
    }
    // Gives null when the panel holds another kind of row, so tests assert the result before they
    // use it.
    QueDetailCellView2* row() const { return dynamic_cast<QueDetailCellView2*>(panel->detailCellView()); }
    QueDetailVoiceCellView* voices() const {
        return dynamic_cast<QueDetailVoiceCellView*>(panel->detailVoiceCellView());
    }

    // Hides the inherited `host` that records chat openings; in this fixture the name means the
    // controller under the drop-down. It is declared before the panel, so it is destroyed after
    // it.
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<TDShowQueDetailView2> panel;
};

TEST_F(DropDownTest, TheTabsShowTheDetailsRowsWhichOpenTheirViewersOverTheChat) {
    openDropDown(detailReply("1"));
    ASSERT_NE(row(), nullptr);
    ASSERT_NE(voices(), nullptr);
    EXPECT_EQ(panel->currentTab(), TDShowQueDetailView2::Tab::kCamera);
    EXPECT_TRUE(panel->cameraTab()->isSelected());
    EXPECT_FALSE(row()->isHidden());
    EXPECT_EQ(row()->topVC(), host.get());
    EXPECT_EQ(row()->addressAt(0), std::string(kBase) + "p1.jpg");
    EXPECT_FALSE(row()->videoMarkAt(1)->isHidden());
    EXPECT_EQ(row()->addressAt(2), "");  // another host's picture

    tap(panel->voiceTab());
    EXPECT_TRUE(row()->isHidden());
    EXPECT_FALSE(voices()->isHidden());
    EXPECT_TRUE(voices()->isWaitingAt(0));
    tap(panel->scanTab());
    EXPECT_TRUE(voices()->isHidden());
    // Leaving the voice tab ends the waiting display although the clip has not arrived. The
    // download itself goes on, which is why coming back below does not start another.
    EXPECT_FALSE(voices()->isWaitingAt(0));
    EXPECT_EQ(row()->nameLabel()->text(), "扫码");
    EXPECT_EQ(row()->textAt(0)->text(), "SN-4711");
    row()->showContentAction(0);
    ASSERT_NE(row()->resultView(), nullptr);

    panel->showVoiceView();
    EXPECT_EQ(downloads, std::vector<std::string>{std::string(kBase) + "a1.caf"});  // one download
    panel->removeQueDetailView();
    // Removal has to stop the waiting display too, not just detach the view. The test still holds
    // the panel, so its rows can be read after it has left the screen.
    EXPECT_FALSE(voices()->isWaitingAt(0));
    EXPECT_EQ(panel->superview(), nullptr);
}

// The order of preference is pictures, voices, scanned codes, and with nothing at all the picture
// tab. Absent voices are a missing key and the other two are empty lists, so both forms must count
// as having none.
TEST_F(DropDownTest, OpensOnTheFirstTabThatHasAttachments) {
    const struct {
        bool camera, voices, scans;
        TDShowQueDetailView2::Tab tab;
    } cases[] = {
        {true, true, true, TDShowQueDetailView2::Tab::kCamera},
        {false, true, true, TDShowQueDetailView2::Tab::kVoice},
        {false, false, true, TDShowQueDetailView2::Tab::kScan},
        {false, false, false, TDShowQueDetailView2::Tab::kCamera},
    };
    for (const auto& c : cases) {
        Json question = detailReply("1");
        if (!c.camera)
            question["camera"] = Json::array();
        if (!c.voices)
            question.erase("voices");
        if (!c.scans)
            question["scanCodes"] = Json::array();
        openDropDown(question);
        EXPECT_EQ(panel->currentTab(), c.tab) << question.dump();
        EXPECT_EQ(voices()->isHidden(), c.tab != TDShowQueDetailView2::Tab::kVoice);
        // Takes the panel off its host before the next round replaces both.
        panel->removeQueDetailView();
    }
}

// The question overlay, dropped from the question trail's title.
class OverlayTest : public DetailTest {
  protected:
    // Kept copies by user and question, and the requests that went out.
    class Questions : public QuestionDetailSource {
      public:
        // The key is the user and the question, as in "13800000003_Q1", so one user never sees
        // another's copy. The object belongs to the fixture, not to a trail, and so the copies
        // last from one trail to the next.
        std::map<std::string, Json> kept;
        std::string user = "13800000003";
        // Replies wait here until answer() plays them, which lets a test look at the loading state
        // or remove the trail first.
        std::vector<std::pair<std::string, Reply>> asked;
        bool keepFails = false;
        std::optional<Json> cached(const std::string& id) override {
            auto it = kept.find(user + "_" + id);
            return it == kept.end() ? std::nullopt : std::optional<Json>(it->second);
        }
        void fetch(const std::string& id, Reply reply) override {
            asked.emplace_back(id, std::move(reply));
        }
        Json convert(const Json& reply) override { return reply; }
        foundation::Status keep(const std::string& id, const Json& detail) override {
            if (keepFails)
                return foundation::Status::error("disk full");
            kept[user + "_" + id] = detail;
            return foundation::Status::ok();
        }
    };

    void openTrail() {
        makeCache();
        chatscreen::QueDetailRowMaker rows;
        rows.attachmentRow = [this] {
            return std::make_shared<QueDetailCellView2>(kBase, recordFirstFrames());
        };
        rows.voiceRow = [this] { return std::make_shared<QueDetailVoiceCellView>(cache, &center); };
        trail = std::make_shared<TDQuestionFlowViewController>(env.app(), chatServer);
        // The question, its source and the rows are set before the push, so that they are in place
        // when the trail loads its view and the title is tapped.
        trail->questionId = "Q1";
        trail->questionDetails = questions;
        trail->questionRows = rows;
        showRoot(std::make_shared<ui::ViewController>());
        nav->pushViewController(trail, false);
        settle();
    }
    // Looks the overlay up through the trail on each call, so it follows when openTrail() replaces
    // the trail. The pointer belongs to the trail and must not be kept past it.
    TDShowQueDetailView* overlay() const { return trail->queDetailView(); }
    void answer(const Json& reply, const foundation::Status& status = foundation::Status::ok()) {
        // A failed assertion leaves only this helper; the calling test goes on with its next line.
        ASSERT_FALSE(questions->asked.empty());
        // The oldest request is moved out and erased before its callback runs, so a request made
        // inside the callback can be appended without disturbing the one being answered.
        auto call = std::move(questions->asked.front());
        questions->asked.erase(questions->asked.begin());
        call.second(reply, status);
        ui.advance(TDShowQueDetailView::kSlideOutDuration);
        settle();
    }
    // The overlay reads another form than the detail screen: pictures are in "images" with
    // ATTACHMENT_URL, not in "camera" with TYPE and VALUE. The files count from 0, so two pictures
    // are p0.jpg and p1.jpg.
    static Json question(const std::string& text, int pictures, int voices) {
        Json reply = {{"status", "0"},
                      {"question",
                       {{"create_date", "2026-01-05 09:00:00"},
                        {"create_phone_no", "13800000001"},
                        {"creater_dept", "信息中心"},
                        {"question_desc", text}}},
                      {"images", Json::array()},
                      {"voices", Json::array()}};
        for (int i = 0; i < pictures; ++i)
            reply["images"].push_back(
                {{"ATTACHMENT_URL", std::string(kBase) + "p" + std::to_string(i) + ".jpg"}});
        for (int i = 0; i < voices; ++i)
            reply["voices"].push_back(
                {{"ATTACHMENT_URL", std::string(kBase) + "a" + std::to_string(i) + ".caf"}});
        return reply;
    }

    std::shared_ptr<Questions> questions = std::make_shared<Questions>();
    std::shared_ptr<TDQuestionFlowViewController> trail;
};

TEST_F(OverlayTest, TheTrailsTitleDropsTheQuestionWhichIsKeptForTheNextTime) {
    openTrail();
    ASSERT_NE(trail->barTitleView(), nullptr);
    EXPECT_EQ(trail->barTitleView()->titleLabel()->text(), "流程轨迹");
    trail->barbtnAction();
    ASSERT_NE(overlay(), nullptr);
    // The overlay counts as showing only after its slide-in has run, so the clock moves first.
    ui.advance(TDShowQueDetailView::kSlideInDuration);
    EXPECT_TRUE(overlay()->isShowingQueDetail());
    ASSERT_EQ(questions->asked.size(), 1u);
    EXPECT_EQ(questions->asked[0].first, "Q1");
    EXPECT_TRUE(overlay()->activityView()->isAnimating());
    EXPECT_TRUE(overlay()->scrollView()->isHidden());

    // A failure shows the hint; a tap on it asks again.
    answer(nullptr, foundation::Status::error("offline"));
    EXPECT_FALSE(overlay()->loadingViewHintLabel()->isHidden());
    // The tap must send a new request: the failed one has been removed from the list, and answer()
    // fails if none is waiting.
    overlay()->tapLoadingViewAction();
    answer(question("打印机不能连网", 2, 1));
    EXPECT_TRUE(overlay()->loadingView()->isHidden());
    EXPECT_EQ(overlay()->questionContentLabel()->text(), "打印机不能连网");
    EXPECT_EQ(overlay()->deptLabel()->text(), "信息中心");
    EXPECT_EQ(overlay()->timesLabel()->text(), "2026-01-05 09:00:00");
    auto* pictures = dynamic_cast<QueDetailCellView2*>(overlay()->imagesView());
    ASSERT_NE(pictures, nullptr);
    EXPECT_FALSE(pictures->isHidden());
    EXPECT_EQ(pictures->addressAt(1), std::string(kBase) + "p1.jpg");
    EXPECT_EQ(pictures->topVC(), trail.get());
    auto* voices = dynamic_cast<QueDetailVoiceCellView*>(overlay()->voicesView());
    ASSERT_NE(voices, nullptr);
    EXPECT_TRUE(voices->isWaitingAt(0));
    EXPECT_EQ(downloads, std::vector<std::string>{std::string(kBase) + "a0.caf"});
    EXPECT_TRUE(questions->kept.count("13800000003_Q1"));

    // A tap below the content takes it up and turns the title's arrow back.
    const bool turned = trail->barTitleView()->isRotation();
    overlay()->tapGesViewAction();
    ui.advance(TDShowQueDetailView::kSlideOutDuration + 0.5);
    EXPECT_FALSE(overlay()->isShowingQueDetail());
    EXPECT_NE(trail->barTitleView()->isRotation(), turned);

    // The next trail of the same question shows the kept copy without asking;
    // another user asks.
    nav->popViewController(false);
    settle();
    openTrail();
    trail->barbtnAction();
    settle();
    // Earlier requests were erased as they were answered, so an empty list means that the new
    // trail sent none and the text below came from the kept copy.
    EXPECT_TRUE(questions->asked.empty());
    EXPECT_EQ(overlay()->questionContentLabel()->text(), "打印机不能连网");
    nav->popViewController(false);
    settle();
    // The copy is stored under the first user's number, so for this user the lookup of Q1 finds
    // nothing and one request goes out.
    questions->user = "13800000002";
    openTrail();
    trail->barbtnAction();
    settle();
    EXPECT_EQ(questions->asked.size(), 1u);
}

TEST_F(OverlayTest, TheContentIsAsHighAsItNeedsUpToTwoThirds) {
    struct Case {
        const char* name;
        int repeat, pictures, voices;
        bool capped;
    } cases[] = {{"short", 1, 0, 0, false}, {"rows", 1, 1, 1, false}, {"long", 80, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round opens the same question, so without this the second round would show the
        // first round's kept text and send no request.
        questions->kept.clear();
        openTrail();
        std::string text;
        for (int i = 0; i < c.repeat; ++i)
            text += "打印机不能连网，换了网线也不行。";
        trail->barbtnAction();
        answer(question(text, c.pictures, c.voices));
        const double H = overlay()->bounds().height();
        // The label's real height is used because the number of lines depends on the font and
        // width. The sum is the head, 15 above and 15 below the text, and for each row shown
        // another 15 plus its height.
        const double label = overlay()->questionContentLabel()->frame().height();
        double h = TDShowQueDetailView::kHeadHeight + 15 + label + 15;
        if (c.pictures)
            h += 15 + QueDetailCellView2::kHeight;
        if (c.voices)
            h += 15 + QueDetailVoiceCellView::kHeight;
        // The calculated height is the full need, even for the long text. The limit of two thirds
        // is applied only to the scroll view's frame, so the rest of the text can be scrolled to.
        EXPECT_DOUBLE_EQ(overlay()->caclcuelContentViewHeight(), h);
        const double shown = overlay()->scrollView()->frame().height();
        EXPECT_DOUBLE_EQ(shown, c.capped ? H * 2 / 3 : h);
        // The tap area begins where the content ends and fills the remainder: with the long text
        // that is one third of the height.
        EXPECT_DOUBLE_EQ(overlay()->gesView()->frame().origin.y, shown);
        EXPECT_DOUBLE_EQ(overlay()->gesView()->frame().height(), H - shown);
        EXPECT_EQ(overlay()->imagesView()->isHidden(), c.pictures == 0);
        EXPECT_EQ(overlay()->voicesView()->isHidden(), c.voices == 0);
        nav->popViewController(false);
        settle();
    }
}

// A reply that comes after the trail has gone is dropped.
TEST_F(OverlayTest, AReplyAfterTheTrailHasGoneIsDropped) {
    openTrail();
    trail->barbtnAction();
    nav->popViewController(false);
    // The pop alone is not enough, as the fixture's own pointer would keep the trail alive. The
    // waiting reply must not hold it either, or the late answer would still be kept.
    trail.reset();
    settle();
    answer(question("迟到的回答", 0, 0));
    EXPECT_TRUE(questions->kept.empty());
}

TEST(QuestionContentView, EachTypeHasItsTitleAndTheBlockMeasuresItself) {
    struct Case {
        const char* type;
        const char* title;
        bool red;
    } cases[] = {{"1", "处理意见", true},
                 {"2", "撤单原因", false},
                 {"3", "需求内容", false},
                 {"4", "问题内容", false}};
    for (const Case& c : cases) {
        // With a width of 375 and 15 at either side the text gets 375 - 30 = 345. It starts 10
        // below the title and takes the height that was passed in, 40.
        TDQuestionContentView block(375);
        block.initWithType(c.type, "一行", {375, 40});
        EXPECT_EQ(block.typeLabel()->text(), c.title);
        EXPECT_EQ(block.typeLabel()->textColor() == ui::Color::red(), c.red) << c.type;
        EXPECT_EQ(block.contentLabel()->frame(),
                  (ui::Rect{15, block.typeLabel()->frame().maxY() + 10, 345, 40}));
    }
    TDQuestionContentView other(375);
    // An unknown type leaves the title empty but still shows the content, while an empty type
    // below shows neither.
    other.initWithType("9", "一行", {375, 40});
    EXPECT_EQ(other.typeLabel()->text(), "");
    EXPECT_EQ(other.contentLabel()->text(), "一行");
    TDQuestionContentView none(375);
    none.initWithType("", "一行", {375, 40});
    EXPECT_EQ(none.contentLabel()->text(), "");
    // The block's height is the title's height, plus 40, plus the text's measured height at width
    // 345. The text is passed in, so the result does not depend on what the block shows, which is
    // nothing here.
    const double h = none.getHeightByContent("一行");
    EXPECT_DOUBLE_EQ(
        h - none.typeLabel()->frame().height() - 40,
        ui::TextMeasurer::current().size("一行", none.contentLabel()->font(), 345).height);
}

// Pictures of the window, in the app's font.
template <class Screen>
class Snapshots : public Screen {
  protected:
    // The font measurer is installed after the screen fixture is built but before the test body
    // opens anything, so every text in a picture is laid out with it. value() fails here if the
    // measurer could not be created.
    Snapshots() : font_(render::PangoTextMeasurer::create().value()) {}

    ::testing::AssertionResult matches(const std::string& name) {
        // The members are reached through `this` because the base class is a template parameter
        // and its names are not looked up otherwise. Advancing the clock lets running animations
        // finish, so the picture does not depend on the moment it was taken.
        navstyle::setNavigationBGImage(*this->nav->navigationBar());
        this->ui.advance(1);
        return render::testing::snapshotMatches(*this->window, APP_TEST_DATA_DIR, name);
    }

    ui::ScopedTextMeasurer font_;
};
using DetailSnapshots = Snapshots<DetailTest>;
using DropDownSnapshots = Snapshots<DropDownTest>;
using OverlaySnapshots = Snapshots<OverlayTest>;

TEST_F(OverlaySnapshots, LoadingAndShown) {
    openTrail();
    trail->barbtnAction();
    // The request is still unanswered, so the loading state lasts through the second that
    // matches() lets pass.
    EXPECT_TRUE(matches("question_overlay_loading"));
    answer(question("三楼东侧打印机不能连网，换了网线也不行，灯不亮。", 2, 1));
    EXPECT_TRUE(matches("question_overlay_shown"));
}

TEST_F(DropDownSnapshots, EachTab) {
    openDropDown(detailReply("1"));
    EXPECT_TRUE(matches("question_dropdown_pictures"));
    panel->showVoiceView();
    // The clip's download never finishes, so this picture shows the waiting state every time.
    EXPECT_TRUE(matches("question_dropdown_voices"));
    panel->showScanView();
    EXPECT_TRUE(matches("question_dropdown_scan"));
}

TEST_F(DetailSnapshots, StatusesAndTabs) {
    storeRoomMessage(kRoomOfQ1, "m1", "3");
    open("0");
    Json unassigned = detailReply("0", "");
    // Leaves out the handling opinion and the pictures as well, so the first picture shows the
    // detail at its emptiest.
    unassigned["question"].erase("reason");
    unassigned["camera"] = Json::array();
    answerDetail(unassigned);
    EXPECT_TRUE(matches("question_detail_unassigned"));

    // The one screen is reloaded from status to status, so a label or button left over from the
    // previous status would show in the next picture.
    screen->reloadQuestionDetailData();
    answerDetail(detailReply("1"));
    EXPECT_TRUE(matches("question_detail_handling_pictures"));

    screen->reloadQuestionDetailData();
    answerDetail(detailReply("6"));
    // Each detail answer picks the first tab that has attachments again, so the tab is chosen
    // after the answer; chosen before, it would go back to the pictures.
    screen->showVoiceViewAction();
    EXPECT_TRUE(matches("question_detail_awaiting_close_voices"));

    screen->reloadQuestionDetailData();
    answerDetail(detailReply("3", "刘洋", "1"));
    screen->showScanViewAction();
    EXPECT_TRUE(matches("question_detail_closed_rate_again_scan"));
}

// A long handler's name, a description and a reason of 1,000 characters,
// and a long scanned text: the detail still looks finished.
TEST_F(DetailSnapshots, LongTexts) {
    open("1");
    // The row says "1" and the reply "3", and the reply decides what is drawn. hasRcpj keeps its
    // default "0", so the close button is disabled in these pictures.
    Json reply = detailReply("3", controls::testing::longName());
    reply["question"]["question_desc"] = controls::testing::longText();
    reply["question"]["reason"] = controls::testing::longText();
    // Replaces the list with a single long text, which has to fit into one slot of the scan row.
    reply["scanCodes"] = {{{"TYPE", "text"}, {"VALUE", controls::testing::longTitle()}}};
    answerDetail(reply);
    EXPECT_TRUE(matches("question_detail_long"));
    screen->showScanViewAction();
    EXPECT_TRUE(matches("question_detail_long_scan"));
}

}  // namespace
}  // namespace questions
