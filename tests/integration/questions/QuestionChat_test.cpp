// A question settled in its chat, in the whole app on the stack: 李娜
// (13800000003) asks through the question service and opens the question's
// chat as the question detail does; the stack's step route plays the
// handler's side with 王芳 (13800000002) as the expert, whose own engine
// (with the app's extensions) is signed in. Assign, the expert's reply,
// urge, the trail, apply-close, reopen, apply-close again, the closing with
// a rating and a cause, the reward once (the expert's engine keeps the red
// packet notice), and a second question cancelled. A question asked on the
// ask screen is withdrawn from the chat that opens after it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "home/FirstViewController.h"
#include "home/TDAnimationView.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/XMPPDelegate.h"
#include "messaging/system/testing/FakeSystemServices.h"
#include "messaging/testing/EngineRig.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "questions/chat/QuestionChatActions.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/TDAwardViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "questions/chat/UnSatisfiedView.h"
#include "questions/detail/TDShowQueDetailView.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/Waits.h"
#include "tests/integration/questions/QuestionSteps.h"

namespace integration {
namespace {

using foundation::Json;

using questionsteps::Asked;
using questionsteps::ask;
using questionsteps::kAsker;
using questionsteps::kExpert;
using questionsteps::settleFor;
using questionsteps::step;

// The expert's phone: an engine with the app's extensions.
struct ExpertPhone {
    std::shared_ptr<messaging::system::testing::FakeSystemServices> services =
        std::make_shared<messaging::system::testing::FakeSystemServices>();
    std::shared_ptr<messaging::AppEngineExtensions> extensions =
        std::make_shared<messaging::AppEngineExtensions>(dependencies(services));
    messaging::testing::EngineRig rig{kExpert, extensions};

    ExpertPhone() {
        // The messaging account of the seed's expert (it may be there already).
        (void)AdminApi(stack()).createUser(kExpert, passwordOf(kExpert));
        signInOnStack(rig.services(), kExpert);
    }
    bool signIn() {
        rig.engine().xmppInit();
        return waitUntil([&] { return rig.engine().isXmppStatus() == 3; });
    }
    int redPackets() { return rig.store().get900ChatTotalLookValues(std::string(), std::string("1")); }

    static messaging::AppEngineExtensions::Dependencies dependencies(
        const std::shared_ptr<messaging::system::testing::FakeSystemServices>& s) {
        messaging::AppEngineExtensions::Dependencies deps;
        deps.rooms = s;
        deps.system = s;
        return deps;
    }
};

// The asker's phone takes part in the question's room, as it does once the
// submission gave the room its local state.
void joinOnThePhone(const std::string& room) {
    auto engine = messaging::XMPPDelegate::instance();
    auto& extensions = dynamic_cast<messaging::AppEngineExtensions&>(engine->extensions());
    extensions.roomOperations().joinRoom(room);
    EXPECT_TRUE(waitUntilInRoom(room, kAsker));
}

class QuestionChatOnStack : public ::testing::Test {
  protected:
    // The chat of a question, pushed on the message tab as the detail pushes it.
    std::shared_ptr<IMInfoViewController> openChat(AppDelegate& app, const Asked& q) {
        // The message tab is on screen, so the chat's view loads when pushed.
        app.setSelectedBar(1);
        foundation::RunLoop::main().runUntilIdle();
        auto* nav = dynamic_cast<ui::NavigationController*>(app.getTabbarViewControllers().at(1).get());
        EXPECT_NE(nav, nullptr);
        auto chat = std::make_shared<IMInfoViewController>();
        IMChatOpening opening;
        opening.imMode = "room";
        opening.imJID = q.room;
        opening.otherName = "李娜[问题]";
        opening.queId = q.id;
        opening.queState = "0";
        opening.isShowQuestionMsg = true;
        opening.imViewType = IMChatOpening::kQuestionDetail;
        opening.listQueInfo = {{"asker", "李娜"}, {"serial_no", q.id}};
        chat->applyOpening(opening);
        nav->pushViewController(chat, false);
        EXPECT_EQ(waitForTop<IMInfoViewController>(*nav), chat.get());
        return chat;
    }
    bool shows(IMInfoViewController& chat, const std::string& text) {
        for (const auto& row : chat.core().rows().rows())
            if (row.mMessage.value_or("").find(text) != std::string::npos)
                return true;
        return false;
    }
    bool hinted(const std::string& text) {
        for (const auto& hint : prompts->hints())
            if (hint == text)
                return true;
        return false;
    }
    std::string rowState(const Asked& q) {
        return IMDBAction::instance()->TDGetQuestionsHandleStatusByJID(q.room, q.id).value_or("");
    }

    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
};

TEST_F(QuestionChatOnStack, AQuestionIsSettledInItsChat) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    if (!step("no-such-question", "assign").is_object())
        GTEST_SKIP() << "the stack has no question step route";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kAsker);
    ASSERT_TRUE(delegate);
    struct Quit {
        AppDelegate& app;
        ~Quit() { shell::quitApp(app, MySingleton::instance()); }
    } quit{*delegate};
    // What the app shows the user is recorded here.
    MySingleton::instance().setUserPrompts(prompts);
    auto actions = questions::installQuestionChatActions({&MySingleton::instance(), nullptr, nullptr});
    ExpertPhone expert;
    ASSERT_TRUE(expert.signIn());

