/*
 * Runs a room creation step by step against the real message store, with the server, the engine
 * and the screen replaced by a host that records the calls. Nothing answers by itself: a test
 * posts the create and member-add notices through the notification center and calls the kept save
 * reply by hand, so it can look at the state between two steps. The order is start, roomMade,
 * membersAdded, then saveReply. The failure cases stop this chain at one step and check what stays
 * in the store, in the engine and on the screen.
 */
#include "experts/ExpertRoomCreation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/messages/testing/MessageStoreTest.h"

namespace experts {
namespace {

using foundation::Json;

// The server, the engine and the screen as recordings; the store is real.
class RecordingHost : public ExpertRoomHost {
  public:
    explicit RecordingHost(IMDBAction& store) : store_(store) {}
    std::string userMobile() override { return "13800000001"; }
    std::string nameOf(const std::string& mobile) override {
        if (mobile == "13800000001")
            return "王:经理";  // a name with the list's separators
        if (mobile == "13900000002")
            return "李,四";
        // Takes the last digit, so 13900000003 becomes 专家3, a name without separators beside the
        // two that have them.
        return "专家" + mobile.substr(mobile.size() - 1);
    }
    std::string imServer() override { return "kovara.local"; }
    std::string conferenceHost() override { return "conference.kovara.local"; }
    std::string creationRecord() override { return "13800000001_C_20260105093000_1.0"; }
    std::string nowText() override { return "2026-01-05 09:30:00"; }
    IMDBAction& store() override { return store_; }
    void createGroup(const Json& input) override { created.push_back(input); }
    void addMembers(const Json& input, const std::vector<std::string>& members) override {
        added.push_back(input);
        addedMembers = members;
    }
    void saveExpertGroup(const std::string& groupId, const std::string& user, const Json& dic,
                         SaveReply reply) override {
        saved.push_back({{"group", groupId}, {"user", user}, {"dic", dic}});
        // Kept and not called, so the creation stays in its saving step until a test gives the
        // answer.
        saveReply = std::move(reply);
    }
    void leaveRoom(const std::string& room) override { engine.push_back("leave " + room); }
    void joinRoom(const std::string& room) override { engine.push_back("join " + room); }
    // A show adds one and an end takes one away, so 0 means the waits are balanced and an end
    // without its show would give -1.
    void showWaiting(const std::string&) override { ++waiting; }
    void endWaiting() override { --waiting; }
    void alert(const std::string& title, const std::string& message, const std::string&) override {
        alerts.push_back(title + "|" + message);
    }
    void openRoom(const std::string& room) override { opened.push_back(room); }

    std::vector<Json> created, added, saved;
    std::vector<std::string> addedMembers, engine, alerts, opened;
    SaveReply saveReply;
    int waiting = 0;

  private:
    IMDBAction& store_;
};

class RoomCreation : public MessageStoreTest {
  public:
    // Declared before the creation, which is handed the center and the host by reference: members
    // are destroyed in reverse order, so the fixture lets go of the creation first.
    foundation::NotificationCenter center;
    std::unique_ptr<RecordingHost> host;
    std::shared_ptr<ExpertRoomCreation> creation;
    const std::vector<std::string> experts{"13900000002", "13900000003"};
    const std::string room = "dv_2_13800000001_0_ab12_cd34ef56";

