// A room opened from the message tab: the chat asks the room service for
// the room's members and the history server for what was said before, both
// the messaging engine's calls. Each run a new room, made by another user
// with this one in it; the sign-in shard's plain user.

#include <unistd.h>

#include <string>

#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "store/messages/ConversationRow.h"
#include "store/messages/IMDBAction.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/replies/ReplyWalk.h"

namespace integration::walk {

namespace {

using foundation::Json;

// The room of the run under way.
std::string& currentRoom() {
    static std::string room;
    return room;
}

IMListViewController* messageList(Walk& walk) {
    auto* nav = walk.tab(1);
    return nav && !nav->viewControllers().empty()
               ? dynamic_cast<IMListViewController*>(nav->viewControllers().front().get())
               : nullptr;
}

int rowOf(IMListViewController& list, const std::string& room) {
    int index = 0;
    for (const auto& row : list.listArray()) {
        if (const auto* record = std::get_if<ConversationRow>(&row); record && record->roomJID() == room)
            return index;
        ++index;
    }
    return -1;
}

// 13800000002 makes a room with the user and 13800000001 in it; its row
// comes to the message tab.
void newRoom(Walk& walk) {
    static int runs = 0;
    currentRoom() = "walkroom_" + std::to_string(::getpid()) + "_" + std::to_string(++runs);
    auto member = [](const std::string& user) {
        return Json{{"memberJID", stack().jidOf(user)}, {"role", "member"}};
    };
    const Json made = roomControl(
        "m1_chatroom_member_add",
        {{"roomJID", stack().roomJidOf(currentRoom())},
         {"userJID", stack().jidOf(kExpert)},
         {"memberlist", Json::array({member(kExpert), member(kUser), member(kAdmin)})}});
    EXPECT_EQ(made.is_object() ? made.value("status", "") : "", "0") << "the room was not made";
    auto* list = messageList(walk);
    if (!list)
        return;
    walk.expectFromServer(
        [&] {
            list->createListArray();
            return rowOf(*list, currentRoom()) >= 0;
        },
        "the room's row", std::chrono::seconds(40));
}

// The members and the messages kept for the room.
std::string roomKept(Walk&) {
    auto store = IMDBAction::instance();
    if (!store)
        return {};
    const std::string room = currentRoom();
    std::string kept = "members:";
    for (const std::string& member : store->getRoomMember(room))
        kept += " " + member;
    kept += " messages: " + std::to_string(store->getMessageCountByPhoneId(room, "groupchat"));
    return kept;
}

// The room opened from its row, its member list dropped down.
void openRoom(Walk& walk) {
    auto* list = messageList(walk);
    if (!list)
        return;
    list->createListArray();
    const int row = rowOf(*list, currentRoom());
    if (row < 0)
        return;
    walk.bendFromHere();
    list->didSelectRow(*list->listTableView(), {0, row});
    auto* chat = walk.awaitTop<IMInfoViewController>("the room's chat");
    if (!chat)
        return;
    walk.settle();
    chat->barbtnAction();
    walk.settle();
}

}  // namespace

void addRoomScenes(std::vector<Scene>& scenes) {
    Scene opened{"a room opened from the message tab", 8,
                 {"m1_chatroom_members_query", "download_group_msg"},
                 openRoom,
                 roomKept,
                 newRoom};
    opened.bendsLate = true;
    scenes.push_back(std::move(opened));
}

}  // namespace integration::walk
