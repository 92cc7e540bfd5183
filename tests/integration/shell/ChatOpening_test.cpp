// Opening and leaving chats in the whole app on the stack, as a new user
// does it: 李娜 (13800000003) signs in with the company directory, is
// invited to a room by 王芳 through the room service, opens the room from
// the message tab, drops its member list down and starts a one-to-one chat
// with 张伟 from his row; back returns to the list, and the server has the
// room's read report. The search then finds 刘洋 in the directory and opens
// a chat with him under the title bar; back shows the results again.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/TDShowInfoMemListCell.h"
#include "chat/screen/TDShowInfoMemberListView.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/Waits.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kUser = "13800000003";   // 李娜
const std::string kOwner = "13800000002";  // 王芳
const std::string kPeer = "13800000001";   // 张伟
const std::string kFound = "13800000004";  // 刘洋


const ConversationRow* rowOf(IMListViewController& list, const std::string& room) {
    for (const auto& row : list.listArray())
        if (const auto* record = std::get_if<ConversationRow>(&row);
            record && record->roomJID() == room)
            return record;
    return nullptr;
}

TEST(ChatOpening, ANewUserOpensOneToOneChatsFromARoomsMembersAndFromTheSearch) {
    if (!stack().hasDevserver())
        GTEST_SKIP() << "devserver not built";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kUser, true);
    ASSERT_TRUE(delegate);
    // Whatever the test's end, the app stops before its folder goes.
    struct Quit {
        AppDelegate& app;
        ~Quit() { shell::quitApp(app, MySingleton::instance()); }
    } quit{*delegate};
    delegate->setSelectedBar(1);
    foundation::RunLoop::main().runUntilIdle();
    auto* nav = dynamic_cast<ui::NavigationController*>(delegate->getTabbarViewControllers().at(1).get());
    ASSERT_NE(nav, nullptr);
    auto list = std::dynamic_pointer_cast<IMListViewController>(nav->viewControllers().front());
    ASSERT_NE(list, nullptr);

    // 王芳 adds the user and 张伟 to her room: the invitation comes through
    // the messaging server and the room shows in the message tab.
    const std::string room = "chatopen_" + std::to_string(::getpid());
    const std::string roomJid = stack().roomJidOf(room);
    auto member = [](const std::string& user) {
        return Json{{"memberJID", stack().jidOf(user)}, {"role", "member"}};
    };
    ASSERT_EQ(roomControl("m1_chatroom_member_add",
                          {{"roomJID", roomJid},
                           {"userJID", stack().jidOf(kOwner)},
                           {"memberlist", Json::array({member(kOwner), member(kUser), member(kPeer)})}})
                  .value("status", ""),
              "0");
    ASSERT_TRUE(waitUntil([&] {
        list->createListArray();
        return rowOf(*list, room) != nullptr;
    })) << "the room's row in the message tab";

    // The room opens from its row; its title drops the member list down.
    int index = 0;
    for (const auto& row : list->listArray()) {
        if (const auto* record = std::get_if<ConversationRow>(&row);
            record && record->roomJID() == room)
            break;
        ++index;
    }
    list->didSelectRow(*list->listTableView(), {0, index});
    IMInfoViewController* roomChat = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        roomChat = dynamic_cast<IMInfoViewController*>(nav->topViewController());
        return roomChat && roomChat->roomMemberInfo().size() == 3;
    })) << "the room's members from the room service";
    // Screens slide in real time, and a touch during a slide is the slide's.
    ASSERT_EQ(waitForTop<IMInfoViewController>(*nav), roomChat);
    ASSERT_TRUE(waitUntilStill(*roomChat->view()));
    // Held here: a tap that opens 张伟's chat late takes the room chat off
    // the stack while the loop below may still look at its list.
    const std::shared_ptr<ui::ViewController> keepRoomChat = nav->viewControllers().back();
    roomChat->barbtnAction();
    // 张伟's row in the dropped-down list, as it is drawn now.
    auto peerRowNow = [&]() -> TDShowInfoMemListCell* {
        auto* members = roomChat->showInfoMemberListView();
        for (int i = 0; i < 3 && members->getMemberViewIsShowOrHidden(); ++i)
            if (auto* cell = dynamic_cast<TDShowInfoMemListCell*>(members->tableView()->cellForRow({0, i}));
                cell && cell->nameLabel()->text() == "张伟")
                return cell;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return peerRowNow() != nullptr; }));
    ASSERT_FALSE(peerRowNow()->chatButton()->isHidden());
    // 张伟's chat, on the message tab with its title and back button. The
    // list redraws its rows when the members' details come from the server;
    // a tap that a redraw took from under the finger is tapped again, as a
    // user would.
    IMInfoViewController* peerChat = nullptr;
    auto peerChatOpen = [&] {
        peerChat = dynamic_cast<IMInfoViewController*>(nav->topViewController());
        return peerChat && peerChat->imJID == kPeer && nav->viewControllers().size() == 2;
    };
    for (int attempt = 0; attempt < 3 && !peerChatOpen(); ++attempt) {
        TDShowInfoMemListCell* peerRow = nullptr;
        ASSERT_TRUE(waitUntil([&] { return peerChatOpen() || (peerRow = peerRowNow()) != nullptr; }));
        if (peerChatOpen())
            break;
        if (!peerRow)
            break;
        ASSERT_TRUE(waitUntilStill(*peerRow));
        ui::testing::tap(*peerRow->chatButton());
        waitUntil(peerChatOpen, std::chrono::seconds(attempt == 2 ? 60 : 20));
    }
    ASSERT_TRUE(peerChatOpen()) << "on top: " << (peerChat ? "a chat with " + peerChat->imJID : std::string("no chat"));
    EXPECT_EQ(peerChat->imMode, "chat");
    EXPECT_EQ(peerChat->otherName, "张伟");
    EXPECT_EQ(delegate->getSelectedIndex(), 1);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    ASSERT_NE(peerChat->navigationItem().leftBarButtonItem(), nullptr);
    peerChat->backAction();
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list.get(); }));

    // Leaving the room told the server it was read.
    auto reported = std::make_shared<std::optional<Json>>();
    JsonRpcMethods::instance().JsonQueryMessageStatusAndCallBack(
        [reported](const Json& reply, const foundation::Status&) { *reported = reply; });
    ASSERT_TRUE(waitUntil([&] { return reported->has_value(); }));
    EXPECT_NE((*reported)->dump().find("groupchat#" + room), std::string::npos) << (*reported)->dump();

    // The search finds a colleague in the directory; the result opens his
    // chat under the title bar, and back shows the results again.
    list->searchBar()->becomeFirstResponder();
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(nav->isNavigationBarHidden());
    ui::Keyboard::shared().insertText(kFound);
    ASSERT_TRUE(waitUntil([&] { return !list->searchArray().empty(); }));
    int found = -1;
    for (std::size_t i = 0; i < list->searchArray().size(); ++i)
        if (list->searchArray()[i].phoneJID() == kFound)
            found = static_cast<int>(i);
    ASSERT_GE(found, 0);
    EXPECT_EQ(list->searchArray()[found].message(), "企业通讯录搜索结果");
    ASSERT_TRUE(waitUntilStill(*list->searchBar()));
    ASSERT_TRUE(waitUntilStill(*list->searchResultsTableView()));
    // Where a view is once the layout the bar's hiding or showing asked for
    // is done: it waits for the next frame, which a busy machine draws late.
    auto inWindow = [&](ui::View& view) {
        nav->view()->layoutIfNeeded();
        return view.convertRect(view.bounds(), nullptr);
    };
    const ui::Rect barBefore = inWindow(*list->searchBar());
    const ui::Rect resultsBefore = inWindow(*list->searchResultsTableView());
    list->didSelectRow(*list->searchResultsTableView(), {0, found});
    IMInfoViewController* foundChat = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        foundChat = dynamic_cast<IMInfoViewController*>(nav->topViewController());
        return foundChat && foundChat->imJID == kFound;
    }));
    EXPECT_EQ(foundChat->otherName, "刘洋");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_GT(foundChat->view()->frame().origin.y, 0);
    foundChat->backAction();
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list.get(); }));
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(list->searchDC()->isShowingResults());
    // The search bar and the results under it are where they were.
    ASSERT_TRUE(waitUntilStill(*list->searchBar()));
    ASSERT_TRUE(waitUntilStill(*list->searchResultsTableView()));
    EXPECT_EQ(inWindow(*list->searchBar()), barBefore);
    EXPECT_EQ(inWindow(*list->searchResultsTableView()), resultsBefore);
}

}  // namespace
}  // namespace integration
