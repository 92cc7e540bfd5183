// The chat screen over a real store: opening, the active key, paging,
// sending, live rows, status redraws, the menu, mentions and the keyboard.

#include "chat/screen/IMInfoViewController.h"

#include <gtest/gtest.h>

#include "chat/screen/ShowGIFViewController.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "chat/screen/TDShowRoomMemeberView.h"
#include "chat/screen/cells/IMExpCell.h"
#include "chat/screen/cells/IMFallbackCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/core/ChatRowStatus.h"
#include "chat/screen/core/IMMentionView.h"
#include "chat/screen/core/TDExpView.h"
#include "chat/screen/core/TDMentionPersonViewController.h"
#include "platform/ui/Application.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "app/DeviceNetwork.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayerValues.h"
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
    // Laid out at the newest row from the first: the page's top rows, out
    // of sight, were never built (the rows just above the visible ones were
    // in view before the navigation bar took its height).
    auto* table = chat->core().tableView();
    const auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.back().row, 12);
    ASSERT_GT(visible.front().row, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chat->core().rows().builtCellAt(i), nullptr) << i;
}

// The key goes whenever the screen leaves the stack, not only by its back button.
TEST_F(IMInfo, ActiveKeyLeavesWithTheScreenWhicheverWay) {
    open("chat", kPeer);
    ASSERT_TRUE(engine_->isActiveJIDByKey(kPeer));
    nav->popToRootViewController(false);
    settle();
    EXPECT_FALSE(engine_->isActiveJIDByKey(kPeer));
}

// Every opener's record reaches the screen; leaving a business chat
// reloads its opener only when a business action changed it, and with YES.
TEST_F(IMInfo, TheOpeningRecordReachesTheScreenAndOnlyAChangedBusinessReloads) {
    const struct {
        int viewType;
        bool changed;
        std::vector<bool> reloads;
    } cases[] = {{IMChatOpening::kBusiness, true, {true}},
                 {IMChatOpening::kBusiness, false, {}},
                 {IMChatOpening::kPlainChat, true, {}}};
    for (const auto& c : cases) {
        std::vector<bool> reloads;
        IMChatOpening opening;
        opening.imMode = "room";
        opening.imJID = kRoom;
        opening.otherName = "商机";
        opening.imViewType = c.viewType;
        opening.businessId = "B7";
        opening.businessType = "2";
        opening.firstExp = "13800000004";
        opening.isRateExpert = true;
        opening.queState = "17";
        opening.listQueInfo = {{"serial_no", "N-9"}};
        opening.isReloadTableView = [&](bool reload) { reloads.push_back(reload); };
        chat = make(opening);
        EXPECT_EQ(chat->imViewType, c.viewType);
        EXPECT_EQ(chat->businessId, "B7");
        EXPECT_EQ(chat->businessType, "2");
        EXPECT_EQ(chat->firstExp, "13800000004");
        EXPECT_TRUE(chat->isRateExpert);
        EXPECT_EQ(chat->queState, "17");
        EXPECT_EQ(chat->listQueInfo.value("serial_no", ""), "N-9");
        if (!nav) {
            root = std::make_shared<ui::ViewController>();
            nav = std::make_shared<ui::NavigationController>(root);
            window = ui.showWindow(nav);
        }
        nav->pushViewController(chat, false);
        settle();
        chat->isReload = c.changed;
        chat->backAction();
        ui.advance(1);
        EXPECT_EQ(reloads, c.reloads) << c.viewType << " " << c.changed;
    }
}

// The group's end said in its room takes every member's input away, in an
// open chat and in one opened afterwards.
TEST_F(IMInfo, AnEndedExpertGroupTakesTheInputAway) {
    const std::string group = "dv_2_13800000002_0_a1";
    IMChatOpening opening;
    opening.imMode = "room";
    opening.imJID = group;
    opening.otherName = "讨论组";
    opening.imViewType = IMChatOpening::kExpertGroup;
    opening.isRateExpert = true;
    push(opening);
    EXPECT_FALSE(chat->core().inputOff());
    storeMessage("room", group, "e1", "专家讨论组已结束", "10035001", 1);
    store->saveTDExpand100xMessageAndMode("room", group, "", "专家讨论组已结束", "2026-01-05 08:01:00",
                                          "1003", group, "52", "", "", "1", "", "", "", "", "", "",
                                          "", "", "", "");
    center.post("IMInfoNewMessage", {{"RefreshMsgJID", group}, {"RefreshMsgCount", "1"}});
    EXPECT_TRUE(chat->core().inputOff());
    EXPECT_FALSE(chat->isRateExpert);
    nav->popToRootViewController(false);
    settle();
    push(opening);
    EXPECT_TRUE(chat->core().inputOff());
}

