// The question lists and the expert groups in the whole app on the stack:
// 李娜 (13800000003) asks, opens "我的问题" from the questions tab and sees
// the question on the open page; the handler's steps (played by the stack's
// step route with 王芳 as the expert) reach the phone as question notices in
// the room, and one second later the pages go back to the server: the
// assigned handler shows, a closed question moves to the closed page and a
// reopened one back. An expert room saved as the find-expert screen saves it
// shows on the open expert-group page. A question asked with a picture, a
// voice clip and a scanned code opens its detail from its row: the tabs show
// them, the clip downloads once, and a rating closes the question.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/TDShowQueDetailView2.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "questions/chat/UnSatisfiedView.h"
#include "questions/detail/QueDetailCellView2.h"
#include "questions/detail/QueDetailVoiceCellView.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "questions/lists/TDExpertListViewController.h"
#include "tests/integration/media/FileProxyUpload.h"
#include "ui/controls/KRAlbumActionSheet.h"
#include "questions/lists/TDQuestionListViewController.h"
#include "questions/lists/TDQuestionViewController.h"
#include "shell/AppDelegate.h"
#include "net/JsonRpcMethods.h"
#include "shell/VeskoMain.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/Waits.h"
#include "tests/integration/questions/QuestionSteps.h"

namespace integration {
namespace {

using foundation::Json;

using questionsteps::Asked;
using questionsteps::ask;
using questionsteps::kAsker;
using questionsteps::kExpert;
using questionsteps::step;

const Json* rowOf(const questions::TDQueAndShortContentView& page, const std::string& key,
                  const std::string& value) {
    for (const Json& row : page.dataList())
        if (foundation::jsonMemberTextOr(row, key) == value)
            return &row;
    return nullptr;
}

class QuestionListsOnStack : public ::testing::Test {
  protected:
    // The app signed in as the asker; it quits when the test ends.
    bool launch() {
        delegate = launchSignedIn(root.path(), kAsker);
        return delegate != nullptr;
    }
    void TearDown() override {
        if (delegate)
            shell::quitApp(*delegate, MySingleton::instance());
    }

    // The questions tab's root, on screen.
    questions::TDQuestionViewController* questionsTab(AppDelegate& app) {
        app.setSelectedBar(2);
        foundation::RunLoop::main().runUntilIdle();
        auto* nav = dynamic_cast<ui::NavigationController*>(app.getTabbarViewControllers().at(2).get());
        return nav ? dynamic_cast<questions::TDQuestionViewController*>(nav->viewControllers().front().get())
                   : nullptr;
    }

    foundation::testing::TemporaryDirectory root;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(QuestionListsOnStack, AQuestionMovesBetweenThePagesAsItsHandlerActs) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    if (!step("no-such-question", "assign").is_object())
        GTEST_SKIP() << "the stack has no question step route";
    ASSERT_TRUE(launch());

    const Asked q = ask("打印机卡纸了，换了纸盒也不行");
    ASSERT_FALSE(q.id.empty());
    auto engine = messaging::XMPPDelegate::instance();
    dynamic_cast<messaging::AppEngineExtensions&>(engine->extensions()).roomOperations().joinRoom(q.room);
    // The handler's notices in the room reach the app only once it is in.
    ASSERT_TRUE(waitUntilInRoom(q.room, kAsker));

    auto* tab = questionsTab(*delegate);
    ASSERT_NE(tab, nullptr);
    tab->showQuestionList();
    auto* list = waitForTop<questions::TDQuestionListViewController>(*tab->navigationController());
    ASSERT_NE(list, nullptr);
    auto& open = list->contentUnCloseView();
    auto& closed = list->contentCloseView();
    ASSERT_TRUE(waitUntil([&] { return rowOf(open, "question_id", q.id) != nullptr; }));
    EXPECT_EQ(foundation::jsonMemberTextOr(*rowOf(open, "question_id", q.id), "question_status"), "0");

    // Assigned: the notice in the room refreshes the open page a second later.
    ASSERT_EQ(step(q.id, "assign").value("question_status", ""), "1");
    ASSERT_TRUE(waitUntil([&] {
        const Json* row = rowOf(open, "question_id", q.id);
        return row && foundation::jsonMemberTextOr(*row, "handler_phone") == kExpert;
    }));

    // Closed by the handler: the question moves to the closed page.
    ASSERT_EQ(step(q.id, "close").value("question_status", ""), "3");
    ASSERT_TRUE(waitUntil([&] {
        return !rowOf(open, "question_id", q.id) && rowOf(closed, "question_id", q.id);
    }));

