// What the chat screen and the project room do alike, because the chat core
// does it for both: a row's long press opens the message menu with the
// screen as its first responder, the menu copies and deletes, an avatar's
// tap opens that person's card and a long press on a member's avatar starts
// a mention. One table of behaviours, run over both hosts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/MySingleton.h"
#include "chat/screen/cells/ChatCell.h"
#include "chat/screen/cells/IMRoomCell.h"
#include "chat/screen/cells/IMTextCell.h"
#include "chat/screen/core/ChatInputLayout.h"
#include "chat/screen/project/AssignTaskCell.h"
#include "chat/screen/project/ICTIMViewController.h"
#include "chat/screen/testing/IMInfoTest.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace chatscreen {
namespace {

// Performs the same gestures on two screens, the chat and the project room, and expects the same
// results; the test parameter says which one is up. openHost builds the screen and sets `core` and
// `screen`, and the helpers for cells, menus and row lists work through these, so they need an
// open host. The suffix is part of the room id and has to be chosen before any row is stored. The
// message menu and the pasteboard belong to the process and outlive a screen, so the tests clear
// them between steps.
constexpr const char* kMember = "13800000003";
constexpr const char* kOwn = "13800000001";

enum class Host { kChatScreen, kProjectRoom };

// The result becomes part of a test's name, so the names must differ and may contain nothing but
// letters, digits and underscores.
std::string hostName(Host host) { return host == Host::kChatScreen ? "ChatScreen" : "ProjectRoom"; }

// Adds the project room to what the base fixture offers for the chat, and pointers that let a test
// treat both alike.
class ChatHosts : public testing::IMInfoTest, public ::testing::WithParamInterface<Host> {
  protected:
    // The card opener notes the number and returns an empty screen, so a test can see whose card
    // was asked for. It has to be set before a host opens, because openHost hands it on.
    ChatHosts() {
        services->names[kMember] = "李娜";
        personCard = [this](const std::string& mobile) {
            cards.push_back(mobile);
            return std::make_shared<ui::ViewController>();
        };
    }
    // The clock runs on while the fixture is still whole, so that work still waiting can finish.
    // The room holds plain pointers to the fixture's app and notice centre, so it is let go here,
    // before those are destroyed.
    ~ChatHosts() override {
        ui::MenuController::shared().reset();
        ui.advance(120);
        room.reset();
    }

    // With the suffix "_taps" this gives "room-t_taps" or "dorva_5_p1_ab12_taps". Asked again with
    // the same suffix it names the same room, which is how a test comes back to one.
    std::string roomId() const {
        return (GetParam() == Host::kChatScreen ? "room-t" : "dorva_5_p1_ab12") + suffix;
    }

    // A member's text and an own one in the host's room, then the host
    // pushed over a root screen.
    void openHost(bool withTexts = true) {
        // Tests that store their own rows pass false, and so does a reopening that must find the
        // room as it was left.
        if (withTexts) {
            storeMessage("room", roomId(), "in" + suffix, "问一下", "2", 1, kMember);
            storeMessage("room", roomId(), "out" + suffix, "好的", "1", 2, kOwn);
        }
        // The base fixture knows how to open the chat; only the shared pointers are set here.
        if (GetParam() == Host::kChatScreen) {
            open("room", roomId(), "项目组");
            core = &chat->core();
            screen = chat.get();
            return;
        }
        ICTIMViewController::Opening opening;
        opening.imJID = roomId();
        opening.otherName = "智慧园区";
        opening.imCircleId = "P1";
        opening.imCProjectState = "1";
        ICTIMViewController::Dependencies deps;
        // Captures a copy of the shared pointer, so the store lives as long as the room may ask
        // for it.
        deps.store = [store = store] { return store; };
        deps.app = &env.app();
        deps.engine = engine_;
        deps.center = &center;
        deps.projectNotices = &center;
        deps.personCard = personCard;
        // Notes each request for the room's history instead of making it, so a test can tell that
        // none was made.
        deps.syncRoomHistory = [this](const std::string& r) { historySyncs.push_back(r); };
        deps.memberRecords = [](const std::vector<std::string>& mobiles) {
            std::vector<foundation::Json> out;
            for (const auto& m : mobiles)
                out.push_back({{"mobile", m}, {"name", m}, {"deptname", "研发部"}});
            return out;
        };
        room = std::make_shared<ICTIMViewController>(std::move(opening), std::move(deps));
        // A plain screen lies underneath, so the host is a pushed screen as in the app and cards
        // can be pushed and popped above it.
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = ui.showWindow(nav);
        nav->pushViewController(room, false);
        ui.advance(1);
        core = &room->core();
        screen = room.get();
    }