    const Asked q = ask("三楼会议室的投影仪连不上笔记本电脑");
    ASSERT_FALSE(q.id.empty());
    ASSERT_EQ(q.room.rfind("dorva_1_" + kAsker + "_0_", 0), 0u) << q.room;
    joinOnThePhone(q.room);
    auto chat = openChat(*delegate, q);

    // Assign: the notice moves the chat to "handled" with the expert.
    ASSERT_EQ(step(q.id, "assign").value("question_status", ""), "1");
    ASSERT_TRUE(waitUntil([&] { return chat->queState == "1" && chat->firstExp == kExpert; }))
        << chat->queState << " " << chat->firstExp << " row "
        << IMDBAction::instance()->TDGetQuestionDicInfoByJID(q.room, q.id).dump() << " shown "
        << chat->core().rows().size() << " members " << IMDBAction::instance()->getRoomMember(q.room).size();
    ASSERT_EQ(step(q.id, "reply", "请问是哪个型号的投影仪？").value("status", ""), "0");
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, "请问是哪个型号的投影仪？"); }));

    // Urge.
    chat->chatPanelItemSelected("Fun_Urge");
    ASSERT_TRUE(waitUntil([&] { return hinted("催单成功"); })) << (prompts->alerts().empty() ? "" : prompts->alerts().back().message);

    // The trail shows the steps so far.
    chat->gotoFlow();
    auto* nav = chat->navigationController();
    questions::TDQuestionFlowViewController* flow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        flow = dynamic_cast<questions::TDQuestionFlowViewController*>(nav->topViewController());
        return flow && !flow->flowList().empty();
    }));
    // Its title drops the question itself, as the server gives it.
    flow->barbtnAction();
    ASSERT_TRUE(waitUntil([&] {
        auto* overlay = flow->queDetailView();
        return overlay &&
               overlay->questionContentLabel()->text() == "三楼会议室的投影仪连不上笔记本电脑";
    }));
    EXPECT_TRUE(flow->queDetailView()->loadingView()->isHidden());
    flow->backAction();
    ASSERT_EQ(waitForTop<IMInfoViewController>(*nav), chat.get());

    // The expert applies for closing; the asker reopens.
    ASSERT_EQ(step(q.id, "apply_close").value("question_status", ""), "6");
    ASSERT_TRUE(waitUntil([&] { return chat->queState == "2"; })) << chat->queState;
    chat->onClickFlashPic();
    auto sheet = chat->confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->clickButton(sheet->firstOtherButtonIndex());
    // Both the room's notice and the reply move the state on, the notice
    // often first: the next step waits for the reply as well, which would
    // otherwise land after the next notice and set the older state again.
    ASSERT_TRUE(waitUntil([&] {
        const bool replied = JsonRpcMethods::instance().sharedQueue().transferCount() == 0;
        foundation::RunLoop::main().runUntilIdle();
        return replied && chat->queState != "2";
    }));
    EXPECT_EQ(rowState(q), chat->queState);
    EXPECT_FALSE(chat->core().inputOff());

    // Applied again: closed with a rating and a cause.
    ASSERT_EQ(step(q.id, "apply_close").value("question_status", ""), "6");
    ASSERT_TRUE(waitUntil([&] { return chat->queState == "2"; }));
    chat->chatPanelItemSelected("Fun_Close");
    ASSERT_TRUE(waitUntil([&] { return actions->currentSheet() != nullptr; }));
    actions->currentSheet()->clickButton(0);
    std::shared_ptr<questions::UnSatisfiedView> panel;
    ASSERT_TRUE(waitUntil([&] {
        panel = std::dynamic_pointer_cast<questions::UnSatisfiedView>(chat->workItemPanel());
        return panel != nullptr;
    }));
    if (!panel->causeButtons().empty())
        panel->causeButtons()[0]->sendActions(ui::ControlEvent::TouchUpInside);
    panel->judgeBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return hinted("结案成功"); }));
    EXPECT_TRUE(chat->core().inputOff());
    EXPECT_EQ(rowState(q), chat->queState);

    // The reward, once.
    std::string balance;
    actions->server().queryRewardTotal([&](const Json& reply, const foundation::Status& error) {
        balance = error.isOk() ? reply.dump() : "error " + error.message();
    });
    ASSERT_TRUE(waitUntil([&] { return !balance.empty(); }));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& a : prompts->alerts())
            if (a.message == "您有打赏金额，可打赏专家")
                return true;
        return false;
    })) << balance << " " << chat->workItem().listQueInfo.dump() << " " << chat->firstExp;
    prompts->tap(1);
    questions::TDAwardViewController* award = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        award = dynamic_cast<questions::TDAwardViewController*>(nav->topViewController());
        return award != nullptr;
    }));
    ASSERT_EQ(waitForTop<questions::TDAwardViewController>(*nav), award);
    auto* view = award->awardView();
    ASSERT_FALSE(view->amountLabels().empty());
    view->tapEvent(*view->amountLabels()[0]);
    view->awqrdBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return hinted("打赏成功"); }));
    ASSERT_TRUE(waitUntil([&] { return expert.redPackets() == 1; })) << expert.redPackets();
    // Tried again: nothing more is paid.
    auto again = std::make_shared<questions::TDAwardViewController>(MySingleton::instance(),
                                                                    questions::makeAppQuestionChatServer());
    again->awardQuestionId = q.id;
    again->receiverPhone = kExpert;
    again->haveMoney = award->haveMoney;
    again->chooseMoneyArray = award->chooseMoneyArray;
    again->awardExpertWithMoney(again->chooseMoneyArray.front());
    // Nothing answers a second reward: give it the time it would take to pay.
    settleFor(2);
    EXPECT_EQ(expert.redPackets(), 1);

    // A second question, cancelled from its chat.
    nav->popToRootViewController(false);
    const Asked second = ask("打印机卡纸");
    ASSERT_FALSE(second.id.empty());
    joinOnThePhone(second.room);
    auto chat2 = openChat(*delegate, second);
    chat2->onClickInterPhone();
    auto cancel = chat2->confirmationSheet();
    ASSERT_NE(cancel, nullptr);
    cancel->clickButton(cancel->firstOtherButtonIndex());
    ASSERT_TRUE(waitUntil([&] { return hinted("撤单成功"); }));
    EXPECT_EQ(chat2->queState, "5");
    // The phone made no local row for this question: the cancel notice makes it.
    EXPECT_TRUE(waitUntil([&] { return rowState(second) == "5"; })) << rowState(second);
    EXPECT_TRUE(chat2->core().inputOff());
}

