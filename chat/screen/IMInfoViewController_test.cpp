// The chat screen over a real store: opening, the active key, paging,
// sending, live rows, status redraws, the menu, mentions and the keyboard.

#include "chat/screen/IMInfoViewController.h"

#include <gtest/gtest.h>

#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/cells/IMFallbackCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/core/ChatRowStatus.h"
#include "chat/screen/core/IMMentionView.h"
#include "chat/screen/core/TDMentionPersonViewController.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace chatscreen {
namespace {

using chatcore::LayoutStatus;

class IMInfo : public testing::IMInfoTest {};

constexpr const char* kPeer = "13800000002";
constexpr const char* kRoom = "room-1";

TEST_F(IMInfo, OpensOnTheNewestPageWithTheKeyActive) {
    for (int i = 1; i <= 30; ++i)
        storeMessage("chat", kPeer, "m" + std::to_string(i), "hello " + std::to_string(i), "2", i);
    open("chat", kPeer);
    ASSERT_EQ(chat->core().rows().size(), 13);
    EXPECT_EQ(shownIds().front(), "m18");
    EXPECT_EQ(shownIds().back(), "m30");
    EXPECT_NE(chat->core().tableView()->tableHeaderView(), nullptr);
    EXPECT_TRUE(engine_->isActiveJIDByKey(kPeer));
}

// The key goes whenever the screen leaves the stack, not only by its back button.
TEST_F(IMInfo, ActiveKeyLeavesWithTheScreenWhicheverWay) {
    open("chat", kPeer);
    ASSERT_TRUE(engine_->isActiveJIDByKey(kPeer));
    nav->popToRootViewController(false);
    settle();
    EXPECT_FALSE(engine_->isActiveJIDByKey(kPeer));
}

// The back button is a picture only: without it the button is there but unseen.
TEST_F(IMInfo, TheBackButtonShowsItsPicture) {
    open("chat", kPeer);
    auto item = chat->navigationItem().leftBarButtonItem();
    ASSERT_NE(item, nullptr);
    auto* back = dynamic_cast<ui::Button*>(item->customView().get());
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->imageForState(ui::ControlState::Normal).isNull());
    EXPECT_FALSE(back->imageForState(ui::ControlState::Highlighted).isNull());
}

TEST_F(IMInfo, QuestionChatKeyCarriesTheQuestion) {
    open("room", kRoom, "专家[1]", "q7", true);
    EXPECT_TRUE(engine_->isActiveJIDByKey(std::string(kRoom) + "q7"));
}

TEST_F(IMInfo, PagingToTheTopNeitherSkipsNorRepeats) {
    for (int i = 1; i <= 40; ++i)
        storeMessage("chat", kPeer, "m" + std::to_string(i), "t", "2", i);
    open("chat", kPeer);
    while (chat->core().rows().hasOlder())
        chat->core().loadOlderPage();
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i)
        expected.push_back("m" + std::to_string(i));
    EXPECT_EQ(shownIds(), expected);
    EXPECT_EQ(chat->core().tableView()->tableHeaderView(), nullptr);
}

TEST_F(IMInfo, SendStoresFirstThenSendsAndWaits) {
    open("chat", kPeer);
    chat->core().textView()->setText("你好");
    chat->core().sendDraft();
    ASSERT_EQ(engine_->sent.size(), 1u);
    const auto& sent = engine_->sent[0];
    EXPECT_TRUE(sent.storedFirst);
    EXPECT_EQ(sent.body, "你好");
    EXPECT_EQ(sent.to, kPeer);
    EXPECT_EQ(engine_->waits[sent.messageId], 15);
    const auto stored = store->GetOneMessageInfoByID(sent.messageId);
    EXPECT_EQ(stored.mMessageStatus, "0");
    EXPECT_EQ(stored.mStyle, "1");
    ASSERT_EQ(shownIds(), std::vector<std::string>{sent.messageId});
    EXPECT_EQ(chat->core().textView()->text(), "");
    // The row shows the spinner until the server has the message.
    auto cell = chat->core().rows().cellAt(0);
    auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(cell->viewWithTag(chatcore::kSendingIndicatorTag));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    center.post("IMchangeMessageStatus", foundation::Json::array({sent.messageId, 1}));
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(chat->core().rows().row(0).mMessageStatus, "1");  // the record follows
}