    // Null when the row is missing or is drawn by another kind of cell. The caller does not own
    // the cell.
    ChatCell* cellOf(const std::string& id) {
        const auto index = core->rows().indexOf(id);
        return index ? dynamic_cast<ChatCell*>(core->rows().cellAt(*index).get()) : nullptr;
    }
    // The ids in the order of the list, so a comparison checks the order as well as the content.
    std::vector<std::string> shown() {
        std::vector<std::string> ids;
        for (const auto& row : core->rows().rows())
            ids.push_back(row.mMessageID.value_or(""));
        return ids;
    }
    // Long-presses a row's bubble as a finger would; the titles the menu shows.
    std::vector<std::string> pressBubble(const std::string& id) {
        // Only text rows have this bubble. For anything else the list is empty, which fails the
        // caller's comparison instead of crashing.
        auto* text = dynamic_cast<IMTextCell*>(cellOf(id));
        if (!text)
            return {};
        auto* bubble = text->itcGestureView();
        // The menu stays open afterwards; chooseItem relies on that.
        ui::testing::longPress(*bubble, ui::testing::centreOf(*bubble));
        std::vector<std::string> titles;
        for (const auto& item : ui::MenuController::shared().visibleItems())
            titles.push_back(item.title);
        return titles;
    }
    // Searches by title because an item's position depends on the kind of row. False when no menu
    // is open or it lacks the item.
    bool chooseItem(const std::string& title) {
        auto& menu = ui::MenuController::shared();
        const auto items = menu.visibleItems();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].title == title)
                return menu.performItem(i);
        }
        return false;
    }

    std::shared_ptr<ICTIMViewController> room;
    // Points into the chat or the room, whichever is open, and is stale from the moment that
    // screen is destroyed until the next one is opened.
    chatcore::ChatCore* core = nullptr;
    ui::ViewController* screen = nullptr;
    std::vector<std::string> cards;
    std::string suffix;
};

// The name is printed with a failure, since all behaviours run inside one test.
struct Behaviour {
    const char* name;
    std::function<void()> run;
};

TEST_P(ChatHosts, TheCoresBehaviourIsTheSameInBothHosts) {
    // A failed ASSERT in one of these functions leaves only that function, so the clearing up
    // after it still runs and the next behaviour starts clean.
    const Behaviour behaviours[] = {
        {"a long press shows the menu over the screen as its first responder",
         [this] {
             EXPECT_EQ(pressBubble("in" + suffix), (std::vector<std::string>{"拷贝", "删除", "删除全部"}));
             EXPECT_TRUE(screen->isFirstResponder());
         }},
        {"copy puts the text on the pasteboard",
         [this] {
             // Emptied first, so that a text copied earlier cannot pass for this one.
             ui::Pasteboard::general().setString("");
             pressBubble("in" + suffix);
             ASSERT_TRUE(chooseItem("拷贝"));
             EXPECT_EQ(ui::Pasteboard::general().string(), "问一下");
         }},
        {"delete removes the pressed message from the list and the store",
         [this] {
             pressBubble("in" + suffix);
             ASSERT_TRUE(chooseItem("删除"));
             EXPECT_EQ(shown(), std::vector<std::string>{"out" + suffix});
             // The store answers an unknown id with a record that has no id, which is how a
             // deleted message is recognised.
             EXPECT_EQ(store->GetOneMessageInfoByID("in" + suffix).mMessageID, std::nullopt);
         }},
        {"delete all empties the conversation",
         [this] {
             pressBubble("out" + suffix);
             ASSERT_TRUE(chooseItem("删除全部"));
             EXPECT_TRUE(shown().empty());
             EXPECT_EQ(store->getMessageCountByPhoneId(roomId(), "room"), 0);
         }},
        {"an avatar's tap opens that person's card, the own avatar the user's",
         [this] {
             ui::testing::tap(*cellOf("in" + suffix)->avatarButton());
             ui.advance(1);
             EXPECT_EQ(cards, std::vector<std::string>{kMember});
             // The card now covers the host; it has to go before the second avatar can be tapped.
             nav->popViewController(false);
             ui.advance(1);
             ui::testing::tap(*cellOf("out" + suffix)->avatarButton());
             ui.advance(1);
             // The list was not cleared in between, so it shows both taps in order.
             EXPECT_EQ(cards, (std::vector<std::string>{kMember, kOwn}));
         }},
        {"a long press on a member's avatar writes the mention and opens no card",
         [this] {
             auto* avatar = cellOf("in" + suffix)->avatarButton();
             // The avatar also answers a tap with a card, so the empty card list shows that the
             // press was not taken for one as well.
             ui::testing::longPress(*avatar, ui::testing::centreOf(*avatar));
             ui.advance(1);
             EXPECT_EQ(core->textView()->text(), "@" + env.app().nameFromDBMobile(kMember) + " ");
             EXPECT_TRUE(cards.empty());
         }},
        {"a message that took the server's later time moves below the rows before it",
         [this] {
             const std::string date = "2026-01-05 09:00:00";
             // The store is changed first and the notice sent second. The row had come before the
             // own one; with the later time it must end up after it.
             ASSERT_EQ(store->changeDate(date, "in" + suffix), 0);
             center.post("IMchangeMessageDate", foundation::Json::array({"in" + suffix, date}));
             ui.advance(1);
             EXPECT_EQ(shown(), (std::vector<std::string>{"out" + suffix, "in" + suffix}));
         }},
    };
    int round = 0;
    for (const auto& behaviour : behaviours) {
        SCOPED_TRACE(behaviour.name);
        // Each behaviour in a room of its own, on a fresh screen.
        suffix = "_" + std::to_string(++round);
        openHost();
        behaviour.run();
        ui::MenuController::shared().reset();
        // The navigation and the window hold the screen too, so all of these references have to go
        // before it can be destroyed. `core` and `screen` are not usable until openHost sets them
        // again.
        nav.reset();
        window.reset();
        chat.reset();
        room.reset();
        cards.clear();
        ui.advance(1);
    }
}