    // Reopened by the asker: back on the open page.
    bool reopened = false;
    JsonRpcMethods::instance().TDJsonQuestionsBusiness(
        {{"question_id", q.id}, {"question_operation", "8"}, {"question_owner_id", kAsker}},
        [&](const Json& reply, const foundation::Status&) {
            reopened = foundation::jsonMemberTextOr(reply, "status") == "0";
        });
    ASSERT_TRUE(waitUntil([&] { return reopened; }));
    ASSERT_TRUE(waitUntil([&] {
        return rowOf(open, "question_id", q.id) && !rowOf(closed, "question_id", q.id);
    }));
}

TEST_F(QuestionListsOnStack, TheDetailShowsTheAttachmentsAndARatingClosesTheQuestion) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    if (!step("no-such-question", "assign").is_object())
        GTEST_SKIP() << "the stack has no question step route";
    ASSERT_TRUE(launch());

    const std::string clip = uploadToFileProxy(stack().httpBase, std::string(4000, 'v'), "clip.caf");
    const std::string picture = uploadToFileProxy(stack().httpBase, std::string(100, 'p'), "p.jpg");
    ASSERT_FALSE(clip.empty());
    Asked q;
    bool asked = false;
    JsonRpcMethods::instance().TDJsonAskQuestion(
        {{"question_content", "投影仪没有信号"},
         {"question_image", {{{"type", "image"}, {"value", picture}}}},
         {"question_voice", {{{"attachmentUrl", clip}, {"voice_index", "0"}}}},
         {"scan_code", {{{"type", "text"}, {"value", "SN-4711"}}}},
         {"is_urgent", "N"}},
        [&](const Json& reply, const foundation::Status&) {
            q.id = foundation::jsonMemberTextOr(reply, "question_id");
            q.room = foundation::jsonMemberTextOr(reply, "td_groupid");
            asked = true;
        });
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    ASSERT_FALSE(q.id.empty());
    ASSERT_EQ(step(q.id, "assign").value("question_status", ""), "1");

    auto* tab = questionsTab(*delegate);
    ASSERT_NE(tab, nullptr);
    tab->showQuestionList();
    auto* nav = tab->navigationController();
    auto* list = waitForTop<questions::TDQuestionListViewController>(*nav);
    ASSERT_NE(list, nullptr);
    auto& open = list->contentUnCloseView();
    ASSERT_TRUE(waitUntil([&] { return rowOf(open, "question_id", q.id) != nullptr; }));
    int index = 0;
    while (foundation::jsonMemberTextOr(open.dataList()[std::size_t(index)], "question_id") != q.id)
        ++index;
    open.didSelectRow(*open.tableView(), {0, index});
    auto* detail = waitForTop<questions::TDQuestionDetailViewController>(*nav);
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitUntil([&] { return detail->questionLabel()->text() == "投影仪没有信号"; }));
    // The first appearance loads the detail twice, and every answer starts on
    // the first attachment tab: the user looks once both have come.
    ASSERT_TRUE(waitUntil([&] { return detail->detailRequestsInFlight() == 0; }));
    EXPECT_EQ(detail->statusNameLabel()->text().rfind("办理人：", 0), 0u);
    EXPECT_EQ(detail->currentTab(), questions::TDQuestionDetailViewController::Tab::kCamera);
    EXPECT_EQ(detail->detailCellView()->addressAt(0), picture);

    detail->showScanViewAction();
    EXPECT_EQ(detail->detailCellView()->textAt(0)->text(), "SN-4711");

    // The clip comes from the file server once; showing the tab again finds it.
    detail->showVoiceViewAction();
    ASSERT_TRUE(waitUntil([&] { return detail->detailVoiceCellView()->clipAt(0) != nullptr; }));
    detail->showCameraViewAction();
    detail->showVoiceViewAction();
    EXPECT_NE(detail->detailVoiceCellView()->clipAt(0), nullptr);
    EXPECT_FALSE(detail->detailVoiceCellView()->isWaitingAt(0));

    // The chat's question drop-down shows the same attachments in the
    // detail's rows, the clip already here.
    detail->pushToIMInfoVC();
    auto* chat = waitForTop<IMInfoViewController>(*nav);
    ASSERT_NE(chat, nullptr);
    chat->showQueDetailAction();
    auto* dropDown = chat->queDetailView();
    ASSERT_TRUE(waitUntil([&] { return !dropDown->textView()->isHidden(); }));
    EXPECT_EQ(dropDown->textView()->text(), "投影仪没有信号");
    auto* pictures = dynamic_cast<questions::QueDetailCellView2*>(dropDown->detailCellView());
    auto* voices = dynamic_cast<questions::QueDetailVoiceCellView*>(dropDown->detailVoiceCellView());
    ASSERT_NE(pictures, nullptr);
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(dropDown->currentTab(), TDShowQueDetailView2::Tab::kCamera);
    EXPECT_EQ(pictures->addressAt(0), picture);
    dropDown->showVoiceView();
    EXPECT_NE(voices->clipAt(0), nullptr);
    dropDown->showScanView();
    EXPECT_EQ(pictures->textAt(0)->text(), "SN-4711");
    nav->popViewController(false);
    ASSERT_EQ(waitForTop<questions::TDQuestionDetailViewController>(*nav), detail);

