// The chat screen's rows under the user's hands: own rows with the user's
// avatar, an avatar's tap and long press, the reading position kept under
// pushed screens, a tap on the list, the message menu going away, the text
// field's six lines, and what leaving the chat tells the server.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/MySingleton.h"
#include "chat/screen/cells/ChatCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/core/IMMentionView.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace chatscreen {
namespace {

using chatcore::LayoutStatus;

constexpr const char* kPeer = "13800000002";
constexpr const char* kRoom = "room-t";
constexpr const char* kOwn = "13800000001";

class IMInfoTaps : public testing::IMInfoTest {
  protected:
    IMInfoTaps() {
        personCard = [this](const std::string& mobile) {
            cards.push_back(mobile);
            auto card = std::make_shared<ui::ViewController>();
            card->setTitle("card " + mobile);
            return card;
        };
    }
    ~IMInfoTaps() override { ui::MenuController::shared().reset(); }

    // A row of `style` from `from` with the given columns.
    void storeRow(const std::string& mode, const std::string& jid, const std::string& id,
                  const std::string& style, const std::string& from, const std::string& message,
                  const std::string& bigURL = "kovara", const std::string& smallURL = "kovara",
                  const std::string& bigName = "kovara", const std::string& smallName = "kovara",
                  const std::string& sender = kPeer) {
        const std::string room = mode == "room" ? jid : "XMPP_MODE_IS_CHAT";
        const std::string phone = mode == "room" ? (from == "1" ? std::string(kOwn) : sender) : jid;
        ASSERT_EQ(store->receivedIMToDBandMode(mode, room, phone, id, message,
                                               from == "1" ? std::string("1") : std::string("model_0"),
                                               std::string("2026-01-05 09:00:00"), style, from,
                                               std::string("0"), std::string("kovara"), bigURL,
                                               smallURL, bigName, smallName),
                  0);
    }
    ChatCell* cellOf(const std::string& id) {
        const auto index = chat->core().rows().indexOf(id);
        return index ? dynamic_cast<ChatCell*>(chat->core().rows().cellAt(*index).get()) : nullptr;
    }
    double offset() { return chat->core().tableView()->contentOffset().y; }
    double bottomOffset() {
        auto* table = chat->core().tableView();
        return std::max(0.0, table->contentSize().height - table->bounds().height());
    }

    std::vector<std::string> cards;
};

// Own rows of every kind draw the avatar the opener handed over.
TEST_F(IMInfoTaps, OwnRowsOfEveryKindShowTheUsersAvatar) {
    myAvatar = media::samplePicture(40, 40, 7);
    storeRow("chat", kPeer, "text", "1", "1", "你好");
    storeRow("chat", kPeer, "shake", "22", "1", "m1_extend_msg@@@kovara-vesko@@@v1.0|||type=2");
    storeRow("chat", kPeer, "phrase", "6", "1", "body", "td_phrase_01.gif", "NO", "收到");
    storeRow("chat", kPeer, "place", "7", "1", "body", "bd09ll", "116.4", "39.9", "北京");
    storeRow("chat", kPeer, "doc", "11", "1", "body", "kovara", "kovara", "kovara", "a.pdf");
    open("chat", kPeer);
    for (const char* id : {"text", "shake", "phrase", "place", "doc"}) {
        auto* cell = cellOf(id);
        ASSERT_NE(cell, nullptr) << id;
        ASSERT_NE(cell->avatarButton(), nullptr) << id;
        EXPECT_TRUE(cell->avatarButton()->backgroundImageForState(0).sharesPixelsWith(myAvatar)) << id;
    }
}

// An opener that hands over no avatar still gets the user's own picture on
// own rows, not the default one.
TEST_F(IMInfoTaps, WithoutTheOpenersAvatarTheUsersOwnIsShown) {
    const auto file = std::filesystem::path(env.app().getSpecialImagePath()) / "tester_Avatar.jpg";
    ASSERT_TRUE(foundation::files::writeAtomically(
                    file, *media::jpegRepresentation(media::samplePicture(48, 32, 5), 0.9))
                    .isOk());
    storeRow("chat", kPeer, "text", "1", "1", "你好");
    open("chat", kPeer);
    const auto shown = cellOf("text")->avatarButton()->backgroundImageForState(0);
    EXPECT_EQ(shown.pixelWidth(), 48);
    EXPECT_EQ(shown.pixelHeight(), 32);
}

// A tap on a sender's avatar opens their person card, on an own row the
// user's own; in a room a long press on a member's avatar still writes the
// mention and opens no card.
TEST_F(IMInfoTaps, AnAvatarTapOpensThatPersonsCardAndALongPressMentions) {
    services->names["13800000003"] = "李娜";
    storeRow("room", kRoom, "in", "1", "2", "问一下", "kovara", "kovara", "kovara", "kovara",
             "13800000003");
    storeRow("room", kRoom, "out", "1", "1", "好的");
    open("room", kRoom, "项目组");
    ui::testing::tap(*cellOf("in")->avatarButton());
    ui.advance(1);
    EXPECT_EQ(cards, std::vector<std::string>{"13800000003"});
    EXPECT_EQ(nav->topViewController()->title(), "card 13800000003");
    nav->popViewController(false);
    settle();
    ui::testing::tap(*cellOf("out")->avatarButton());
    ui.advance(1);
    EXPECT_EQ(cards, (std::vector<std::string>{"13800000003", kOwn}));
    nav->popViewController(false);
    settle();

    auto* avatar = cellOf("in")->avatarButton();
    ui::testing::longPress(*avatar, ui::testing::centreOf(*avatar));
    ui.advance(1);
    EXPECT_EQ(chat->core().textView()->text(), "@" + env.app().nameFromDBMobile("13800000003") + " ");
    EXPECT_EQ(cards.size(), 2u);
    EXPECT_EQ(nav->topViewController(), chat.get());
}

// Screens pushed over the chat leave it active and unreported; leaving it,
// whichever way, reports the read once and drops the room's mention rows,
// so the mention bar does not come back on the next opening.
TEST_F(IMInfoTaps, LeavingReportsTheReadOnceAndDropsTheMentions) {
    services->names[kOwn] = "tester";
    services->names[kPeer] = "王芳";
    for (const char* m : {kOwn, kPeer})
        ASSERT_EQ(store->insertNewMember(kRoom, "member", m, "member"), 0);
    storeRow("room", kRoom, "r1", "1", "2", "@tester 看一下");
    ASSERT_FALSE(store->getAllMentionSelfByRoomJID(kRoom).empty());
    open("room", kRoom, "项目组");
    EXPECT_FALSE(chat->core().mentionBar()->isHidden());

    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(server->requestsOf("report_op_action").empty());
    EXPECT_FALSE(store->getAllMentionSelfByRoomJID(kRoom).empty());
    EXPECT_TRUE(engine_->isActiveJIDByKey(kRoom));

    chat->backAction();
    ui.advance(1);
    const auto reports = server->requestsOf("report_op_action");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (foundation::Json{{"key_op_type", "1"}, {"key_relation_id", std::string("groupchat#") + kRoom}}));
    EXPECT_TRUE(store->getAllMentionSelfByRoomJID(kRoom).empty());
    EXPECT_FALSE(engine_->isActiveJIDByKey(kRoom));