// The taps a host's own rows take. The notice of a question waiting for its
// closing raises the "+" panel in the question's chat, where the closing
// is; the project room's notices (whatever their state) and its task card
// take the message menu and, on the card, the avatar's, and a tap on them
// does nothing.
TEST_P(ChatHosts, NoticesAndCardsTakeTheirHostsTaps) {
    suffix = "_taps";
    const bool chatScreen = GetParam() == Host::kChatScreen;
    // Stores a row with the extra fields that notices and tasks carry. The minute becomes part of
    // the time, so 1 gives 08:01:00 and a later row needs a higher one.
    auto storeRow = [&](const std::string& id, const std::string& text, const std::string& style,
                        const std::string& from, const std::string& sender, foundation::Json fields,
                        int minute) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 08:%02d:00", minute);
        ASSERT_EQ(store->TDReceivedIMToDBandMode("room", roomId(), sender, id, text, "kovara",
                                                 std::string(date), style, from, "0", "kovara",
                                                 "kovara", "kovara", "kovara", "kovara", fields),
                  0);
    };
    if (chatScreen) {
        storeRow("notice", "已处理完毕，请确认并结案", "1001", "5001", kMember,
                 {{"bizid", "Q1"}, {"qno", "N-1"}, {"subtype", "51"}, {"state", "2"}}, 1);
        // The question's id and state have to be part of the opening, which openHost does not
        // offer, so the chat is pushed by hand and the two pointers are set as openHost would.
        IMChatOpening opening;
        opening.imMode = "room";
        opening.imJID = roomId();
        opening.otherName = "李娜[N-1]";
        opening.queId = "Q1";
        opening.queState = "2";
        opening.isShowQuestionMsg = true;
        push(opening);
        core = &chat->core();
        screen = chat.get();
    } else {
        storeRow("notice", "项目验收完成，申请结案", "1006", "2", kMember,
                 {{"bizid", "P1"}, {"subtype", "3"}, {"state", "2"}, {"qno", "Q1"}}, 1);
        // Differs from the notice above in its subtype and state, and is drawn as a task card.
        storeRow("task", "完成园区门禁方案设计", "1006", "2", kMember,
                 {{"bizid", "P1"}, {"subtype", "2"}, {"state", "9"}, {"qno", "Q1"}}, 2);
        openHost(false);
    }
    auto* notice = dynamic_cast<IMRoomCell*>(cellOf("notice"));
    ASSERT_NE(notice, nullptr);
    auto* task = dynamic_cast<AssignTaskCell*>(cellOf("task"));
    // The task row exists in the project room only, so a null pointer is right in the chat.
    ASSERT_EQ(task != nullptr, !chatScreen);
    auto& menu = ui::MenuController::shared();
    auto panelUp = [&] { return core->layout().status() == chatcore::LayoutStatus::Function; };
    auto topIsHost = [&] { return nav->topViewController() == screen; };

    // The functions use the pointers found above by reference and run before this test returns.
    // Those marked as for the card are skipped in the chat, where `task` is null.
    const struct {
        const char* name;
        bool onCard;  // the project room's task card only
        std::function<void()> run;
    } taps[] = {
        {"a tap on the notice raises the panel in the question's chat only", false,
         [&] {
             ui::testing::tap(*notice->backView());
             ui.advance(1);
             // One check for two outcomes: the panel must be up in the question's chat and must
             // stay down in the project room.
             EXPECT_EQ(panelUp(), chatScreen);
             EXPECT_FALSE(menu.isMenuVisible());
         }},
        {"a long press on the notice opens the menu", false,
         [&] {
             ui::testing::longPress(*notice->backView(),
                                    ui::testing::centreOf(*notice->backView()));
             EXPECT_TRUE(menu.isMenuVisible());
         }},
        {"a tap on the task card does nothing", true,
         [&] {
             ui::testing::tap(*task->assignTaskView());
             ui.advance(1);
             EXPECT_FALSE(panelUp());
             EXPECT_FALSE(menu.isMenuVisible());
             EXPECT_TRUE(topIsHost());
             EXPECT_TRUE(cards.empty());
         }},
        {"a long press on the task card opens the menu", true,
         [&] {
             ui::testing::longPress(*task->assignTaskView(),
                                    ui::testing::centreOf(*task->assignTaskView()));
             EXPECT_TRUE(menu.isMenuVisible());
         }},
        {"the task card's avatar opens its assigner's card", true,
         [&] {
             ui::testing::tap(*task->avatarButton());
             ui.advance(1);
             // The member was stored as the sender of the task, so it is the member's card that
             // opens.
             EXPECT_EQ(cards, std::vector<std::string>{kMember});
             nav->popViewController(false);
             ui.advance(1);
         }},
    };
    for (const auto& tap : taps) {
        if (tap.onCard && chatScreen)
            continue;
        SCOPED_TRACE(tap.name);
        tap.run();
        // Back to rest: menu away, panel down.
        menu.reset();
        // The panel would otherwise still be up when the next entry expects it down.
        core->putAway();
        ui.advance(1);
        cards.clear();
    }
}