TEST_F(IMInfo, FailedStatusShowsTheResendMark) {
    open("chat", kPeer);
    chat->core().textView()->setText("hello");
    chat->core().sendDraft();
    const std::string id = engine_->sent.at(0).messageId;
    auto cell = chat->core().rows().cellAt(0);
    center.post("IMchangeMessageStatus", foundation::Json::array({id, 4}));
    auto* resend = cell->viewWithTag(chatcore::kResendButtonTag);
    ASSERT_NE(resend, nullptr);
    EXPECT_FALSE(resend->isHidden());
}

// A row the store refused is not sent: the user is told instead.
TEST_F(IMInfo, AFailedStoreWriteSendsNothing) {
    open("chat", kPeer);
    exec("create trigger refuse before insert on Message_Info_Table begin select raise(abort, 'full'); end;");
    chat->core().textView()->setText("hello");
    chat->core().sendDraft();
    EXPECT_TRUE(engine_->sent.empty());
    EXPECT_TRUE(engine_->waiting.empty());
    EXPECT_EQ(chat->core().rows().size(), 0);
    EXPECT_EQ(chat->core().textView()->text(), "hello");  // nothing lost
}

TEST_F(IMInfo, BlankAndEmojiTextsAreRefused) {
    open("chat", kPeer);
    for (const char* text : {"   ", "\t", "hi 😀"}) {
        chat->core().textView()->setText(text);
        chat->core().sendDraft();
    }
    EXPECT_TRUE(engine_->sent.empty());
}

// Return while an input method composes commits the composition only.
TEST_F(IMInfo, ReturnDuringCompositionCommitsAndSendsNothing) {
    open("chat", kPeer);
    auto* field = chat->core().textView()->internalTextView();
    field->becomeFirstResponder();
    settle();
    auto& keyboard = ui::Keyboard::shared();
    keyboard.setMarkedText("nihao");
    keyboard.insertText("你好");  // the candidate picked
    keyboard.setMarkedText("shi");
    keyboard.pressReturn();
    EXPECT_TRUE(engine_->sent.empty());
    EXPECT_EQ(chat->core().textView()->text(), "你好shi");
    EXPECT_FALSE(field->markedTextRange().found());
    keyboard.pressReturn();
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].body, "你好shi");
}

TEST_F(IMInfo, KeyboardAndPanelsMoveTheBar) {
    open("chat", kPeer);
    auto& core = chat->core();
    const double h = chat->view()->bounds().height();
    core.textView()->internalTextView()->becomeFirstResponder();
    settle();
    EXPECT_EQ(core.layout().status(), LayoutStatus::Keyboard);
    EXPECT_LT(core.inputBar()->frame().maxY(), h - 100);
    core.expressionToggle();
    ui.advance(1);
    EXPECT_EQ(core.layout().status(), LayoutStatus::Expression);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_DOUBLE_EQ(core.inputBar()->frame().maxY(), h - 200);
    core.putAway();
    ui.advance(1);
    EXPECT_EQ(core.layout().status(), LayoutStatus::Text);
    EXPECT_DOUBLE_EQ(core.inputBar()->frame().maxY(), h);
}

TEST_F(IMInfo, ArrivalsAppendByIdEvenWhenAnnouncedLate) {
    storeMessage("chat", kPeer, "a1", "one", "2", 1);
    open("chat", kPeer);
    storeMessage("chat", kPeer, "a2", "two", "2", 2);
    storeMessage("chat", kPeer, "a3", "three", "2", 3);
    center.post("IMInfoNewMessage", {{"RefreshMsgJID", kPeer}, {"RefreshMsgCount", "1"}});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"a1", "a2", "a3"}));
    center.post("IMInfoNewMessage", {{"RefreshMsgJID", "other"}, {"RefreshMsgCount", "1"}});
    center.post("IMInfoNewMessage", {{"RefreshMsgJID", kPeer}, {"RefreshMsgCount", "0"}});
    center.post("IMInfoNewMessage", {{"RefreshMsgJID", kPeer}, {"RefreshMsgCount", "2"}});
    EXPECT_EQ(shownIds().size(), 3u);
}

// The menu acts on the message pressed, found by its id when the action runs.
TEST_F(IMInfo, DeleteFindsThePressedMessageById) {
    storeMessage("chat", kPeer, "d1", "one", "2", 1);
    storeMessage("chat", kPeer, "d2", "two", "2", 2);
    open("chat", kPeer);
    chat->core().longPressRow("d1", {10, 10});
    // An older page arrives between the press and the action: indexes shift.
    chat->core().rows().clear();
    chat->core().rows().loadFirstPage();
    storeMessage("chat", kPeer, "d0", "zero", "2", 0);
    chat->core().rows().loadFirstPage();
    ASSERT_EQ(shownIds(), (std::vector<std::string>{"d0", "d1", "d2"}));
    EXPECT_TRUE(chat->performAction("imDelete:"));
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"d0", "d2"}));
    EXPECT_EQ(store->GetOneMessageInfoByID("d1").mMessageID, std::nullopt);
    EXPECT_EQ(store->GetOneMessageInfoByID("d0").mMessageID, "d0");
}