    // Opened again: no bar. A pop to the root reports a one-to-one chat too.
    open("room", kRoom, "项目组");
    EXPECT_TRUE(chat->core().mentionBar()->isHidden());
    nav->popToRootViewController(false);
    settle();
    open("chat", kPeer);
    nav->popToRootViewController(false);
    settle();
    const auto all = server->requestsOf("report_op_action");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]["key_relation_id"], std::string("chat#") + kPeer);
}

// Only the first appearance brings the newest row into view; coming back
// from a screen the chat pushed (the person card, a viewer) keeps the
// place the user was reading.
TEST_F(IMInfoTaps, ComingBackKeepsTheReadingPosition) {
    for (int i = 1; i <= 30; ++i)
        storeMessage("chat", kPeer, "m" + std::to_string(i), "第" + std::to_string(i) + "条", "2", i);
    open("chat", kPeer);
    ui.advance(1);
    ASSERT_GT(bottomOffset(), 120);
    EXPECT_DOUBLE_EQ(offset(), bottomOffset());

    chat->core().tableView()->setContentOffset({0, 80}, false);
    auto* avatar = cellOf("m20")->avatarButton();
    ASSERT_NE(avatar, nullptr);
    chat->core().onClickCellHead(chat->core().rows().row(*chat->core().rows().indexOf("m20")));
    ui.advance(1);
    ASSERT_EQ(nav->topViewController()->title(), "card " + std::string(kPeer));
    nav->popViewController(true);
    ui.advance(1);
    EXPECT_EQ(nav->topViewController(), chat.get());
    EXPECT_DOUBLE_EQ(offset(), 80);
}

// Messages arriving faster than the list can scroll to each: the chat
// follows them while the user is at the newest row, and one scrolled up
// keeps its place.
TEST_F(IMInfoTaps, ArrivalsAreFollowedOnlyFromTheNewestRow) {
    for (int i = 1; i <= 30; ++i)
        storeMessage("chat", kPeer, "m" + std::to_string(i), "第" + std::to_string(i) + "条", "2", i);
    open("chat", kPeer);
    ui.advance(1);
    ASSERT_DOUBLE_EQ(offset(), bottomOffset());
    int next = 31;
    auto arrive = [&](int count, double apart) {
        for (int i = 0; i < count; ++i, ++next) {
            storeMessage("chat", kPeer, "m" + std::to_string(next), "第" + std::to_string(next) + "条",
                         "2", next);
            center.post("IMInfoNewMessage", {{"RefreshMsgJID", kPeer}, {"RefreshMsgCount", "1"}});
            ui.advance(apart);
        }
        ui.advance(1);
    };
    arrive(40, 0.05);
    EXPECT_DOUBLE_EQ(offset(), bottomOffset());

    chat->core().tableView()->setContentOffset({0, 80}, false);
    arrive(10, 0.05);
    EXPECT_DOUBLE_EQ(offset(), 80);
}