// Delete all takes every row the host shows, the project room's tasks,
// stages and close requests with its texts, remembers them as deleted and
// marks the room as loaded: opening it again shows it empty and asks the
// server for nothing.
TEST_P(ChatHosts, DeleteAllLeavesNothingToComeBack) {
    suffix = "_all";
    // Built after the suffix is set, as the ids contain it. They are the two texts that openHost
    // stores; the project room adds three more.
    std::vector<std::string> ids = {"in" + suffix, "out" + suffix};
    if (GetParam() == Host::kProjectRoom) {
        int minute = 3;
        // These get the times 08:03, 08:04 and 08:05.
        for (const auto& [id, subtype, text] :
             std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"task", "2", "完成园区门禁方案设计"},
                 {"stage", "6", "阶段：方案"},
                 {"close", "1", "项目验收完成，申请结案"}}) {
            char date[32];
            std::snprintf(date, sizeof date, "2026-01-05 08:%02d:00", minute++);
            ASSERT_EQ(store->TDReceivedIMToDBandMode(
                          "room", roomId(), kMember, id, text, "2", std::string(date), "1006",
                          "2", "0", "0", "kovara", "kovara", "kovara", "kovara",
                          {{"bizid", "P1"}, {"subtype", subtype}, {"state", "9"}, {"qno", "Q1"}}),
                      0);
            ids.push_back(id);
        }
    }
    openHost();
    // Two rows in the chat, five in the project room. Both the screen and the store have to hold
    // them all, or the deletion below would prove less than it seems to.
    ASSERT_EQ(core->rows().size(), static_cast<int>(ids.size()));
    ASSERT_EQ(store->getICTMessageCountByRoomJID(roomId()), static_cast<int>(ids.size()));
    // The newest row is pressed (in the project room a notice, which has
    // no bubble to press: the menu's action is asked for directly).
    core->menu().press(core->rows().row(core->rows().size() - 1));
    // Acts on the row pressed in the line before, without the menu being on screen.
    ASSERT_TRUE(core->performMenuAction(chatcore::ChatMessageMenu::kDeleteAllAction));

    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(store->getICTMessageCountByRoomJID(roomId()), 0);
    // The rows are gone, but their ids must still be known as deleted.
    for (const auto& id : ids)
        EXPECT_TRUE(store->isDeletedMessageID(id)) << id;
    EXPECT_NE(store->TDCountOfLoadedAllRoom(roomId(), std::string("1")), 0);

    ui::MenuController::shared().reset();
    nav.reset();
    window.reset();
    chat.reset();
    room.reset();
    ui.advance(1);
    // The first opening may have asked for the history; only what the second one asks counts.
    historySyncs.clear();
    // The suffix is unchanged, so this is the same room, and no new texts are stored in it.
    openHost(false);
    EXPECT_EQ(core->rows().size(), 0);
    EXPECT_TRUE(historySyncs.empty());
}