// Asked on the ask screen: the chat that opens right away offers 撤单 and
// 结案 while nobody has the question (the server's own first notice, state
// "0", is never stored), and 撤单 withdraws it there.
TEST_F(QuestionChatOnStack, AQuestionJustAskedIsWithdrawnFromTheChatThatOpens) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kAsker);
    ASSERT_TRUE(delegate);
    struct Quit {
        AppDelegate& app;
        ~Quit() { shell::quitApp(app, MySingleton::instance()); }
    } quit{*delegate};
    MySingleton::instance().setUserPrompts(prompts);
    auto actions =
        questions::installQuestionChatActions({&MySingleton::instance(), nullptr, nullptr});

    // "提问题" on the home tab's launcher, the question typed, "确定".
    auto* home =
        dynamic_cast<ui::NavigationController*>(delegate->getTabbarViewControllers().at(0).get());
    ASSERT_NE(home, nullptr);
    auto* first = dynamic_cast<home::FirstViewController*>(home->viewControllers().at(0).get());
    ASSERT_NE(first, nullptr);
    first->animationView()->handleTapAskQueEvent();
    auto presentedAsk = [&]() -> questions::TDAskQuestionViewController* {
        auto* nav = dynamic_cast<ui::NavigationController*>(
            delegate->MainTabBarController()->presentedViewController());
        return nav ? dynamic_cast<questions::TDAskQuestionViewController*>(nav->topViewController())
                   : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() != nullptr; }));
    questions::TDAskQuestionViewController* form = presentedAsk();
    ASSERT_TRUE(waitUntil([&] { return form->urgentView()->tapUrgentBtn()->isEnabled(); }));
    form->textView()->setText("二楼的饮水机漏水");
    form->publishQuestion();

    auto openChat = [&]() -> IMInfoViewController* {
        auto* nav = dynamic_cast<ui::NavigationController*>(
            delegate->getTabbarViewControllers().at(2).get());
        return nav ? dynamic_cast<IMInfoViewController*>(nav->topViewController()) : nullptr;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return delegate->MainTabBarController()->presentedViewController() == nullptr &&
                   openChat();
        },
        std::chrono::seconds(120)))
        << "no chat for the new question";
    IMInfoViewController* chat = openChat();
    const Asked q{chat->queId, chat->imJID};
    ASSERT_FALSE(q.id.empty());
    auto offers = [&](const char* key) {
        for (const auto& item : chat->core().panelItems())
            if (item.key == key)
                return true;
        return false;
    };
    EXPECT_EQ(chat->queState, "0");
    EXPECT_TRUE(offers("Fun_Cancel"));
    EXPECT_TRUE(offers("Fun_Close"));
    // The first notice is the app's own; what the server says then in the
    // room (its notice in state "0") changes nothing.
    EXPECT_TRUE(waitUntil([&] { return shows(*chat, "您的问题已提交成功，等待分派处理人"); }));
    settleFor(1);
    EXPECT_TRUE(offers("Fun_Cancel"));

    chat->chatPanelItemSelected("Fun_Cancel");
    auto sheet = chat->confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->clickButton(sheet->firstOtherButtonIndex());
    ASSERT_TRUE(waitUntil([&] { return hinted("撤单成功"); }))
        << (prompts->alerts().empty() ? "" : prompts->alerts().back().message);
    EXPECT_EQ(chat->queState, "5");
    EXPECT_TRUE(waitUntil([&] { return rowState(q) == "5"; })) << rowState(q);
    EXPECT_TRUE(chat->core().inputOff());
}

}  // namespace
}  // namespace integration