// A tap on the message list puts the keyboard away; the rows' own parts
// keep their taps.
TEST_F(IMInfoTaps, ATapOnTheListPutsTheKeyboardAway) {
    storeMessage("chat", kPeer, "m1", "你好", "2", 1);
    open("chat", kPeer);
    auto* field = chat->core().textView()->internalTextView();
    field->becomeFirstResponder();
    ui.advance(1);
    ASSERT_EQ(chat->core().layout().status(), LayoutStatus::Keyboard);
    auto* table = chat->core().tableView();
    ui::testing::tap(*table, {table->bounds().width() / 2, table->bounds().maxY() - 20});
    ui.advance(1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(chat->core().layout().status(), LayoutStatus::Text);

    // On a row too, and its avatar still opens the card.
    field->becomeFirstResponder();
    ui.advance(1);
    ui::testing::tap(*cellOf("m1")->avatarButton());
    ui.advance(1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(cards, std::vector<std::string>{kPeer});
}

// A tap on the notice of a question that waits for its closing brings the
// function panel up; a plain notice takes no tap.
TEST_F(IMInfoTaps, ATapOnAQuestionsClosingNoticeRaisesTheFunctionPanel) {
    for (const char* state : {"2", "1"}) {
        SCOPED_TRACE(state);
        const std::string id = std::string("n") + state;
        ASSERT_EQ(store->TDReceivedIMToDBandMode(
                      "room", kRoom, std::string("13800000004"), id,
                      std::string("已处理完毕，请确认并结案"), std::string("kovara"),
                      std::string("2026-01-05 09:00:00"), std::string("1001"), std::string("5001"),
                      std::string("0"), std::string("kovara"), std::string("kovara"),
                      std::string("kovara"), std::string("kovara"), std::string("kovara"),
                      foundation::Json{
                          {"bizid", "Q1"}, {"qno", "N-1"}, {"subtype", "51"}, {"state", state}}),
                  0);
        open("room", kRoom, "张伟[N-1]", "Q1", true);
        auto* notice = dynamic_cast<IMRoomCell*>(cellOf(id));
        ASSERT_NE(notice, nullptr);
        ui::testing::tap(*notice->backView());
        ui.advance(1);
        EXPECT_EQ(chat->core().layout().status() == LayoutStatus::Function, std::string(state) == "2");
        nav->popToRootViewController(false);
        settle();
    }
}

// The message menu goes when the list is dragged or anything else is touched.
TEST_F(IMInfoTaps, TheMenuGoesOnADragOrATapElsewhere) {
    for (int i = 1; i <= 20; ++i)
        storeMessage("chat", kPeer, "m" + std::to_string(i), "第" + std::to_string(i) + "条", "2", i);
    open("chat", kPeer);
    ui.advance(1);
    auto& menu = ui::MenuController::shared();
    auto pressLast = [&] {
        auto* bubble = dynamic_cast<IMTextCell*>(cellOf("m20"))->itcGestureView();
        ui::testing::longPress(*bubble, ui::testing::centreOf(*bubble));
        return menu.isMenuVisible();
    };
    auto* table = chat->core().tableView();
    // Table points count from its scrolled bounds.
    const double mid = ui::testing::centreOf(*table).y;
    ASSERT_TRUE(pressLast());
    ui::testing::drag(*table, {100, mid}, {100, mid - 60});
    ui.advance(1);
    EXPECT_FALSE(menu.isMenuVisible());

    ASSERT_TRUE(pressLast());
    ui::testing::tap(*chat->core().inputBar(), {42, 22});  // between its buttons
    EXPECT_FALSE(menu.isMenuVisible());

    // A tap on the menu itself is the menu's.
    ASSERT_TRUE(pressLast());
    EXPECT_EQ(menu.visibleItems().at(0).title, "拷贝");
    const ui::Rect item = menu.menuFrame();
    ui::testing::tap(*window, {item.origin.x + 20, item.midY()});
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(ui::Pasteboard::general().string(), "第20条");
}

// The field grows with the draft up to six lines, then scrolls.
TEST_F(IMInfoTaps, TheTextFieldGrowsToSixLines) {
    open("chat", kPeer);
    auto* bar = chat->core().inputBar();
    auto heightWith = [&](int lines) {
        std::string text = "一";
        for (int i = 1; i < lines; ++i)
            text += "\n" + std::to_string(i);
        chat->core().textView()->setText(text);
        settle();
        return bar->frame().height();
    };
    const double five = heightWith(5);
    const double six = heightWith(6);
    const double eight = heightWith(8);
    EXPECT_GT(five, heightWith(4));
    EXPECT_GT(six, five);
    EXPECT_DOUBLE_EQ(eight, six);
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), chat->view()->bounds().height());
}

}  // namespace
}  // namespace chatscreen