// A page holds only the beginning of a long text; what leaves the row (copy,
// the favourites) takes all of it.
TEST_P(ChatHosts, ALongTextLeavesItsRowWhole) {
    suffix = "_long";
    std::string huge;
    // Adds whole sentences until at least 65536 bytes are reached, so the text ends on a complete
    // character.
    while (huge.size() < 64 * 1024)
        huge += "这个方案我看了，整体没问题。Let's meet at 3pm. ";
    storeMessage("room", roomId(), "long" + suffix, huge, "2", 3, kMember);
    openHost();
    const auto index = core->rows().indexOf("long" + suffix);
    ASSERT_TRUE(index);
    // The flag tells the rest of the code that the row's text is only a part and the whole has to
    // come from the store.
    EXPECT_TRUE(core->rows().row(*index).mMessageCut);
    EXPECT_LT(core->rows().row(*index).mMessage.value_or("").size(), huge.size());

    ui::Pasteboard::general().setString("");
    // The bubble is taller than the screen: the press is the core's own.
    core->longPressRow("long" + suffix, {10, 10});
    ASSERT_TRUE(chooseItem("拷贝"));
    EXPECT_EQ(ui::Pasteboard::general().string(), huge);

    // Takes positions in the list and not message ids.
    core->IMCollectMessage(foundation::Json::array({*index}));
    // Without this flag a missing favourite would go unnoticed, as the loop would simply find
    // nothing to compare.
    bool kept = false;
    for (const MessageInfo& row : store->getMessageCollectInfoList()) {
        if (row.mMessageID == "long" + suffix) {
            kept = true;
            EXPECT_EQ(row.mMessage, huge);
        }
    }
    EXPECT_TRUE(kept);
}

// A draft that grows to several lines pushes the bar up over the list; the
// newest row stays in sight above it.
TEST_P(ChatHosts, AGrowingDraftKeepsTheNewestRowInSight) {
    suffix = "_draft";
    // The times run from 10 to 39, after the two texts of openHost, so m29 is the newest row.
    for (int i = 0; i < 30; ++i)
        storeMessage("room", roomId(), "m" + std::to_string(i) + suffix, "第" + std::to_string(i) + "条",
                     "2", 10 + i, kMember);
    openHost();
    ui.advance(1);
    ui::TableView& list = *core->tableView();
    // This and barTop convert to the same coordinates, so an edge in the scrolled list can be
    // compared with one of the bar. If the row is missing, the failure is noted and row 0 is used
    // to get through.
    auto newestBottom = [&] {
        const auto last = core->rows().indexOf("m29" + suffix);
        EXPECT_TRUE(last);
        return list.convertRect(list.rectForRow({0, last ? static_cast<int>(*last) : 0}), nullptr).maxY();
    };
    auto barTop = [&] {
        ui::View* bar = core->inputBar();
        return bar->convertRect(bar->bounds(), nullptr).minY();
    };
    // Makes sure the row was in sight to begin with, so that a failure further down is due to the
    // growing bar.
    ASSERT_LE(newestBottom(), barTop() + 0.5);
    std::string draft;
    // Thirty times ten characters without a line break: the 300 characters get their lines from
    // wrapping alone.
    for (int i = 0; i < 30; ++i)
        draft += "这是一段很长的草稿，";
    core->textView()->setText(draft);
    ui.advance(1);
    EXPECT_LE(newestBottom(), barTop() + 0.5) << "the grown bar hides the newest row";
}

// Runs each of the five tests above once per host, ten in all, under names that end in /ChatScreen
// or /ProjectRoom.
INSTANTIATE_TEST_SUITE_P(BothHosts, ChatHosts, ::testing::Values(Host::kChatScreen, Host::kProjectRoom),
                         [](const ::testing::TestParamInfo<Host>& info) { return hostName(info.param); });

}  // namespace
}  // namespace chatscreen