TEST_F(IMInfo, MenuItemsCopyAndDeleteAll) {
    storeMessage("chat", kPeer, "c1", "copy me", "2", 1);
    storeMessage("chat", kPeer, "c2", "and me", "2", 2);
    open("chat", kPeer);
    const auto items = chatcore::ChatMessageMenu::itemsFor(chat->core().rows().row(0));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "拷贝");
    chat->core().longPressRow("c1", {10, 10});
    chat->performAction("imCopy:");
    EXPECT_EQ(ui::Pasteboard::general().string(), "copy me");
    chat->performAction("imDeleteAll:");
    EXPECT_EQ(chat->core().rows().size(), 0);
    EXPECT_EQ(store->getMessageCountByPhoneId(kPeer, "chat"), 0);
    const auto row = store->GetOneListInfoByJID(kPeer);
    EXPECT_EQ(row.mMessage.value_or(""), "");
}

// A long press on a bubble shows the menu: the screen takes the first
// responder, which the menu asks what it can show.
TEST_F(IMInfo, LongPressShowsTheMenuOfThatRow) {
    storeMessage("chat", kPeer, "m1", "press me", "2", 1);
    open("chat", kPeer);
    auto cell = std::dynamic_pointer_cast<IMTextCell>(chat->core().rows().cellAt(0));
    ASSERT_NE(cell, nullptr);
    auto* bubble = cell->itcGestureView();
    ui::testing::longPress(*bubble, ui::testing::centreOf(*bubble));
    auto& menu = ui::MenuController::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    const auto items = menu.visibleItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "拷贝");
    EXPECT_TRUE(menu.performItem(0));
    EXPECT_EQ(ui::Pasteboard::general().string(), "press me");
}

TEST_F(IMInfo, FavouriteOnce) {
    storeMessage("chat", kPeer, "f1", "keep", "2", 1);
    open("chat", kPeer);
    EXPECT_TRUE(chat->core().menu().collect(chat->core().rows().row(0)));
    EXPECT_FALSE(chat->core().menu().collect(chat->core().rows().row(0)));
    EXPECT_TRUE(store->isHaveMessageIDInTable6("f1"));
}