// A room's conference: on Wi-Fi it asks nothing; on a cellular network it
// warns first, and only "继续" goes on with the room's number.
TEST_F(IMInfo, AVideoConferenceOffWiFiAsksFirst) {
    open("room", kRoom);
    // A room's panel has the conference where a chat's has the expressions.
    const auto items = IMInfoViewController::panelItems("room");
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items.back().title, "视频会议");
    EXPECT_EQ(IMInfoViewController::panelItems("chat").back().title, "动态表情");
    chat->chatPanelItemSelected(items.back().key);
    EXPECT_EQ(chat->lastVideoConfNo(), std::optional<std::string>(kRoom));
    EXPECT_EQ(chat->videoConfSheet(), nullptr);
    EXPECT_EQ(chat->getInterPhoneConfnoID(), std::optional<std::string>(kRoom));

    env.app().installNetworkMonitor(std::make_shared<CellularReachabilityProbe>(),
                                    std::make_shared<FixedRadioTechnologySource>(kCTRadioAccessTechnologyLTE));
    ui.advance(1);
    ASSERT_EQ(env.app().dataNetworkTypeFromStatusBar(), kNetworkTypeLTE);
    chat->startVideoConfReal("");
    chat->onClickVideoConf();
    auto sheet = chat->videoConfSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), IMInfoViewController::kVideoConfSheetTag);
    EXPECT_EQ(sheet->title(), "在非 Wi-Fi 环境下会影响视频和音频质量，并产生数据流量，确定继续？");
    sheet->clickButton(sheet->cancelButtonIndex());
    ui.advance(1);
    EXPECT_EQ(chat->lastVideoConfNo(), std::optional<std::string>(""));
    // Cancelled, the number stays on the sheet; "继续" takes it off.
    EXPECT_EQ(ui::layerValue(*sheet, "confNo"), std::optional<std::string>(kRoom));
    chat->onClickVideoConf();
    sheet = chat->videoConfSheet();
    sheet->clickButton(sheet->firstOtherButtonIndex());
    ui.advance(1);
    EXPECT_EQ(chat->lastVideoConfNo(), std::optional<std::string>(kRoom));
    EXPECT_EQ(ui::layerValue(*sheet, "confNo"), std::nullopt);
    env.app().setNwStatusRefresher(nullptr);

    // A chat's intercom id joins the two numbers, the lower first; the
    // conference is a room's only.
    nav->popToRootViewController(false);
    open("chat", "13000000009");
    chat->onClickVideoConf();
    EXPECT_EQ(chat->lastVideoConfNo(), std::nullopt);
    EXPECT_EQ(chat->getInterPhoneConfnoID(),
              std::optional<std::string>("13000000009&" + env.app().getUserMobile()));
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