    // Closing with a rating: the levels, the causes, the panel, the closing.
    detail->changeStatusBtnAction();
    ASSERT_TRUE(waitUntil([&] { return detail->tdActionSheet() != nullptr; }));
    auto sheet = detail->tdActionSheet()->actionSheet();
    ASSERT_GT(sheet->numberOfButtons(), 1);
    sheet->clickButton(0);
    ASSERT_TRUE(waitUntil([&] { return detail->unSatisfiedView() != nullptr; }));
    detail->unSatisfiedView()->handleHiddenViewEvent("1", "已解决", "");
    ASSERT_TRUE(waitUntil([&] {
        return foundation::jsonMemberTextOr(detail->queStatusInfo(), "question_status") == "3";
    }));

    nav->popViewController(false);
    ASSERT_TRUE(waitUntil([&] {
        return !rowOf(open, "question_id", q.id) && rowOf(list->contentCloseView(), "question_id", q.id);
    }));
}

// The server took the question but its answer never reached the phone (the
// app was ended while the server held it): opening "我的问题" sets the room
// up as the submit would have, so the question has its conversation in the
// questions tab and the handler's notices come in without anyone speaking.
TEST_F(QuestionListsOnStack, AQuestionWhoseSubmitAnswerWasLostGetsItsConversationFromTheList) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    if (!step("no-such-question", "assign").is_object())
        GTEST_SKIP() << "the stack has no question step route";
    ASSERT_TRUE(launch());
    // Asked past the app's submitter: the server's answer reaches nobody.
    const Asked q = ask("会议室的投影仪没有信号");
    ASSERT_FALSE(q.id.empty());
    auto store = IMDBAction::instance();
    ASSERT_NE(store, nullptr);
    const auto conversation = [&] { return store->GetOneQueListInfoByJID(q.room); };
    EXPECT_EQ(conversation().mStyle.value_or("0"), "0");

    auto* tab = questionsTab(*delegate);
    ASSERT_NE(tab, nullptr);
    tab->showQuestionList();
    auto* list = waitForTop<questions::TDQuestionListViewController>(*tab->navigationController());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(list->contentUnCloseView(), "question_id", q.id) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return conversation().mStyle.value_or("0") != "0"; }));
    EXPECT_TRUE(waitUntil([&] { return store->isHaveJIDInTable4(q.room); }));
    ASSERT_TRUE(waitUntilInRoom(q.room, kAsker));

    // The handler's step comes in as the room's newest message.
    const std::string before = conversation().mMessage.value_or("");
    ASSERT_EQ(step(q.id, "assign").value("question_status", ""), "1");
    EXPECT_TRUE(waitUntil([&] { return conversation().mMessage.value_or("") != before; }));
}

TEST_F(QuestionListsOnStack, AnExpertRoomShowsOnTheOpenExpertGroupPage) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    ASSERT_TRUE(launch());

    // As the find-expert screen saves the room it made.
    const std::string room = "dv_2_" + kAsker + "_" + std::to_string(::getpid());
    bool saved = false;
    JsonRpcMethods::instance().TDJsonSaveExpertRoomId(
        room, kAsker,
        {{"title", "打印机讨论"}, {"chief", kExpert}, {"mlist", "李娜:" + kAsker + ",王芳:" + kExpert},
         {"create_time", "2026-12-13 10:00:00"}},
        [&](const Json& reply, const foundation::Status&) {
            saved = foundation::jsonMemberTextOr(reply, "status") == "0";
        });
    ASSERT_TRUE(waitUntil([&] { return saved; }));

    auto* tab = questionsTab(*delegate);
    ASSERT_NE(tab, nullptr);
    tab->showExpertGroups();
    auto* groups = waitForTop<questions::TDExpertListViewController>(*tab->navigationController());
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(groups->contentUnCloseView(), "GROUP_ID", room) != nullptr; }));
    EXPECT_EQ(foundation::jsonMemberTextOr(*rowOf(groups->contentUnCloseView(), "GROUP_ID", room), "TITLE"),
              "打印机讨论");
    EXPECT_FALSE(rowOf(groups->contentCloseView(), "GROUP_ID", room));
}

}  // namespace
}  // namespace integration