// The picker writes "@name " after the typed "@": what the mentioned
// user's store looks for.
TEST_F(IMInfo, AtOpensThePickerAndWritesTheMention) {
    services->names["13800000002"] = "王芳";
    services->names["13800000003"] = "李娜";
    for (const char* m : {"13800000001", "13800000002", "13800000003"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    open("room", kRoom, "项目组");
    auto* field = chat->core().textView()->internalTextView();
    field->becomeFirstResponder();
    settle();
    ui::Keyboard::shared().insertText("请看 @");
    settle();
    auto* picker = dynamic_cast<TDMentionPersonViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->roomMemberExceptSelfArray().size(), 2u);  // without the user
    picker->didSelectRow(*picker->chatMemberTableView(), {0, 1});
    ui.advance(1);
    EXPECT_EQ(chat->core().textView()->text(), "请看 @李娜 ");
    EXPECT_EQ(nav->topViewController(), chat.get());
}

TEST_F(IMInfo, AvatarMentionHasNoSpaceAfterTheSign) {
    open("room", kRoom, "项目组");
    const std::string mention = "@" + env.app().nameFromDBMobile("13800000003") + " ";
    chat->core().mentionMember("13800000003");
    EXPECT_EQ(chat->core().textView()->text(), mention);
    chat->core().mentionMember("13800000001");  // the user's own avatar: nothing
    EXPECT_EQ(chat->core().textView()->text(), mention);
}

TEST_F(IMInfo, MentionBarShowsTheNewestMentionAndJumps) {
    services->names["13800000002"] = "王芳";
    services->names["13800000001"] = "tester";
    for (const char* m : {"13800000001", "13800000002"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    storeMessage("room", kRoom, "r1", "@tester 看一下", "2", 1, "13800000002");
    open("room", kRoom, "项目组");
    auto* bar = chat->core().mentionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->mentionLb()->text(), " 王芳:@tester 看一下");
    chat->core().gotoMentionPlace();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(store->getAllMentionSelfByRoomJID(kRoom).empty());
}

TEST_F(IMInfo, ClearAndSyncNoticesActOnTheirOwnConversationOnly) {
    open("room", kRoom, "项目组");
    center.post("clearIMinfoView", "other-room");
    EXPECT_TRUE(engine_->isActiveJIDByKey(kRoom));
    center.post("IMSynMessageReloadData", "other-room");
    EXPECT_FALSE(store->TDCountOfLoadedAllRoom(kRoom, "1") > 0);
    center.post("IMSynMessageReloadData", kRoom);
    EXPECT_TRUE(store->TDCountOfLoadedAllRoom(kRoom, "1") > 0);
    center.post("clearIMinfoView", kRoom);
    EXPECT_FALSE(engine_->isActiveJIDByKey(kRoom));
}

TEST_F(IMInfo, TitleTapDropsTheMemberListDown) {
    services->names["13800000002"] = "王芳";
    for (const char* m : {"13800000001", "13800000002", "13800000003"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    open("room", kRoom, "项目组");
    chat->barbtnAction();
    ui.advance(1);
    auto* list = chat->showInfoMemberListView();
    EXPECT_TRUE(list->getMemberViewIsShowOrHidden());
    EXPECT_EQ(list->memberList().size(), 3u);
    chat->barbtnAction();
    ui.advance(1);
    EXPECT_FALSE(list->getMemberViewIsShowOrHidden());
}

// Kinds no cell knows still get a row of their own, never another row's cell.
TEST_F(IMInfo, UnknownKindsGetTheFallbackCell) {
    ASSERT_EQ(store->receivedIMToDBandMode("chat", std::string("XMPP_MODE_IS_CHAT"), std::string(kPeer),
                                           std::string("u1"), std::string("doc.pdf"), std::string("1"),
                                           std::string("2026-01-05 09:00:00"), std::string("99"),
                                           std::string("1"), std::string("0"), std::string("kovara"),
                                           std::string("kovara"), std::string("kovara"),
                                           std::string("kovara"), std::string("kovara")),
              0);
    storeMessage("chat", kPeer, "t1", "text", "2", 1);
    open("chat", kPeer);
    const int unknown = chat->core().rows().indexOf("u1").value_or(-1);
    const int known = chat->core().rows().indexOf("t1").value_or(-1);
    auto fallback = chat->core().rows().cellAt(unknown);
    auto text = chat->core().rows().cellAt(known);
    EXPECT_NE(dynamic_cast<IMFallbackCell*>(fallback.get()), nullptr);
    EXPECT_NE(dynamic_cast<IMTextCell*>(text.get()), nullptr);
    EXPECT_EQ(chat->core().cells().kindFor(chat->core().rows().row(unknown)), nullptr);
}

// Deleting in a question chat keeps the question's own list row in step.
TEST_F(IMInfo, QuestionChatDeleteRefreshesTheQuestionsListRow) {
    auto storeQuestion = [&](const std::string& id, const std::string& text, int minute) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 09:%02d:00", minute);
        ASSERT_EQ(store->TDReceivedIMToDBandMode(
                      "room", std::string(kRoom), std::string(kPeer), id, text, std::string("model_0"),
                      std::string(date), std::string("1001"), std::string("2"), std::string("1"),
                      std::string("0"), std::string("kovara"), std::string("kovara"),
                      std::string("kovara"), std::string("kovara"),
                      foundation::Json{{"bizid", "Q1"}, {"qno", "N-1"}, {"state", "1"}, {"subtype", "1"}}),
                  0);
    };
    storeQuestion("q1", "first question", 1);
    storeQuestion("q2", "second question", 2);
    open("room", kRoom, "专家[N-1]", "Q1", true);
    ASSERT_EQ(shownIds(), (std::vector<std::string>{"q1", "q2"}));
    chat->core().longPressRow("q2", {10, 10});
    chat->performAction("imDelete:");
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"q1"}));
    EXPECT_EQ(store->GetOneListInfoByJID(kRoom, std::string("Q1")).mMessage, "first question");
}

TEST_F(IMInfo, ShakeGoesThroughTheSender) {
    open("chat", kPeer);
    chat->chatPanelItemSelected("Fun_Shake");
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(store->GetOneMessageInfoByID(engine_->sent[0].messageId).mStyle, "22");
}

}  // namespace
}  // namespace chatscreen