// A draft of two lines grows the bar upwards; once sent, the bar is back
// at its own height on the bottom edge.
TEST_F(IMInfo, TheBarGrownByALongDraftReturnsToTheBottomOnceSent) {
    open("chat", kPeer);
    settle();
    auto* bar = chat->core().inputBar();
    const ui::Rect before = bar->frame();
    chat->core().textView()->setText("这是一条比较长的消息，用来看输入框会不会长高，再长一些，还要更长一些");
    settle();
    EXPECT_GT(bar->frame().size.height, before.size.height);
    EXPECT_DOUBLE_EQ(bar->frame().origin.y + bar->frame().size.height, before.origin.y + before.size.height);
    chat->core().sendDraft();
    settle();
    EXPECT_EQ(bar->frame(), before);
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

// An alert over the chat takes the keyboard: what is typed and Return go to
// it, never to the draft behind, and nothing is sent.
TEST_F(IMInfo, AnAlertOverTheChatTakesTheKeyboard) {
    open("chat", kPeer);
    auto* field = chat->core().textView()->internalTextView();
    field->becomeFirstResponder();
    settle();
    auto& keyboard = ui::Keyboard::shared();
    keyboard.insertText("草稿");
    auto alert = std::make_shared<ui::AlertView>("提示", "网络不给力", std::weak_ptr<ui::AlertViewDelegate>(),
                                                 "确定");
    alert->show();
    keyboard.insertText("再来一次");
    keyboard.pressReturn();
    ui.advance(1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(engine_->sent.empty());
    EXPECT_EQ(chat->core().textView()->text(), "草稿");
    keyboard.pressReturn();
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].body, "草稿");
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

// The panels are made when first shown: the open adds only the list and
// the bar; the "+" brings up the panel with the screen's items (including
// items set before it existed) right above the bar, under everything else,
// and the expression toggle its panel above that one.
TEST_F(IMInfo, ThePanelsAreMadeWhenFirstShown) {
    open("chat", kPeer);
    auto& core = chat->core();
    auto* root = chat->view();
    auto indexIn = [root](const ui::View* view) {
        const auto subviews = root->subviews();
        for (std::size_t i = 0; i < subviews.size(); ++i)
            if (subviews[i].get() == view)
                return static_cast<int>(i);
        return -1;
    };
    const std::size_t opened = root->subviews().size();
    auto items = core.panelItems();
    ASSERT_GE(items.size(), 2u);
    std::swap(items[0], items[1]);
    core.setPanelItems(items);
    EXPECT_EQ(root->subviews().size(), opened) << "no panel at the open";

    core.plusButton();
    ui.advance(1);
    auto* panel = core.functionPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(root->subviews().size(), opened + 1);
    EXPECT_EQ(indexIn(panel), indexIn(core.inputBar()) + 1);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_DOUBLE_EQ(panel->frame().minY(), core.inputBar()->frame().maxY());
    EXPECT_DOUBLE_EQ(panel->frame().maxY(), root->bounds().height());
    std::vector<std::string> titles;
    for (const auto& view : panel->subviews())
        if (auto* label = dynamic_cast<ui::Label*>(view.get()))
            titles.push_back(label->text());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < items.size() && i < 8; ++i)
        expected.push_back(items[i].title);
    EXPECT_EQ(titles, expected);

    core.expressionToggle();
    ui.advance(1);
    ASSERT_NE(core.expressionPanel(), nullptr);
    auto* holder = core.expressionPanel()->superview();
    EXPECT_EQ(indexIn(holder), indexIn(panel) + 1);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_DOUBLE_EQ(holder->frame().minY(), core.inputBar()->frame().maxY());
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

// Favourites come from the responder chain (the pressed row) or from the
// notice with a row index; an index past the rows does nothing.
TEST_F(IMInfo, FavouriteByActionAndByNotice) {
    storeMessage("chat", kPeer, "f1", "first", "2", 1);
    storeMessage("chat", kPeer, "f2", "second", "1", 2);
    open("chat", kPeer);
    EXPECT_TRUE(chat->canPerformAction("imCollect:"));
    chat->core().longPressRow("f1", {10, 10});
    EXPECT_TRUE(chat->performAction("imCollect:"));
    EXPECT_TRUE(store->isHaveMessageIDInTable6("f1"));
    center.post("IMCollectMessage", foundation::Json::array({5}));
    center.post("IMCollectMessage", foundation::Json::array({"1"}));
    EXPECT_FALSE(store->isHaveMessageIDInTable6("f2"));
    center.post("IMCollectMessage", foundation::Json::array({1}));
    EXPECT_TRUE(store->isHaveMessageIDInTable6("f2"));
    const auto favourites = store->getMessageCollectInfoList();
    ASSERT_EQ(favourites.size(), 2u);
}

// A device that cannot call says so instead of dialling.
TEST_F(IMInfo, CallingTheSenderWithoutAPhoneExplains) {
    auto device = foundation::DeviceInfo::current();
    device.model = "iPad";
    foundation::DeviceInfo::setCurrent(device);
    storeMessage("chat", kPeer, "c1", "call me", "2", 1);
    open("chat", kPeer);
    chat->core().longPressRow("c1", {10, 10});
    EXPECT_TRUE(chat->performAction("DorvaMobile:"));
    foundation::DeviceInfo::resetCurrent();
    const auto& overlays = ui::AlertWindow::shared().overlays();
    ASSERT_EQ(overlays.size(), 1u);
    auto* alert = dynamic_cast<ui::AlertView*>(overlays[0].get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "该设备没有拨打电话功能,您可以发送免费消息给Ta留言.");
    ui::AlertWindow::shared().reset();
}

// A reply to the sender writes "@name " as the picker does.
TEST_F(IMInfo, ReplyToTheSenderMentionsThem) {
    storeMessage("room", kRoom, "r1", "问一下", "2", 1, "13800000003");
    open("room", kRoom, "项目组");
    chat->core().longPressRow("r1", {10, 10});
    EXPECT_TRUE(chat->performAction("DorvaReply:"));
    EXPECT_EQ(chat->core().textView()->text(),
              "@" + env.app().nameFromDBMobile("13800000003") + " ");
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
    // The draft goes on where it stopped.
    EXPECT_EQ(ui::Application::shared().firstResponder(), field);
    ui::Keyboard::shared().insertText("帮忙");
    EXPECT_EQ(chat->core().textView()->text(), "请看 @李娜 帮忙");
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
    // The list starts below the bar, so its first date line is not covered.
    const ui::Rect under = chat->core().tableView()->frame();
    EXPECT_GE(under.y(), bar->frame().maxY());
    chat->core().gotoMentionPlace();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(store->getAllMentionSelfByRoomJID(kRoom).empty());
    // Without the bar the list has the top again; its bottom stays.
    EXPECT_DOUBLE_EQ(chat->core().tableView()->frame().y(), 0);
    EXPECT_DOUBLE_EQ(chat->core().tableView()->frame().maxY(), under.maxY());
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

TEST_F(IMInfo, ARoomFetchesItsServerHistoryUntilItIsLoaded) {
    open("chat", kPeer);
    EXPECT_TRUE(historySyncs.empty());
    open("room", kRoom, "项目组");
    EXPECT_EQ(historySyncs, std::vector<std::string>{kRoom});
    // A sync that never finished is tried again at the next opening.
    open("room", kRoom, "项目组");
    EXPECT_EQ(historySyncs, (std::vector<std::string>{kRoom, kRoom}));
    center.post("IMSynMessageReloadData", kRoom);
    open("room", kRoom, "项目组");
    EXPECT_EQ(historySyncs.size(), 2u);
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

// A phrase goes out as an expression row that plays once: stored unplayed,
// drawn animated (which marks it played), and a tap opens its viewer.
TEST_F(IMInfo, PhraseRowPlaysOnceAndOpensItsViewer) {
    open("chat", kPeer);
    chat->core().expressionToggle();
    auto* panel = chat->core().expressionPanel();
    ASSERT_NE(panel, nullptr);
    panel->handleSendPhrExpEvent("td_phrase_01.gif", "收到");
    ASSERT_EQ(engine_->sent.size(), 1u);
    const std::string id = engine_->sent[0].messageId;
    EXPECT_EQ(engine_->sent[0].body,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=3|||name=td_phrase_01.gif|||desc=收到");
    EXPECT_EQ(store->GetOneMessageInfoByID(id).mStyle, "6");
    auto cell = std::dynamic_pointer_cast<IMExpCell>(chat->core().rows().cellAt(0));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->iecGifImageView(), nullptr);
    EXPECT_TRUE(cell->iecGifImageView()->isAnimating());
    EXPECT_EQ(store->GetOneMessageInfoByID(id).mSmallImageURL, "NO");
    EXPECT_EQ(chat->core().rows().row(0).mSmallImageURL, "YES");  // this chat keeps it playing

    cell->tapShowGifView();
    settle();
    auto* viewer = dynamic_cast<ShowGIFViewController*>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    ui.advance(1);
    EXPECT_EQ(viewer->title(), "收到");
    EXPECT_EQ(viewer->gifName, "td_phrase_01.gif");
    auto* playing = dynamic_cast<ui::AnimatedImageView*>(viewer->expressionView());
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(playing->isAnimating());
    viewer->backAction();
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), chat.get());
}

// The title of an expression that came without its text is found in the
// package list and remembered on the message; without it, "动态表情".
TEST_F(IMInfo, ViewerTitleFromThePackageList) {
    const auto folder = std::filesystem::path(env.app().getExprfilePath());
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(foundation::files::writeAtomically(
                    folder / "exprfile.txt",
                    "not json\n{\"list\":[{\"name\":\"a.gif\",\"desc\":\"甲\"}]}\n"
                    "{\"list\":[{\"name\":\"b.gif\",\"desc\":\"乙\"}]}\n")
                    .isOk());
    storeMessage("chat", kPeer, "e1", "body", "2", 1);
    const struct {
        std::string name;
        std::string desc;
        std::string title;
    } cases[] = {
        {"b.gif", "kovara", "乙"}, {"b.gif", "", "乙"}, {"b.gif", "自己的", "自己的"}, {"c.gif", "", "动态表情"},
    };
    for (const auto& c : cases) {
        ShowGIFViewController::Dependencies deps;
        deps.app = &env.app();
        deps.store = [s = store] { return s; };
        ShowGIFViewController viewer(deps);
        viewer.gifName = c.name;
        viewer.gifDesc = c.desc;
        viewer.messageID = "e1";
        viewer.view();
        EXPECT_EQ(viewer.title(), c.title) << c.name << " " << c.desc;
    }
    EXPECT_EQ(store->GetOneMessageInfoByID("e1").mBigImaggOrRecordName, "乙");
}

// In a question chat a phrase is a question expression of the question.
TEST_F(IMInfo, QuestionPhraseCarriesTheQuestion) {
    open("room", kRoom, "专家[N-1]", "Q1", true);
    chat->core().sender().sendPhrase("td_phrase_02.gif", "好的");
    ASSERT_EQ(engine_->sent.size(), 1u);
    EXPECT_EQ(engine_->sent[0].body,
              "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=1001|||subtype=2|||bizid=Q1|||name=td_phrase_02.gif|||desc=好的");
    const auto stored = store->TDGetOneMessageInfoByID(engine_->sent[0].messageId, std::string("Q1"));
    EXPECT_EQ(stored.mStyle, "1001");
    EXPECT_EQ(stored.mQueSubtype, "2");
    EXPECT_NE(dynamic_cast<IMExpCell*>(chat->core().rows().cellAt(0).get()), nullptr);
}

// A room asks the room sync for its members when it opens and on
// "queryData"; "refreshView" replaces the list and the current expert.
TEST_F(IMInfo, RoomMembersAreQueriedAndRefreshed) {
    env.app().setUserMobile("13800000001");
    std::vector<foundation::Json> queries;
    memberQuery = [&](const foundation::Json& q) { queries.push_back(q); };
    for (const char* m : {"13800000001", "13800000002"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    open("room", kRoom, "项目组");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], (foundation::Json{{"roomJID", kRoom}, {"toJid", "13800000001"}}));
    EXPECT_EQ(chat->currentExpertAccInfo().value("mobile", ""), "13800000002");
    auto* drawer = chat->showRoommemberView();
    EXPECT_EQ(drawer->dataSource().size(), 2u);

    center.post("ThisRoomMemberChanged", {{"roomJID", "other-room"}, {"operType", "queryData"}});
    center.post("ThisRoomMemberChanged", {{"roomJID", kRoom}});
    EXPECT_EQ(queries.size(), 1u);
    center.post("ThisRoomMemberChanged", {{"roomJID", kRoom}, {"operType", "queryData"}});
    EXPECT_EQ(queries.size(), 2u);

    ASSERT_EQ(store->insertNewMember(kRoom, "member", "13800000003", "member"), 0);
    center.post("ThisRoomMemberChanged", {{"roomJID", kRoom}, {"operType", "refreshView"}});
    EXPECT_EQ(chat->showInfoMemberListView()->memberList().size(), 3u);
    EXPECT_EQ(chat->currentExpertAccInfo().value("mobile", ""), "13800000003");
    EXPECT_EQ(drawer->dataSource().size(), 2u);  // the drawer keeps its rows
}

// The expert a rating rates is the one who was asked, in whatever order the
// room's sync and the invitations stored the member rows: never the user,
// never the owner who asked. Several experts: the last one, as before.
TEST_F(IMInfo, TheExpertIsTheOneAskedWhateverOrderTheMembersWereStored) {
    constexpr const char* kMe = "13800000004";
    struct Member {
        const char* mobile;
        const char* role;
    };
    const struct {
        const char* name;
        std::vector<Member> stored;
        const char* expert;
    } cases[] = {
        {"owner first", {{kMe, "owner"}, {"13800000002", "member"}}, "13800000002"},
        {"owner last", {{"13800000002", "member"}, {kMe, "owner"}}, "13800000002"},
        {"two experts", {{"13800000002", "member"}, {kMe, "owner"}, {"13800000003", "member"}},
         "13800000003"},
        {"another owner", {{kMe, "member"}, {"13800000002", "member"}, {"13800000001", "owner"}},
         "13800000002"},
        {"nobody else", {{kMe, "owner"}}, ""},
    };
    env.app().setUserMobile(kMe);
    int n = 0;
    for (const auto& c : cases) {
        const std::string room = "dv_2_" + std::string(kMe) + "_0_" + std::to_string(++n);
        for (const auto& m : c.stored)
            ASSERT_EQ(store->insertNewMember(room, "member", m.mobile, m.role), 0);
        open("room", room, "讨论组");
        EXPECT_EQ(chat->currentExpertAccInfo().value("mobile", ""), c.expert) << c.name;
        // The room's sync rewrites the rows and the expert is chosen again.
        center.post("ThisRoomMemberChanged", {{"roomJID", room}, {"operType", "refreshView"}});
        EXPECT_EQ(chat->currentExpertAccInfo().value("mobile", ""), c.expert) << c.name;
        nav->popToRootViewController(false);
        settle();
    }
}

// A sent message takes the server's time of its sending (a resend's is later
// than the messages sent while it waited): the open chat shows the rows in
// the order, and with the date lines, that opening the chat again shows.
TEST_F(IMInfo, AMessageThatTookTheServersTimeIsWhereReopeningPutsIt) {
    const struct {
        const char* name;
        const char* date;
        std::vector<std::string> order;
    } cases[] = {
        {"resent after three others", "2026-01-05 09:30:00", {"m1", "m2", "m3", "m0"}},
        {"among them", "2026-01-05 08:02:30", {"m1", "m2", "m0", "m3"}},
        {"where it was", "2026-01-05 08:00:30", {"m0", "m1", "m2", "m3"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string peer = "1390000010" + std::to_string(++n);
        for (int i = 0; i < 4; ++i)
            storeMessage("chat", peer, "m" + std::to_string(i), "第" + std::to_string(i) + "条", "1", i * 60);
        open("chat", peer);
        ASSERT_EQ(shownIds(), (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
        // As the engine does on the receipt: the store first, then the chat.
        ASSERT_EQ(store->changeDate(std::string(c.date), std::string("m0")), 0);
        center.post("IMchangeMessageDate", foundation::Json::array({"m0", c.date}));
        settle();
        EXPECT_EQ(shownIds(), c.order);
        std::vector<bool> dateLines;
        for (const auto& row : chat->core().rows().rows())
            dateLines.push_back(row.isShowMsgDate);
        const int last = chat->core().rows().size() - 1;
        EXPECT_EQ(chat->core().rows().row(last).mMessageID, c.order.back());
        ASSERT_NE(chat->core().tableView()->cellForRow({0, last}), nullptr);
        nav->popToRootViewController(false);
        settle();
        open("chat", peer);
        EXPECT_EQ(shownIds(), c.order);
        std::vector<bool> reopened;
        for (const auto& row : chat->core().rows().rows())
            reopened.push_back(row.isShowMsgDate);
        EXPECT_EQ(dateLines, reopened);
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(IMInfo, OneToOneMembersAreThePeer) {
    std::vector<foundation::Json> queries;
    memberQuery = [&](const foundation::Json& q) { queries.push_back(q); };
    open("chat", kPeer);
    EXPECT_TRUE(queries.empty());
    ASSERT_EQ(chat->roomMemberInfo().size(), 1u);
    EXPECT_EQ(chat->currentExpertAccInfo().value("mobile", ""), kPeer);
}

// The drawer slides in (0.5 s) and out (1 s), refuses a second slide while
// one runs; a choice makes the member the expert and the title, a tap
// beside it only closes it.
TEST_F(IMInfo, MemberDrawerChoosesTheExpert) {
    services->names["13800000002"] = "王芳";
    services->names["13800000003"] = "李娜";
    for (const char* m : {"13800000002", "13800000003"})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    open("room", kRoom, "专家[N-1]", "Q1", true);
    ASSERT_NE(chat->navigationItem().rightBarButtonItem(), nullptr);
    const double w = chat->view()->bounds().width();
    chat->showRoomMember();
    auto* drawer = chat->showRoommemberView();
    EXPECT_EQ(drawer->frame().x(), 0);
    ui.advance(0.4);
    chat->showRoomMember();  // during the slide: nothing
    EXPECT_EQ(drawer->frame().x(), 0);
    ui.advance(0.2);
    auto* first = drawer->tableView()->cellForRow({0, 0});
    ASSERT_NE(first, nullptr);
    ui::testing::tap(*first);
    EXPECT_EQ(chat->currentExpertAccInfo().value("mobile", ""), "13800000002");
    EXPECT_EQ(chat->titleView()->titleLabel()->text(), "王芳");
    EXPECT_EQ(drawer->frame().x(), w);
    ui.advance(0.9);
    chat->showRoomMember();  // sliding out takes a second: refused
    EXPECT_EQ(drawer->frame().x(), w);
    ui.advance(0.2);
    chat->showRoomMember();
    EXPECT_EQ(drawer->frame().x(), 0);
    ui.advance(1);
    drawer->tapBgViewAction();
    ui.advance(1.1);
    EXPECT_EQ(drawer->frame().x(), w);
    EXPECT_EQ(chat->currentExpertAccInfo().value("mobile", ""), "13800000002");
}

// Delete all in a one-to-one chat takes all 30 messages, the ones not yet
// paged in too, and remembers them as deleted; a question's messages of
// the same peer belong to another list and stay.
TEST_F(IMInfo, DeleteAllInAChatTakesEveryMessageAndRemembersIt) {
    for (int i = 1; i <= 30; ++i)
        storeMessage("chat", kPeer, "m" + std::to_string(i), "hello " + std::to_string(i), "2", i);
    ASSERT_EQ(store->TDReceivedIMToDBandMode("chat", "XMPP_MODE_IS_CHAT", kPeer, "q1", "问题", "2",
                                             "2026-01-05 08:00:40", "1001", "2", "0", "0",
                                             "kovara", "kovara", "kovara", "kovara",
                                             {{"bizid", "Q1"}, {"subtype", "1"}}),
              0);
    open("chat", kPeer);
    ASSERT_EQ(chat->core().rows().size(), 13);
    chat->core().menu().press(chat->core().rows().row(0));
    ASSERT_TRUE(chat->core().performMenuAction(chatcore::ChatMessageMenu::kDeleteAllAction));
    EXPECT_EQ(chat->core().rows().size(), 0);
    EXPECT_EQ(store->getMessageCountByPhoneId(kPeer, "chat"), 0);
    for (int i = 1; i <= 30; ++i)
        EXPECT_TRUE(store->isDeletedMessageID("m" + std::to_string(i))) << i;
    EXPECT_EQ(store->GetOneMessageInfoByID("q1").mMessageID, "q1");
    EXPECT_FALSE(store->isDeletedMessageID("q1"));
    // A one-to-one chat has no history mark.
    EXPECT_EQ(store->TDCountOfLoadedAllRoom(kPeer, std::string("1")), 0);
}

}  // namespace
}  // namespace chatscreen