    void SetUp() override {
        MessageStoreTest::SetUp();
        host = std::make_unique<RecordingHost>(*store);
        creation = ExpertRoomCreation::create(*host, center);
    }
    void roomMade(const std::string& id = {}) {
        center.post("CreateGroupCompleteNotice",
                    Json{{"json_notice_status", "0"}, {"json_notice_groupId", id.empty() ? room : id}});
    }
    // The roomJID here is the room id with the conference host after it, while the create notice
    // carries the bare id; the creation has to match the two.
    void membersAdded(const std::string& status, const std::string& id = {}) {
        center.post("ContactsAddMemberCompleteNotice",
                    Json{{"status", status},
                         {"roomJID", (id.empty() ? room : id) + "@conference.kovara.local"},
                         {"memberlist", experts}});
    }
};

TEST_F(RoomCreation, TheWholeChainWritesTheRowsAndOpensTheRoom) {
    ASSERT_TRUE(creation->start(experts));
    ASSERT_EQ(host->created.size(), 1u);
    EXPECT_EQ(host->created[0]["roomPreStr"], "dv_2_13800000001_0");
    // The subject joins the owner's name and the first ticked expert's name with ＠. The second
    // expert is left out, and the separators inside the names stay as they are, unlike in the
    // member list below.
    EXPECT_EQ(host->created[0]["16_subject"], "王:经理＠李,四");
    EXPECT_EQ(host->waiting, 1);

    roomMade();
    // Only the owner has a row at this point; the experts must not be listed before the server has
    // answered their add.
    EXPECT_EQ(store->getRoomMember(room), std::vector<std::string>{"13800000001"});
    EXPECT_EQ(store->getroomsubject(room), "王:经理＠李,四");
    EXPECT_EQ(store->getAttSaveByJid(room), "yes");
    EXPECT_EQ(host->engine, (std::vector<std::string>{"leave " + room, "join " + room}));
    ASSERT_EQ(host->added.size(), 1u);
    EXPECT_EQ(host->added[0]["roomJID"], room + "@conference.kovara.local");
    EXPECT_EQ(host->addedMembers, experts);

    membersAdded("0");
    // The wait ends with the member answer, before the save is answered, so the save runs without
    // the waiting view.
    EXPECT_EQ(host->waiting, 0);
    ASSERT_EQ(host->saved.size(), 1u);
    const Json& dic = host->saved[0]["dic"];
    EXPECT_EQ(dic["chief"], "13900000002");
    // Separators inside names cannot split the list.
    EXPECT_EQ(dic["mlist"], "王：经理:13800000001,李，四:13900000002,专家3:13900000003");
    // The room opens only on this answer, which needs both a good transport status and a "0" in
    // the reply.
    host->saveReply(Json{{"status", "0"}}, foundation::Status::ok());
    EXPECT_EQ(host->opened, std::vector<std::string>{room});
    EXPECT_EQ(store->getRoomMember(room),
              (std::vector<std::string>{"13800000001", "13900000002", "13900000003"}));
    EXPECT_FALSE(creation->running());
}

TEST_F(RoomCreation, OnePressMakesOneRoom) {
    ASSERT_TRUE(creation->start(experts));
    EXPECT_FALSE(creation->start(experts));
    // A second creation on the same host and center is idle, so this false comes from the empty
    // list and not from the run in progress.
    EXPECT_FALSE(ExpertRoomCreation::create(*host, center)->start({}));
    EXPECT_EQ(host->created.size(), 1u);
}

TEST_F(RoomCreation, AnotherRoomsMemberNoticeIsNotOurs) {
    creation->start(experts);
    roomMade();
    // The status is a success, so only the room id can make the creation pass it over: the wait
    // goes on and no save is sent.
    membersAdded("0", "gz_other");
    EXPECT_EQ(host->waiting, 1);
    EXPECT_TRUE(host->saved.empty());
    membersAdded("0");
    EXPECT_EQ(host->saved.size(), 1u);
}

// A refused creation leaves nothing. Once the room stands on the server it
// stays here too, with the members the server took, so its owner sees it and
// can invite again; it only does not open.
TEST_F(RoomCreation, FailuresEndTheWaitAndKeepWhatTheServerHas) {
    const std::vector<std::string> none;
    const std::vector<std::string> owner{"13800000001"};
    const std::vector<std::string> everyone{"13800000001", "13900000002", "13900000003"};
    struct Case {
        const char* step;
        std::function<void(RoomCreation&)> fail;
        const char* alert;  // nothing: no alert
        // A reference, so the lists are named locals above the table and outlive it.
        const std::vector<std::string>& members;
    };
    const Case cases[] = {
        {"creation refused", [](RoomCreation& t) {
             t.center.post("CreateGroupCompleteNotice", Json{{"json_notice_status", "1"}});
         }, "|当前服务器繁忙或网络异常,请稍后再试!", none},
        {"transport", [](RoomCreation& t) {
             t.center.post("CreateGroupCompleteNotice",
                           Json{{"json_notice_status", "Json_Request_Error"}});
         }, "|连接失败，请检查你的网络设置。", none},
        {"an answer nobody can read", [](RoomCreation& t) {
             // The same status as the case before, but the added fault changes the alert from the
             // network text to the busy text.
             t.center.post("CreateGroupCompleteNotice",
                           Json{{"json_notice_status", "Json_Request_Error"}, {"json_notice_fault", "malformed"}});
         }, "|当前服务器繁忙或网络异常,请稍后再试!", none},
        {"member add", [](RoomCreation& t) { t.roomMade(); t.membersAdded("1"); },
         "|您已创建了专家讨论组,但邀请好友失败了,您可以重新邀请Ta.", owner},
        {"member add not allowed", [](RoomCreation& t) { t.roomMade(); t.membersAdded("2"); },
         nullptr, owner},
        {"save refused", [](RoomCreation& t) {
             t.roomMade();
             t.membersAdded("0");
             t.host->saveReply(Json{{"status", "1"}, {"desc", "保存失败"}}, foundation::Status::ok());
         }, "温馨提示|保存失败", everyone},
        {"save transport", [](RoomCreation& t) {
             t.roomMade();
             t.membersAdded("0");
             t.host->saveReply(Json(), foundation::Status::error("down"));
         }, "温馨提示|网络错误，请检查网络设置！", everyone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The cases share one room id, so the rows left by the case before have to go first, or a
        // refused creation would seem to have left members.
        store->deleteRoomJid(room);
        store->deleteAttByRoomJid(room);
        host = std::make_unique<RecordingHost>(*store);
        creation = ExpertRoomCreation::create(*host, center);
        ASSERT_TRUE(creation->start(experts));
        c.fail(*this);
        EXPECT_EQ(host->waiting, 0);
        EXPECT_EQ(host->alerts,
                  c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
        EXPECT_EQ(store->getRoomMember(room), c.members);
        EXPECT_EQ(store->isHaveJIDInTable4(room), !c.members.empty());
        EXPECT_TRUE(host->opened.empty());
        // The single leave is the one that comes before the join; a second would mean that the
        // failure took the engine out of a kept room.
        EXPECT_EQ(std::count(host->engine.begin(), host->engine.end(), "leave " + room),
                  c.members.empty() ? 0 : 1)
            << "the engine stays in a room that stays";
        EXPECT_FALSE(creation->running());  // a new press may try again
    }
}

}  // namespace
}  // namespace experts
