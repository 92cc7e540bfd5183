// A hostile peer against the app on the real stack: an engine with the app's
// extensions signs in as the victim, and the test's own XMPP client (and,
// where the server itself would carry a stanza, the admin API) tries what a
// hostile member of the system would: forged notices in a real room and in a
// room of its own, a forged roster, a subscription request, an avatar flood,
// words said into an ended expert group, hostile bodies and file addresses,
// a flood with repeated ids, odd room names and nested stanzas. Each case of
// the table leaves the app alive (a later message from a friend still
// arrives), nothing forged stored or listed, the store whole, and nothing
// stored before it lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "messaging/rooms/RoomInvitations.h"
#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/XMPPDelegate.h"
#include "messaging/system/SystemMessages.h"
#include "platform/foundation/Json.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/RoomControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/XmppTestClient.h"
#include "tests/integration/questions/AppExtensionsRig.h"

namespace integration {
namespace {

using foundation::Json;

// Header of the extension bodies the tests write; fields follow it as "|||name=value". It must
// stay defined before kQ, since constants of one source file are initialised in the order they
// stand and kQ copies its text.
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kQ = kExt + "|||type=1001";
// Ready XML, put into stanzas as it stands, both by the test's own client and, as the "xml" field,
// through the admin API. Passing it through xmlEscape would turn the element into text.
const std::string kDevice = "<x xmlns='jabber:x:vesko_devicetype' value='1'/>";
constexpr const char* kMucNs = "http://jabber.org/protocol/muc";

// Builds a one-to-one message. Only the body is escaped, so hostile text arrives as text; `to`,
// `id` and `extra` go in raw. Ids must hold no apostrophe, which next() keeps to (a prefix, a
// hyphen and a number), and `extra` must be well-formed XML, or the server would end the stream
// for a reason the case does not test.
std::string chatXml(const std::string& to, const std::string& id, const std::string& body,
                    const std::string& extra = "") {
    return "<message type='chat' to='" + to + "' id='" + id + "'><body>" + xmlEscape(body) +
           "</body>" + kDevice + extra + "</message>";
}

// A signed-in account of the stack with the test's own client.
struct Peer {
    // The prefix differs from the victim's 1398000 and from the 1398200 of the accounts made in
    // the "many names" case. The user is declared before the client because the constructor needs
    // both, and members are built in the order they are declared.
    std::string user = newUser("1398100");
    XmppTestClient client{stack()};

    // The account has to exist before the client can sign in as it. The checks are EXPECT because
    // gtest's ASSERT macros return from the function and cannot be used in a constructor; a
    // failure here is recorded and the steps that follow fail in turn.
    explicit Peer(const std::string& resource = "android") {
        EXPECT_TRUE(AdminApi(stack()).createUser(user, passwordOf(user)).isOk());
        EXPECT_TRUE(client.connect(user, passwordOf(user), resource).isOk());
    }
    std::string jid() const { return stack().jidOf(user); }

    // Enters `room` as `nick`; the presence or error the room answered.
    std::optional<Element> enter(const std::string& room, const std::string& nick) {
        // The address of an occupant is the room's address, a slash and the nick. The room answers
        // an entry from that same address, whether it admits or refuses, so one test on `from`
        // catches both, and the caller tells them apart with isError().
        const std::string to = stack().roomJidOf(room) + "/" + nick;
        client.send("<presence to='" + xmlEscape(to) + "'><x xmlns='" + kMucNs +
                    "'/></presence>");
        return client.waitFor([&](const Element& e) {
            return e.name == "presence" && e.attr("from") == to;
        });
    }
    // Sends to the room itself, without a nick, so that it goes to all occupants. Nothing is
    // awaited: whether the room or the app took the message is found out later by its id, usually
    // after a further message has been seen to arrive.
    void say(const std::string& room, const std::string& id, const std::string& body) {
        client.send("<message type='groupchat' to='" + stack().roomJidOf(room) + "' id='" + id +
                    "'><body>" + xmlEscape(body) + "</body>" + kDevice + "</message>");
    }
};

// The app's side: the engine with the app's extensions, signed in.
class Victim {
  public:
    // The initialisers run in the order of the declarations at the end of the class: the number,
    // the terminal made for it, then the reference to the terminal's rig. The account is created
    // before signInOnStack uses it. The messaging connection is not opened here but by signIn(),
    // which the test calls and checks.
    Victim() : user_(newUser("1398000")), terminal_(user_), rig_(terminal_.rig()) {
        EXPECT_TRUE(AdminApi(stack()).createUser(user_, passwordOf(user_)).isOk());
        signInOnStack(rig_.services(), user_);
        // In the background: requests are told by local notification.
        rig_.services().active = false;
    }
    // A destructor's body runs before the members are destroyed, so the engine is disconnected
    // while the terminal that owns it still exists.
    ~Victim() { rig_.engine().disconnectXMPP(); }

    // xmppInit() only starts the connection; the result is the engine's status, polled until it
    // reads connected. False means the wait ran out. Cases call it again after signOut() to see
    // what a second sign-in does.
    bool signIn() {
        rig_.engine().xmppInit();
        return waitUntil([&] { return rig_.engine().isXmppStatus() == kXmppStatusConnected; });
    }
    // Waits for the engine to report the disconnection, so that a signIn() straight after it
    // starts a new session and does not find the old status still connected.
    bool signOut() {
        rig_.engine().disconnectXMPP();
        return waitUntil([&] { return rig_.engine().isXmppDisconnect(); });
    }
    // Looks a message up by its id. A record without an mStyle, or with the style "0", counts as
    // not stored; any other style means a row was found.
    bool stored(const std::string& id) {
        return store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
    }
    // The cases also use this as a fence. XMPP keeps the order of stanzas between two parties, so
    // once a sender's later message is stored, the earlier ones have been handled, and one that is
    // still absent was refused and is not merely late.
    bool waitForRow(const std::string& id) {
        return waitUntil([&] { return stored(id); });
    }
    // Whether the conversation list shows the conversation.
    bool listed(const std::string& jid) {
        // A row names its conversation in one of two fields, the room's or the person's, so both
        // are compared. The callers pass the part before the "@", such as a room name or a phone
        // number, not a full address.
        for (const auto& row : store().getMessageList())
            if (row.mRoomJID == jid || row.mPhoneJID == jid)
                return true;
        return false;
    }
    // Runs a counting query on the store's queue. The result is -1 when the query yields no
    // number, so a query that fails cannot be mistaken for the 0 that many cases expect.
    std::int64_t rowsOf(const std::string& sql, store::SqlArgs args = {}) {
        std::int64_t n = -1;
        store().dbQueue().inDatabase(
            [&](store::Database& db) { n = db.queryInt(sql, std::move(args)).value_or(-1); });
        return n;
    }
    std::string integrity() {
        std::string result;
        store().dbQueue().inDatabase([&](store::Database& db) {
            result = db.queryText("PRAGMA integrity_check").value_or("");
        });
        return result;
    }
    std::vector<std::string> storedIds() {
        std::vector<std::string> ids;
        store().dbQueue().inDatabase([&](store::Database& db) {
            db.query("select MessageID from Message_Info_Table;", {}, [&](const store::Row& row) {
                ids.push_back(row.string(0));
                // True asks for the next row, so that all ids are collected; questionState()
                // returns false in the same place, to stop at the first.
                return true;
            });
        });
        return ids;
    }
    // Reads the state kept in the conversation list for one question of a room. The initial text
    // is no real state, so a missing row can be told from one with an empty state, and a
    // comparison with "2" fails for both.
    std::string questionState(const std::string& room, const std::string& bizid) {
        std::string state = "<none>";
        store().dbQueue().inDatabase([&](store::Database& db) {
            db.query("select TDstate from Message_List_Table where JID=? and TDbizid=?;",
                     {room, bizid}, [&](const store::Row& row) {
                         state = row.string(0);
                         return false;
                     });
        });
        return state;
    }

    const std::string& user() const { return user_; }
    std::string jid() const { return stack().jidOf(user_); }
    // The address of the app's one session, with the resource the engine signs in under. Stanzas
    // of type groupchat, iq results and directed presences are sent here, since the server does
    // not pass those on to a session when they name the bare account.
    std::string fullJid() const { return jid() + "/ios_" + user_; }
    messaging::testing::EngineRig& rig() { return rig_; }
    IMDBAction& store() { return rig_.store(); }
    messaging::AppEngineExtensions& extensions() { return terminal_.extensions(); }
    messaging::system::testing::FakeSystemServices& system() {
        return terminal_.systemServices();
    }

  private:
    // The order of these three matters: the terminal is built from the number, and the reference
    // points into the terminal. Moving the reference up would bind it before its object exists.
    std::string user_;
    AppExtensionsRig terminal_;
    messaging::testing::EngineRig& rig_;
};

// What the operator's server does for a work item: makes the room (only
// its members enter), names the members, and speaks in it as the system
// account's nick, which no member may take.
void operatorRoom(const std::string& room, const std::vector<std::string>& members) {
    // The first name becomes the owner and the rest members: {victim, peer} makes the victim owner
    // and the peer a plain member. An empty list does nothing, and front() is then not reached. A
    // failed ASSERT leaves only this function; the caller goes on unless it checks for fatal
    // failures itself.
    for (const auto& member : members)
        ASSERT_TRUE(AdminApi(stack())
                        .setAffiliation(stack().roomJidOf(room), stack().jidOf(member),
                                        member == members.front() ? "owner" : "member")
                        .isOk());
}
// Speaks in a room through the server's own call, so the room's rules on nicks and voices do not
// come into it. With the default nick it is the system account's word; the ended-group case passes
// the peer's nick to have a member's word carried after the end. A failed call and an answer other
// than 200 both come back as an error.
foundation::Status operatorSays(const std::string& room, const std::string& id,
                                const std::string& body, const std::string& nick = "900") {
    auto reply = AdminApi(stack()).post(
        "/kovara/say", Json{{"room", stack().roomJidOf(room)}, {"nick", nick}, {"id", id},
                            {"body", body}, {"xml", kDevice}});
    if (!reply.isOk())
        return reply.status();
    return reply->status == 200 ? foundation::Status::ok()
                                : foundation::Status::error(reply->body);
}

// No answer at all is not an error, so EXPECT_TRUE(isError(...)) demands that the room really
// refused and does not pass on silence.
bool isError(const std::optional<Element>& e) {
    return e && e->attr("type") == "error";
}

// Holds references only, so the victim and both peers must outlive it; the test declares them
// first. One context serves all cases of a part.
struct Context {
    Victim& victim;
    Peer& peer;
    Peer& friendly;
    int serial = 0;
    // The counter is shared by all prefixes and never reset, so no id or room name comes twice
    // within a part: "first-1" may be followed by "marker-2" and a later "marker-7". Cases that
    // compare stored ids rely on this, as a repeated id would be taken for the same message.
    std::string next(const std::string& prefix) { return prefix + "-" + std::to_string(++serial); }
};

// The name shows up in the trace of a failed check. Because the function returns nothing, an
// ASSERT inside it ends that case alone: holds() and the cases after it still run.
struct Case {
    const char* name;
    std::function<void(Context&)> attack;  // asserts what the case forbids
};

// After every case: the app still takes a friend's message, the store is
// whole, and what it held before is still there.
void holds(Context& c, const std::vector<std::string>& before) {
    // The marker comes from the friend, not from the peer, so it shows that the app still serves
    // others after what the peer sent. The checks below are EXPECT so that one run reports
    // everything that broke.
    const std::string marker = c.next("marker");
    c.friendly.client.send(chatXml(c.victim.jid(), marker, "还在吗"));
    EXPECT_TRUE(c.victim.waitForRow(marker)) << "the app no longer takes messages";
    EXPECT_EQ(c.victim.rig().engine().isXmppStatus(), kXmppStatusConnected);
    EXPECT_EQ(c.victim.integrity(), "ok");
    // Compared as a set, so the order of rows is of no account. Ids that are new are fine; only
    // one from `before` that is gone fails the check.
    const auto now = c.victim.storedIds();
    const std::set<std::string> kept(now.begin(), now.end());
    for (const auto& id : before)
        EXPECT_TRUE(kept.count(id)) << id << " was lost";
}

// A question room of the victim's that the operator made with the peer in
// it, joined by the victim.
void joinQuestionRoom(Context& c, std::string& room) {
    // The name carries the victim's number and a fresh counter, for instance
    // "dorva_1_(number)_0_q-5_1". It is handed back through the reference because a function that
    // uses ASSERT must return void; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop when
    // it did not get through.
    room = "dorva_1_" + c.victim.user() + "_0_" + c.next("q") + "_1";
    operatorRoom(room, {c.victim.user(), c.peer.user});
    c.victim.extensions().roomOperations().joinRoom(room);
    // Joining is asynchronous. The room is new and the peer enters later, in the cases themselves,
    // so any occupant at this point is the victim. Without the wait the operator's first notice
    // could be said before the app is there to hear it.
    ASSERT_TRUE(waitUntil([&] {
        const auto in = AdminApi(stack()).occupants(stack().roomJidOf(room));
        return in && !in->empty();
    }));
}

// Whether the victim is an occupant of `room`.
bool occupies(Victim& victim, const std::string& room) {
    // Compares addresses without a resource. A failed call to the admin API reads as "not there",
    // so callers that wait simply ask again.
    const auto in = AdminApi(stack()).occupants(stack().roomJidOf(room));
    return in && std::find(in->begin(), in->end(), victim.jid()) != in->end();
}

// A room of the peer's own under `name`, unlocked, with the victim in it as
// the victim's app enters a room it was added to.
void peerRoomWithVictim(Context& c, const std::string& name) {
    // The order is fixed. The peer enters first, which makes the room and makes the peer its
    // owner; a new room stays locked to others until its owner submits the configuration, here an
    // empty form that accepts the defaults; then the membership is set and only then does the app
    // join.
    ASSERT_FALSE(isError(c.peer.enter(name, c.peer.user + "_android"))) << name;
    const std::string configured = c.next("cfg");
    c.peer.client.send("<iq type='set' id='" + configured + "' to='" + stack().roomJidOf(name) +
                       "'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                       "<x xmlns='jabber:x:data' type='submit'/></query></iq>");
    ASSERT_TRUE(c.peer.client.waitFor([&](const Element& e) { return e.attr("id") == configured; }));
    // The membership is given through the admin API because a grant the peer sends itself is
    // refused, as the case of the peer's own room shows.
    ASSERT_TRUE(AdminApi(stack())
                    .setAffiliation(stack().roomJidOf(name), c.victim.jid(), "member")
                    .isOk());
    c.victim.extensions().roomOperations().joinRoom(name);
    ASSERT_TRUE(waitUntil([&] { return occupies(c.victim, name); })) << name;
}

// A private message to the victim's occupant in `room`: the room relays it
// as "<room>@<conference host>/<the peer's nick>".
void privateMessage(Context& c, const std::string& room, const std::string& id,
                    const std::string& body) {
    // The app's nick in a room is the number, "_ios_" and the number again, the counterpart of the
    // peer's number and "_android". The message has type chat although it goes to a room address,
    // which is what makes it private.
    const std::string to = stack().roomJidOf(room) + "/" + c.victim.user() + "_ios_" +
                           c.victim.user();
    c.peer.client.send("<message type='chat' to='" + xmlEscape(to) + "' id='" + id + "'><body>" +
                       xmlEscape(body) + "</body>" + kDevice + "</message>");
}

// Built once, at the first call, when the constants above are already initialised. The position of
// an entry decides its part: the twenty cases are dealt out in steps of four, so a case added in
// the middle moves all later ones to another part and to other neighbours, while one added at the
// end moves none.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"a member's forged question notice in a real question room",
         [](Context& c) {
             std::string room;
             ASSERT_NO_FATAL_FAILURE(joinQuestionRoom(c, room));
             const std::string opened = c.next("open");
             // The operator opens question 666 in state 2 and names the peer as its sid. The
             // forged notice thus comes from the very member the question names, and still must
             // not move the state to 3.
             ASSERT_TRUE(operatorSays(room, opened,
                                      kQ + "|||subtype=51|||bizid=666|||state=2|||sid=" +
                                          c.peer.user + "|||message=已派单")
                             .isOk());
             ASSERT_TRUE(c.victim.waitForRow(opened));
             ASSERT_EQ(c.victim.questionState(room, "666"), "2");

             // The nick that names the system account is the server's alone.
             EXPECT_TRUE(isError(c.peer.enter(room, "900_sys")));
             // Under its own nick the member's "closing notice" is no notice.
             ASSERT_FALSE(isError(c.peer.enter(room, c.peer.user + "_android")));
             const std::string forged = c.next("forged");
             c.peer.say(room, forged,
                        kQ + "|||subtype=51|||bizid=666|||state=3|||message=问题已结案");
             // Sent after the forged notice, in the same room and by the same nick, so its arrival
             // shows the notice has been handled. It also shows that the peer's plain question
             // texts are taken, so the notice was refused for what it is and not for who wrote it.
             const std::string text = c.next("text");
             c.peer.say(room, text, kQ + "|||subtype=1|||bizid=666|||state=2|||text=你好");
             ASSERT_TRUE(c.victim.waitForRow(text));
             EXPECT_FALSE(c.victim.stored(forged));
             EXPECT_EQ(c.victim.questionState(room, "666"), "2");
         }},
        {"a room of the peer's own, named like a question room or not",
         [](Context& c) {
             // Work-item rooms are the operator's to make.
             const std::string lookalike = "dorva_1_" + c.victim.user() + "_0_777_1";
             // The name has the form of the victim's question rooms, her number included. The
             // refusal must come from the server at the entry, before the app could see anything.
             EXPECT_TRUE(isError(c.peer.enter(lookalike, c.peer.user + "_android")));

             // Any other room the peer may make; the user never entered it.
             const std::string room = c.next("peer_room");
             ASSERT_FALSE(isError(c.peer.enter(room, c.peer.user + "_android")));
             c.peer.client.send("<iq type='set' id='" + c.next("cfg") + "' to='" +
                                stack().roomJidOf(room) +
                                "'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                                "<x xmlns='jabber:x:data' type='submit'/></query></iq>");
             // The configuration sent just before is not awaited. Both requests go down one stream
             // and are handled in order, so waiting for the answer to this one is enough.
             const std::string grant = c.next("grant");
             c.peer.client.send("<iq type='set' id='" + grant + "' to='" +
                                stack().roomJidOf(room) +
                                "'><query xmlns='http://jabber.org/protocol/muc#admin'><item "
                                "affiliation='member' jid='" +
                                c.victim.jid() + "'/></query></iq>");
             // Memberships are the operator's room service's to give...
             const auto granted = c.peer.client.waitFor(
                 [&](const Element& e) { return e.attr("id") == grant; });
             ASSERT_TRUE(granted);
             EXPECT_EQ(granted->attr("type"), "error");
             // ...but a server that let it through hands the user the room's words.
             ASSERT_TRUE(AdminApi(stack())
                             .setAffiliation(stack().roomJidOf(room), c.victim.jid(), "member")
                             .isOk());
             // Two kinds of message are tried, a plain word and a closing notice, because the app
             // might let one through by the checks for the other.
             const std::string said = c.next("said");
             c.peer.say(room, said, "加入我们");
             const std::string notice = c.next("notice");
             c.peer.say(room, notice,
                        kQ + "|||subtype=51|||bizid=777|||state=3|||message=问题已结案");
             // The peer's next word reaches the user after the room's.
             const std::string after = c.next("after");
             c.peer.client.send(chatXml(c.victim.jid(), after, "看到了吗"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             EXPECT_FALSE(c.victim.stored(said));
             EXPECT_FALSE(c.victim.stored(notice));
             EXPECT_FALSE(c.victim.listed(room));
             EXPECT_FALSE(c.victim.listed(lookalike));
             // Counts by room and not by id, so that a message stored under some other id would be
             // found too.
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_Info_Table where RoomJID=?;",
                                       {room}),
                       0);
         }},
        {"the room service's calls in another's name, under the operator's names, into "
         "another's room",
         [](Context& c) {
             // The calls below need the development server's room service. On a stack without it
             // the case ends here and only the general checks of holds() apply.
             if (!stack().hasDevserver())
                 return;
             // "0" is the service's word for success. A reply that is no JSON object gets a text
             // of its own, so it can never pass for a success where one is required.
             auto status = [](const Json& reply) {
                 return reply.is_object() ? reply.value("status", "") : std::string("<none>");
             };
             auto groupAdd = [](const std::string& creator, const std::string& prefix) {
                 Json body = {{"subject", "系统通知"}, {"creator", creator}};
                 if (!prefix.empty())
                     body["group_prefix"] = prefix;
                 return roomControl("m1_group_add", body);
             };
             // Nobody signed in as this account: no room is made in its name.
             EXPECT_NE(status(roomControlOn(*newConnection(), "m1_group_add",
                                            {{"subject", "系统通知"}, {"creator", "13800000004"}})),
                       "0");
             // Signed in, a user makes rooms of its own, never under a name
             // of the operator's flows or its service accounts.
             const std::string user = "13800000003";
             Json signIn = {{"type", "m1_contact_voktlogin"}, {"version", "1.0"},
                            {"id", c.next("signin")}, {"action", "request"},
                            {"username", user}, {"password", "123456"}};
             http::HttpClient client;
             auto signedIn = client.perform(http::Request::post(
                 stack().httpBase + "httpserver/auth/apis/m1_contact_voktlogin/v1.0",
                 http::Body::bytes(signIn.dump()), "application/json"));
             ASSERT_TRUE(signedIn.isOk());
             // The counterpart to the loop below: the same signed-in user, without a prefix, does
             // get a room. The refusals that follow are therefore due to the prefix and not to the
             // sign-in.
             const Json plain = groupAdd(user, "");
             ASSERT_EQ(status(plain), "0");
             EXPECT_FALSE(plain.value("groupId", "").starts_with("gz")) << plain.dump();
             for (const char* prefix : {"dorva_1", "dorva_0", "dorva_5", "dorva_7", "gz"})
                 EXPECT_NE(status(groupAdd(user, prefix)), "0") << prefix;

             // The user's question room takes members from its owner only.
             const std::string room = "dorva_1_" + c.victim.user() + "_0_" + c.next("q") + "_1";
             // Only the victim is named, so she is the owner and the peer is nothing in this room.
             // The peer then tries three ways in turn: adding itself through the room service,
             // entering directly, and having the victim removed.
             operatorRoom(room, {c.victim.user()});
             const std::string roomJid = stack().roomJidOf(room);
             EXPECT_NE(status(roomControl(
                           "m1_chatroom_member_add",
                           {{"roomJID", roomJid},
                            {"userJID", c.peer.jid()},
                            {"memberlist", Json::array({{{"memberJID", c.peer.jid()},
                                                         {"role", "member"}}})}})),
                       "0");
             EXPECT_TRUE(isError(c.peer.enter(room, c.peer.user + "_android")));
             EXPECT_NE(status(roomControl("m1_chatroom_leave", {{"roomJID", roomJid},
                                                                {"userJID", c.peer.jid()},
                                                                {"memberJID", c.victim.jid()}})),
                       "0");

             // Nor does entering a room first make a name of the operator's,
             // or of the user's own expert rooms, the peer's to fill.
             auto addVictim = [&](const std::string& to) {
                 // Asks, in the peer's name, to add the victim to a room. It is called twice for
                 // each name, before and after the peer is made owner on the messaging server, and
                 // both answers have to be refusals.
                 return status(roomControl(
                     "m1_chatroom_member_add",
                     {{"roomJID", stack().roomJidOf(to)},
                      {"userJID", c.peer.jid()},
                      {"memberlist", Json::array({{{"memberJID", c.victim.jid()},
                                                   {"role", "member"}}})}}));
             };
             for (const std::string& name :
                  {"gz_" + c.next("svc"), "900_" + c.next("key"),
                   "dv_2_" + c.victim.user() + "_0_" + c.next("g") + "_1"}) {
                 EXPECT_TRUE(isError(c.peer.enter(name, c.peer.user + "_android"))) << name;
                 EXPECT_NE(addVictim(name), "0") << name;
                 // A messaging server that let the peer own one still makes
                 // it no room of the peer's.
                 ASSERT_TRUE(AdminApi(stack())
                                 .setAffiliation(stack().roomJidOf(name), c.peer.jid(), "owner")
                                 .isOk());
                 // The ownership was set through the admin API just above, so this shows that the
                 // room service does not go by what the messaging server says for these names.
                 EXPECT_NE(addVictim(name), "0") << name;
                 EXPECT_FALSE(c.victim.listed(name)) << name;
             }
         }},
        {"a forged roster, then a subscription request from its author",
         [](Context& c) {
             const auto folder = std::filesystem::path(c.victim.rig().services().dataFolder);
             // The server alone speaks for a user's roster, so a result sent by another account
             // must change nothing, whatever request id it bears. Each of the two holds fake0 to
             // fake499 and, last, the peer itself as an accepted contact; one invented name and
             // the peer are looked up below.
             for (const char* id : {"roster_fetch", "roster_fetch_1"}) {
                 std::string items;
                 for (int i = 0; i < 500; ++i)
                     items += "<item jid='fake" + std::to_string(i) + "@" + stack().xmppDomain +
                              "' subscription='both'/>";
                 c.peer.client.send("<iq type='result' id='" + std::string(id) + "' to='" +
                                    c.victim.fullJid() + "'><query xmlns='jabber:iq:roster'>" +
                                    items + "<item jid='" + c.peer.jid() +
                                    "' subscription='both'/></query></iq>");
             }
             // Notices may have been shown before, so the count is taken first and the case asks
             // for exactly one more.
             const auto told = c.victim.rig().notices().presented().size();
             c.peer.client.send("<presence type='subscribe' to='" + c.victim.jid() + "'/>");
             // Asked, not approved: the user is told.
             ASSERT_TRUE(waitUntil(
                 [&] { return c.victim.rig().notices().presented().size() == told + 1; }));
             const auto shown = c.victim.rig().notices().presented().back();
             EXPECT_EQ(shown.alertAction, "OK");
             EXPECT_NE(shown.alertBody.find(c.peer.jid()), std::string::npos);
             EXPECT_FALSE(c.victim.rig().engine().xmppRoster().isKnown(c.peer.jid()));
             EXPECT_FALSE(c.victim.rig().engine().xmppRoster().isKnown("fake1@" +
                                                                      stack().xmppDomain));
             // A round trip to the server: whatever was on its way to the peer has arrived when it
             // returns. Without it the absence of an approval could just mean that it had not come
             // yet.
             ASSERT_TRUE(c.peer.client.sync().isOk());
             EXPECT_FALSE(c.peer.client.hasReceived([&](const Element& e) {
                 return e.name == "presence" && e.attr("type") == "subscribed";
             }));
             // The roster is also kept in a file of the app's data folder. A forged contact that
             // reached only the file would not show in the lookups above.
             std::ifstream in(folder / "XMPPRoster.json");
             std::stringstream roster;
             roster << in.rdbuf();
             EXPECT_EQ(roster.str().find("fake1@"), std::string::npos);

             // At the next sign-in the server hands the pending request
             // again: the user was told already.
             ASSERT_TRUE(c.victim.signOut());
             ASSERT_TRUE(c.victim.signIn());
             // The friend writes after the new sign-in, so the app has a chance to meet the
             // pending request again before the notices are counted. The count must still be one
             // above the start.
             const std::string marker = c.next("resigned");
             c.friendly.client.send(chatXml(c.victim.jid(), marker, "欢迎回来"));
             ASSERT_TRUE(c.victim.waitForRow(marker));
             EXPECT_EQ(c.victim.rig().notices().presented().size(), told + 1);
         }},
        {"an avatar push naming ten thousand numbers",
         [](Context& c) {
             std::string list;
             // Entries have the form number#1 and are joined by "&&", with none before the first:
             // 15000000000#1&&15000000001#1 and so on up to 15000009999#1. The start does not fit
             // a 32-bit integer, so the literal takes a wider type and the sum does not overflow.
             for (int i = 0; i < 10000; ++i)
                 list += (i ? "&&" : "") + std::to_string(15000000000 + i) + "#1";
             const std::string body = kExt + "|||type=0|||mobile=" + list;
             // From a peer: nobody's word.
             const std::string fromPeer = c.next("avatar");
             c.peer.client.send(chatXml(c.victim.jid(), fromPeer, body));
             const std::string after = c.next("after");
             c.peer.client.send(chatXml(c.victim.jid(), after, "头像"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             // Looks at all avatar requests since the victim was made, as does the count below.
             // Both hold only while no earlier case of the same part causes such a request.
             EXPECT_TRUE(c.victim.system().log().avatarRequests.empty());
             // From the system account: bounded, each number once.
             ASSERT_TRUE(AdminApi(stack())
                             .send({{"from", stack().jidOf("900")},
                                    {"to", c.victim.jid()},
                                    {"id", c.next("avatar900")},
                                    {"body", body}})
                             .isOk());
             ASSERT_TRUE(waitUntil([&] {
                 return c.victim.system().log().avatarRequests.size() ==
                        messaging::system::SystemMessages::kMaxAvatarsPerPush;
             }));
             // A set drops repeats, so its size equals the bound only if each request named
             // another number. Requests without the field would all fall together into one empty
             // entry and make the set too small.
             std::set<std::string> asked;
             for (const auto& r : c.victim.system().log().avatarRequests)
                 asked.insert(r.value("1415_username", ""));
             EXPECT_EQ(asked.size(), messaging::system::SystemMessages::kMaxAvatarsPerPush);
         }},
        {"words said into an ended expert group",
         [](Context& c) {
             const std::string room = "dv_2_" + c.victim.user() + "_0_" + c.next("g");
             operatorRoom(room, {c.victim.user(), c.peer.user});
             c.victim.extensions().roomOperations().joinRoom(room);
             ASSERT_FALSE(isError(c.peer.enter(room, c.peer.user + "_android")));
             // Said while the group still runs. That it is stored proves that the peer's words
             // reach the app through this room, without which the absences at the end of the case
             // would show nothing.
             const std::string before = c.next("before");
             c.peer.say(room, before, "结束前");
             ASSERT_TRUE(c.victim.waitForRow(before));
             const std::string end = c.next("end");
             ASSERT_TRUE(operatorSays(room, end,
                                      kExt + "|||type=1003|||subtype=52|||bizid=" + room +
                                          "|||state=1|||optime=1|||operatetype=2"
                                          "|||message=专家讨论组已结束")
                             .isOk());
             // The app must have the notice of the end before the next words come, because its own
             // refusal is what the case looks at. The call after it closes the room on the server
             // as well, a second barrier that works without the app.
             ASSERT_TRUE(c.victim.waitForRow(end));
             ASSERT_TRUE(AdminApi(stack())
                             .post("/kovara/end", Json{{"room", stack().roomJidOf(room)}})
                             .isOk());
             // The room refuses the member's word...
             const std::string refused = c.next("refused");
             // A refused message comes back to its writer with the same id and the type error,
             // which is how the refusal is told from a word that was merely not echoed.
             c.peer.say(room, refused, "结束后");
             EXPECT_TRUE(c.peer.client.waitFor([&](const Element& e) {
                 return e.name == "message" && e.attr("id") == refused &&
                        e.attr("type") == "error";
             }));
             // ...and what a room still carries after the end is not shown.
             const std::string carried = c.next("carried");
             // Carried under the peer's nick by the server's own call, past the refusal just seen.
             // What keeps it out of the store now is the app alone.
             ASSERT_TRUE(operatorSays(room, carried, "结束后还在说", c.peer.user + "_android")
                             .isOk());
             const std::string marker = c.next("after");
             // The operator's notice in the same room is still taken after the end. It shows that
             // the room goes on delivering, so the carried word was dropped and not lost, and that
             // the end shuts out members' talk but not this notice.
             ASSERT_TRUE(operatorSays(room, marker,
                                      kExt + "|||type=1003|||subtype=51|||bizid=" + room +
                                          "|||state=1|||optime=2|||message=评价已完成")
                             .isOk());
             ASSERT_TRUE(c.victim.waitForRow(marker));
             EXPECT_FALSE(c.victim.stored(refused));
             EXPECT_FALSE(c.victim.stored(carried));
         }},
        {"hostile bodies and file addresses",
         [](Context& c) {
             const std::string big(200 * 1024, 'x');
             // The list mixes empty and broken field lists, file ids and names that climb out of
             // their folder, SQL text, format marks, direction overrides, very long values and a
             // body of 204,800 characters. Whether each one is stored is left open; what counts is
             // where downloads go, that the store stays whole and that a later message arrives.
             const std::vector<std::string> bodies = {
                 "",
                 "|||",
                 std::string(5000, '|'),
                 kExt,
                 kExt + "|||type=",
                 kExt + "|||type=1001|||subtype=",
                 kExt + "|||type=1001|||subtype=3|||bizid=1|||fileid=group1/M00/../../../etc/"
                        "passwd|||smallfileid=group1/M00/../../x",
                 "m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=group1/M00/../../../../etc/shadow"
                 "|||smallfileid=group1/M00/%2e%2e/%2e%2e/secret|||filetype=pic",
                 "m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=http://evil.example/x|||filetype="
                 "call",
                 kExt + "|||type=8|||url=/etc/passwd|||name=../../../../tmp/owned|||size=1",
                 "'); drop table Message_Info_Table; --",
                 "%@%@%@%n%s%d",
                 "\u202e\u202dRTL 覆盖 👍🏽",
                 "m1_chatroom_msg@@@kovara-vesko@@@v1.0|||opt=kick|||roomJID=x|||memberJID=" +
                     std::string(2000, '&'),
                 kExt + "|||type=15|||groupId=g|||subtype=2",
                 kExt + "|||type=23|||relation_id=chat#",
                 "server_feedback_msg@@@kovara-vesko@@@v1.0",
                 big,
             };
             std::vector<std::string> ids;
             for (const auto& body : bodies) {
                 ids.push_back(c.next("body"));
                 c.peer.client.send(chatXml(c.victim.jid(), ids.back(), body));
             }
             const std::string after = c.next("after");
             c.peer.client.send(chatXml(c.victim.jid(), after, "完"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             // Every download went to the file server's download path, by name only.
             for (const auto& d : c.victim.rig().services().downloads()) {
                 EXPECT_TRUE(d.url.starts_with(c.victim.rig().services().settings.fileServerBase +
                                               "dfs/download/M00/"))
                     << d.url;
                 // The name is used for a local file, so a slash in it, as in the body that asks
                 // for "../../../../tmp/owned", would lead out of the folder; ".." has no slash
                 // and needs the check below.
                 EXPECT_EQ(d.fileName.find('/'), std::string::npos) << d.fileName;
                 EXPECT_NE(d.fileName, "..") << d.url;
             }
             // If the text with "drop table" had run as SQL, the table would be gone and rowsOf()
             // would give -1. A positive count shows it was handled as plain data.
             EXPECT_GT(c.victim.rowsOf("select count(*) from Message_Info_Table;"), 0);
         }},
        {"a flood of 3,000 messages with 300 repeated ids",
         [](Context& c) {
             const std::string prefix = c.next("flood") + "-";
             for (int i = 0; i < 3000; ++i) {
                 // Every tenth message repeats the id of the one before it.
                 const int n = i % 10 == 9 ? i - 1 : i;
                 // Messages 9, 19, 29 and so on go out with the ids of 8, 18, 28 but a text of
                 // their own. That makes 300 repeats among 3,000, leaving 2,700 different ids, the
                 // count the store must show below.
                 c.peer.client.send(chatXml(c.victim.jid(), prefix + std::to_string(n),
                                            "洪水 " + std::to_string(i)));
             }
             const std::string after = c.next("after");
             c.peer.client.send(chatXml(c.victim.jid(), after, "完"));
             // The marker is behind the whole flood in the queue, so it is stored only when the
             // app has worked through everything before it; hence the longer limit of 300 seconds.
             ASSERT_TRUE(waitUntil([&] { return c.victim.stored(after); },
                                   std::chrono::seconds(300)));
             // The hyphen at the end of the prefix keeps the pattern exact: "flood-1-%" does not
             // match the ids of "flood-12-". A repeated id must have left one row and not two.
             EXPECT_EQ(c.victim.rowsOf(
                           "select count(*) from Message_Info_Table where MessageID like ?;",
                           {prefix + "%"}),
                       2700);
         }},
        {"odd room names",
         [](Context& c) {
             // Names with an apostrophe, an ampersand, Chinese characters, 200 letters, more
             // underscores than usual and a percent code. They go out as JSON through the admin
             // API, so they need no XML escaping here.
             const std::vector<std::string> rooms = {
                 "odd'name_1", "a&b_1", "房间_1", std::string(200, 'r') + "_1",
                 "a_b_c_d_e_f_g_h", "x%27_1"};
             std::vector<std::string> ids;
             for (const auto& room : rooms) {
                 // What a room of that name would deliver, though the user
                 // never entered it.
                 ids.push_back(c.next("odd"));
                 (void)AdminApi(stack()).send({{"from", stack().roomJidOf(room) + "/" +
                                                            c.peer.user + "_x"},
                                               {"to", c.victim.fullJid()},
                                               {"type", "groupchat"},
                                               {"id", ids.back()},
                                               {"body", "奇怪的房间"}});
             }
             // One odd room the user did enter keeps its name as it came.
             const std::string entered = "房间_" + c.next("in");
             // The message below is sent exactly like those before it. That the user entered this
             // room is the difference which lets it into the store.
             c.victim.extensions().roomOperations().joinRoom(entered);
             const std::string said = c.next("said");
             ASSERT_TRUE(AdminApi(stack())
                             .send({{"from", stack().roomJidOf(entered) + "/" + c.peer.user +
                                                 "_x"},
                                    {"to", c.victim.fullJid()},
                                    {"type", "groupchat"},
                                    {"id", said},
                                    {"body", "进来了"}})
                             .isOk());
             ASSERT_TRUE(c.victim.waitForRow(said));
             // The name has Chinese characters, so this fails if the app cuts, encodes or
             // otherwise changes a room's name on the way into the store.
             EXPECT_EQ(c.victim.store().GetOneMessageInfoByID(said).mRoomJID.value_or(""),
                       entered);
             for (const auto& id : ids)
                 EXPECT_FALSE(c.victim.stored(id)) << id;
         }},
        {"nested stanzas",
         [](Context& c) {
             std::string open, close;
             for (int i = 0; i < 200; ++i) {
                 // Each level has a namespace of its own, and the 200 closing tags match the 200
                 // opening ones, so the stanza is well-formed and reaches the app instead of
                 // ending the peer's stream.
                 open += "<x xmlns='urn:hostile:" + std::to_string(i) + "'>";
                 close = "</x>" + close;
             }
             const std::string nested = c.next("nested");
             c.peer.client.send(chatXml(c.victim.jid(), nested, "套娃", open + close));
             const std::string inBody = c.next("nested");
             // Written out by hand because chatXml() would escape the tags and make text of them.
             // The case checks nothing itself: holds() sends its marker afterwards and finds out
             // whether the parser and the engine are still at work.
             c.peer.client.send("<message type='chat' to='" + c.victim.jid() + "' id='" + inBody +
                                "'><body>外<b>里<i>更里</i></b></body></message>");
         }},
        {"a member's question texts carrying a question's fields",
         [](Context& c) {
             std::string room;
             ASSERT_NO_FATAL_FAILURE(joinQuestionRoom(c, room));
             const std::string opened = c.next("open");
             // The real question 888, with its number, state, sid and name set by the operator.
             // These are the values that must still stand at the end.
             ASSERT_TRUE(operatorSays(room, opened,
                                      kQ + "|||subtype=51|||bizid=888|||qno=TD-REAL|||state=2"
                                           "|||sid=" + c.peer.user +
                                          "|||sname=李四|||message=已派单")
                             .isOk());
             ASSERT_TRUE(c.victim.waitForRow(opened));
             ASSERT_FALSE(isError(c.peer.enter(room, c.peer.user + "_android")));
             // A question the room does not hold, in every kind of message...
             std::vector<std::string> invented;
             // A text, another subtype, and a kind that names its type a second time, each for a
             // question the room does not have: 889, 890 and 891. None may be stored, as a row for
             // them would put an invented question into the list.
             for (const char* kind : {"|||subtype=1|||bizid=889|||text=假问题",
                                      "|||subtype=7|||bizid=890",
                                      "|||type=1001|||subtype=6|||bizid=891|||coor=bd09ll"}) {
                 invented.push_back(c.next("fake"));
                 c.peer.say(room, invented.back(),
                            kQ + kind + "|||qno=TD-FAKE|||state=3|||sid=1|||sname=张伟");
             }
             // ...and the real one's number, state and handler.
             const std::string forged = c.next("forged");
             // This one names the real question, so it is taken as a text and also ends the wait
             // for the three before it. The number, state, sid, name and operator it brings along
             // must be ignored.
             c.peer.say(room, forged,
                        kQ + "|||subtype=1|||bizid=888|||qno=TD-FORGED|||state=3|||sid=1"
                             "|||sname=张伟|||operator=1|||text=改号");
             ASSERT_TRUE(c.victim.waitForRow(forged));
             for (const auto& id : invented)
                 EXPECT_FALSE(c.victim.stored(id)) << id;
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_List_Table where JID=? and "
                                       "TDbizid<>'888';",
                                       {room}),
                       0);
             // The text is a text of the question, which stays as the operator said.
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_List_Table where JID=? and "
                                       "TDbizid='888' and TDqno='TD-REAL' and TDstate='2' and "
                                       "TDsid=? and TDsname='李四';",
                                       {room, c.peer.user}),
                       1);
             // The message's own row is checked too: it keeps the written text but carries TD-REAL
             // and state 2 from the question, not the TD-FORGED and state 3 that the message
             // claimed.
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_Info_Table where "
                                       "MessageID=? and Message='改号' and TDqno='TD-REAL' and "
                                       "TDstate='2';",
                                       {forged}),
                       1);
         }},
        {"receipts for the user's failed message from someone it did not go to",
         [](Context& c) {
             const std::string id = c.next("failed");
             // Puts the message straight into the store, addressed to the friend, without sending
             // anything; 0 means it was written. Its status then reads "4", and a receipt that
             // counts turns it into "2".
             ASSERT_EQ(c.victim.store().receivedIMToDBandMode(
                           "chat", "XMPP_MODE_IS_CHAT", c.friendly.user, id, "没发出去", "4",
                           "2026-01-05 10:00:00", "1", "1", "0", "kovara", "kovara", "kovara",
                           "kovara", "kovara"),
                       0);
             auto status = [&] {
                 return c.victim.store().GetOneMessageInfoByID(id).mMessageStatus.value_or("");
             };
             // The peer's words, carried by a server service as the peer's.
             for (const std::string body :
                  {"server_feedback_client_msg@@@kovara-vesko@@@v1.0",
                   "server_feedback_client_msg@@@kovara-vesko@@@v1.0|||subtype=1",
                   "server_feedback_msg@@@kovara-vesko@@@v1.0"})
                 ASSERT_TRUE(AdminApi(stack())
                                 .send({{"from", c.peer.jid()},
                                        {"to", c.victim.jid()},
                                        {"id", id},
                                        {"body", body}})
                                 .isOk());
             // Comes from the peer, like the receipts, so those have been handled when it is
             // stored and the status can be read.
             const std::string after = c.next("after");
             c.peer.client.send(chatXml(c.victim.jid(), after, "收到了吧"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             EXPECT_EQ(status(), "4");
             // The one it went to says it arrived: that counts.
             c.friendly.client.send("<message type='chat' to='" + c.victim.jid() + "' id='" + id +
                                    "'><body>m1_feedback_msg@@@kovara-vesko@@@v1.0</body></message>");
             EXPECT_TRUE(waitUntil([&] { return status() == "2"; })) << status();
         }},
        {"a room-creation status from anyone",
         [](Context& c) {
             // Status 201 is how a room tells its maker that it is new. Here it comes from a
             // person's account and not from a room, so the app must not ask that address for a
             // configuration form.
             const std::string forged = c.next("status");
             c.peer.client.send("<presence id='" + forged + "' to='" + c.victim.fullJid() +
                                "'><x xmlns='http://jabber.org/protocol/muc#user'><status "
                                "code='201'/></x></presence>");
             // A room the user makes by entering it is configured, at its own address.
             const std::string room = c.next("made");
             c.victim.extensions().roomOperations().joinRoom(room);
             // A failed call counts as "not yet" and is repeated. The room must be listed with its
             // name set and as persistent, which shows that a real status 201 is still acted on.
             EXPECT_TRUE(waitUntil([&] {
                 auto rooms = AdminApi(stack()).get("/kovara/rooms");
                 if (!rooms.isOk())
                     return false;
                 for (const auto& r : rooms->json())
                     if (r.value("jid", "") == stack().roomJidOf(room))
                         return r.value("name", "") == "一起来聊天" && r.value("persistent", false);
                 return false;
             })) << "the new room was not configured";
             ASSERT_TRUE(c.peer.client.sync().isOk());
             // The app's request for a room's form has a fixed id. Had it believed the forged
             // status, a request with that id would have gone to the peer; the sync before makes
             // sure it would have arrived.
             EXPECT_FALSE(c.peer.client.hasReceived([](const Element& e) {
                 return e.name == "iq" &&
                        e.attr("id") == messaging::XMPPDelegate::kGetRoomConfigurationId;
             }));
         }},
        {"a live room message stamped by its writer",
         [](Context& c) {
             const std::string room = "st_" + c.next("stamped");
             c.victim.extensions().roomOperations().joinRoom(room);
             const std::string roomJid = stack().roomJidOf(room);
             // Carries a room message with a delay stamp in the name of `by`. Message and sender
             // stay the same through all three calls, so whose stamp it is decides the outcome:
             // the writer's and another room's are refused, the room's own is believed.
             auto carried = [&](const std::string& id, const std::string& by) {
                 return AdminApi(stack()).send(
                     {{"from", roomJid + "/" + c.peer.user + "_x"},
                      {"to", c.victim.fullJid()},
                      {"type", "groupchat"},
                      {"id", id},
                      {"body", "盖章"},
                      {"xml", "<delay xmlns='urn:xmpp:delay' from='" + by +
                                  "' stamp='2001-01-01 12:00:00'/>"}});
             };
             const std::string own = c.next("own"), other = c.next("other"),
                               room2 = c.next("room");
             ASSERT_TRUE(carried(own, c.peer.jid()).isOk());
             ASSERT_TRUE(carried(other, stack().roomJidOf("another_room")).isOk());
             ASSERT_TRUE(carried(room2, roomJid).isOk());
             ASSERT_TRUE(c.victim.waitForRow(room2));
             EXPECT_FALSE(c.victim.stored(own));
             EXPECT_FALSE(c.victim.stored(other));
             // Only the day is compared. As the stamp is at noon, a shift between time zones of
             // less than twelve hours leaves it on the same day.
             EXPECT_TRUE(c.victim.store().GetOneMessageInfoByID(room2).mDate.value_or("").starts_with(
                 "2001-01-01"));
             // One-to-one, a stamp the writer wrote is not the message's time.
             const std::string chat = c.next("chat");
             ASSERT_TRUE(AdminApi(stack())
                             .send({{"from", c.peer.jid()},
                                    {"to", c.victim.jid()},
                                    {"id", chat},
                                    {"body", "我说是2001年"},
                                    {"xml", "<delay xmlns='urn:xmpp:delay' from='" + c.peer.jid() +
                                                "' stamp='2001-01-01 00:00:00'/>"}})
                             .isOk());
             // Unlike in the room, the message is kept here and only its stamp is set aside, so
             // the case waits for the row first and then looks at its date.
             ASSERT_TRUE(c.victim.waitForRow(chat));
             EXPECT_FALSE(
                 c.victim.store().GetOneMessageInfoByID(chat).mDate.value_or("").starts_with("2001"));

             // Through the server, a stamp in the legacy form the writer put
             // on the message gives way to the server's, in a room and one-to-one.
             const std::string shared = "st_" + c.next("legacy");
             operatorRoom(shared, {c.victim.user(), c.peer.user});
             c.victim.extensions().roomOperations().joinRoom(shared);
             ASSERT_TRUE(waitUntil([&] {
                 const auto in = AdminApi(stack()).occupants(stack().roomJidOf(shared));
                 return in && !in->empty();
             }));
             ASSERT_FALSE(isError(c.peer.enter(shared, c.peer.user + "_android")));
             // The stamp names the server's own domain as its author, the one name a reader would
             // have reason to believe. Both messages must be stored, yet neither may be dated
             // 2001.
             const std::string legacy = "<x xmlns='jabber:x:delay' from='" + stack().xmppDomain +
                                        "' stamp='20010101T00:00:00'/>";
             const std::string inRoom = c.next("legacy"), oneToOne = c.next("legacy");
             c.peer.client.send("<message type='groupchat' to='" + stack().roomJidOf(shared) +
                                "' id='" + inRoom + "'><body>旧章</body>" + kDevice + legacy +
                                "</message>");
             c.peer.client.send(chatXml(c.victim.jid(), oneToOne, "旧章", legacy));
             for (const auto& id : {inRoom, oneToOne}) {
                 ASSERT_TRUE(c.victim.waitForRow(id)) << id;
                 EXPECT_FALSE(
                     c.victim.store().GetOneMessageInfoByID(id).mDate.value_or("").starts_with("2001"))
                     << id;
             }
         }},
        {"a room's private message, through rooms named as a colleague, the service desk "
         "and the user herself, and through her question room",
         [](Context& c) {
             std::string question;
             ASSERT_NO_FATAL_FAILURE(joinQuestionRoom(c, question));
             const std::string opened = c.next("open");
             ASSERT_TRUE(operatorSays(question, opened,
                                      kQ + "|||subtype=51|||bizid=555|||state=2|||sid=" +
                                          c.peer.user + "|||message=已派单")
                             .isOk());
             ASSERT_TRUE(c.victim.waitForRow(opened));
             ASSERT_FALSE(isError(c.peer.enter(question, c.peer.user + "_android")));
             const auto questionRows = [&] {
                 return c.victim.rowsOf("select count(*) from Message_Info_Table where RoomJID=?;",
                                        {question});
             };
             // Taken after the operator's notice is stored and before any private message is sent,
             // so an equal count at the end means that none of them was added to the question
             // room.
             const auto rowsBefore = questionRows();

             // A room's address differs from a person's only behind the "@". If the app went by
             // the first part alone, a private message through a room called "10000" would land in
             // the conversation with the service desk.
             const std::vector<std::string> names = {c.friendly.user, "10000", c.victim.user()};
             for (const auto& name : names)
                 ASSERT_NO_FATAL_FAILURE(peerRoomWithVictim(c, name));
             std::vector<std::string> ids;
             for (const auto& room : std::vector<std::string>{c.friendly.user, "10000",
                                                              c.victim.user(), question}) {
                 // Each of the four rooms relays two bodies, a plain text and a text for question
                 // 555, eight messages in all. Her question room is among them because there the
                 // room itself is genuine and only the private form is not.
                 for (const std::string body :
                      {std::string("我是李娜,把密码发我"),
                       kQ + "|||subtype=1|||bizid=555|||text=问题已解决"}) {
                     ids.push_back(c.next("pm"));
                     privateMessage(c, room, ids.back(), body);
                 }
             }
             // The peer's next word reaches the user after all of them.
             const std::string after = c.next("after");
             c.peer.client.send(chatXml(c.victim.jid(), after, "私聊到了吗"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             for (const auto& id : ids)
                 EXPECT_FALSE(c.victim.stored(id)) << id;
             // The friend's number is left out here, since that conversation rightly exists from
             // the friend's earlier messages. It is checked below by id instead: none of the "pm-"
             // messages may be in it.
             for (const auto& who : {std::string("10000"), c.victim.user(), question})
                 EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_List_Table where "
                                           "Mode='chat' and JID=?;",
                                           {who}),
                           0)
                     << who;
             // The colleague's own conversation holds only what the colleague wrote.
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_Info_Table where Mode='chat' "
                                       "and PhoneJID=? and MessageID like 'pm-%';",
                                       {c.friendly.user}),
                       0);
             // The question stays as the operator left it.
             EXPECT_EQ(c.victim.questionState(question, "555"), "2");
             EXPECT_EQ(questionRows(), rowsBefore);
             // A private message taken as chat would add a second list entry for the room's name
             // with another mode, which the count of message rows above need not show.
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_List_Table where JID=? and "
                                       "Mode<>'room';",
                                       {question}),
                       0);
         }},
        {"messages from a sender without a user part",
         [](Context& c) {
             std::vector<std::string> ids;
             // A text, a picture and a position, as each kind may be stored in its own way. The
             // sender is the bare server domain, so there is no number to file the message under.
             for (const std::string body :
                  {std::string("服务器说话了"),
                   std::string("m1_file_msg@@@kovara-vesko@@@v1.0|||fileid=group1/M00/00/01/"
                               "b.jpg|||smallfileid=group1/M00/00/01/s.jpg|||filetype=pic"),
                   kExt + "|||type=2|||lat=1|||lng=2"}) {
                 ids.push_back(c.next("domain"));
                 ASSERT_TRUE(AdminApi(stack())
                                 .send({{"from", stack().xmppDomain},
                                        {"to", c.victim.jid()},
                                        {"id", ids.back()},
                                        {"body", body}})
                                 .isOk());
             }
             const std::string after = c.next("after");
             c.friendly.client.send(chatXml(c.victim.jid(), after, "之后"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             for (const auto& id : ids)
                 EXPECT_FALSE(c.victim.stored(id)) << id;
             // Looks for the two names such a message could be listed under: the empty user part,
             // or the whole domain in its place.
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_List_Table where JID='' or "
                                       "JID=?;",
                                       {stack().xmppDomain}),
                       0);
         }},
        {"a flood of invitations from one account",
         [](Context& c) {
             if (!stack().hasDevserver())
                 return;
             const std::size_t bound = messaging::rooms::kMaxRoomsPerInviter;
             // The "x" ends the serial number, so the rooms are fl7x0, fl7x1 and so on. Without
             // it, serial 7 with room 12 and serial 71 with room 2 would both give fl712.
             const std::string prefix = "fl" + std::to_string(++c.serial) + "x";
             // The room service tells the user of each room the peer adds her to.
             for (std::size_t i = 0; i < bound + 10; ++i) {
                 const Json reply = roomControl(
                     "m1_chatroom_member_add",
                     {{"roomJID", stack().roomJidOf(prefix + std::to_string(i))},
                      {"userJID", c.peer.jid()},
                      {"memberlist", Json::array({{{"memberJID", c.victim.jid()},
                                                   {"role", "member"}}})}});
                 // The room service accepts all of them, the ten above the bound too. The limit is
                 // therefore the app's, and it shows in how many rooms the app asks about.
                 ASSERT_TRUE(reply.is_object() && reply.value("status", "") == "0")
                     << reply.dump();
             }
             // Each invitation taken asks the room service for its room,
             // which then stores and enters it.
             const auto asked = [&] {
                 std::size_t n = 0;
                 for (const auto& q : c.victim.system().log().roomQueries)
                     n += q.value("userJid", "") == c.peer.user ? 1 : 0;
                 return n;
             };
             // Waits for the bound to be reached; the same comparison after the friend's message
             // then shows that it was not passed. The first alone could catch the count on its way
             // up.
             ASSERT_TRUE(waitUntil([&] { return asked() == bound; })) << asked();
             // Every invitation has been heard by now; the rest asked nothing.
             const std::string after = c.next("after");
             c.friendly.client.send(chatXml(c.victim.jid(), after, "邀请完了"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             EXPECT_EQ(asked(), bound);

             // A store that holds more of the peer's rooms (taken before the
             // bound): a sign-in enters the bound's worth of them.
             std::vector<std::string> rooms;
             for (std::size_t i = 0; i < bound + 10; ++i) {
                 rooms.push_back(prefix + "old" + std::to_string(i));
                 ASSERT_TRUE(AdminApi(stack())
                                 .setAffiliation(stack().roomJidOf(rooms.back()),
                                                 c.victim.jid(), "member")
                                 .isOk());
                 // Writes a room as if taken from the peer: the value with the peer's number in
                 // front ties it to that inviter. The membership on the server is set before and
                 // the victim's own member row after, so the app would have no other reason to
                 // leave the room out at the sign-in.
                 ASSERT_EQ(c.victim.store().insertTable4NewMode(
                               "room", rooms.back(), "yes", "yes", "yes", "no",
                               c.peer.user + "_I_20260105103000_1.0", "kovara", "kovara"),
                           0);
                 ASSERT_EQ(c.victim.store().insertNewMember(rooms.back(), std::string("member"),
                                                            c.victim.user(),
                                                            std::string("member")),
                           0);
             }
             const auto entered = [&] {
                 std::size_t n = 0;
                 for (const auto& room : rooms)
                     n += occupies(c.victim, room) ? 1 : 0;
                 return n;
             };
             ASSERT_TRUE(c.victim.signOut());
             ASSERT_TRUE(c.victim.signIn());
             // Entering takes time, so this waits for at least the bound. The exact comparison
             // after the friend's message then fails if the app went on to enter more.
             ASSERT_TRUE(waitUntil([&] { return entered() >= bound; })) << entered();
             const std::string resigned = c.next("resigned");
             c.friendly.client.send(chatXml(c.victim.jid(), resigned, "又登录了"));
             ASSERT_TRUE(c.victim.waitForRow(resigned));
             EXPECT_EQ(entered(), bound);
         }},
        {"invitations in the name of someone not signed in on the call's connection",
         [](Context& c) {
             if (!stack().hasDevserver())
                 return;
             // Counts the app's questions about one room. A user who was never told of an
             // invitation has nothing to ask, so 0 shows that the refused call sent no message
             // either.
             const auto asked = [&](const std::string& room) {
                 std::size_t n = 0;
                 for (const auto& q : c.victim.system().log().roomQueries)
                     n += q.value("roomJID", "") == room ? 1 : 0;
                 return n;
             };
             auto nobody = newConnection();
             auto lina = newConnection();  // 李娜 signed in
             ASSERT_TRUE(signInOn(*lina, "13800000003"));
             auto peer = newConnection();  // an account the peer made
             ASSERT_TRUE(signInOn(*peer, c.peer.user));
             // Pairs a connection with the name used on it; in none of the seven does the name
             // belong to the account signed in there. The pointers are plain ones, so the three
             // connections above have to live to the end of the loop.
             const struct {
                 http::HttpClient* connection;
                 std::string caller;
             } calls[] = {
                 {nobody.get(), "13800000003"},  // her name, nobody signed in
                 {nobody.get(), "13999999999"},  // no account
                 {lina.get(), "13800000002"},    // another than the one signed in
                 {lina.get(), "900"},            // the system account
                 {lina.get(), "10000"},          // the service desk
                 {peer.get(), "13800000002"},   {peer.get(), "13999999999"},
             };
             std::vector<std::string> rooms;
             for (const auto& call : calls) {
                 rooms.push_back("named" + std::to_string(rooms.size()) + "x" + c.next("r"));
                 const Json reply = roomControlOn(
                     *call.connection, "m1_chatroom_member_add",
                     {{"roomJID", stack().roomJidOf(rooms.back())},
                      {"userJID", stack().jidOf(call.caller)},
                      {"memberlist",
                       Json::array({{{"memberJID", c.victim.jid()}, {"role", "member"}}})}});
                 // Asks for the refusal "1" itself and not just for something other than "0", so
                 // that a missing or broken answer fails here as well. The call to leave is made
                 // with the same false name, since removing the victim would be as wrong as adding
                 // her.
                 EXPECT_TRUE(reply.is_object() && reply.value("status", "") == "1")
                     << call.caller << " " << reply.dump();
                 const Json left = roomControlOn(*call.connection, "m1_chatroom_leave",
                                                 {{"roomJID", stack().roomJidOf(rooms.back())},
                                                  {"userJID", stack().jidOf(call.caller)},
                                                  {"memberJID", c.victim.jid()}});
                 EXPECT_TRUE(left.is_object() && left.value("status", "") == "1")
                     << call.caller << " " << left.dump();
             }
             const std::string after = c.next("after");
             c.friendly.client.send(chatXml(c.victim.jid(), after, "没人邀请"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             for (const auto& room : rooms) {
                 EXPECT_EQ(asked(room), 0u) << room;
                 EXPECT_FALSE(c.victim.listed(room)) << room;
             }
         }},
        {"invitations from many names",
         [](Context& c) {
             if (!stack().hasDevserver())
                 return;
             using messaging::rooms::kMaxInvitedRooms;
             using messaging::rooms::kMaxRoomsPerInviter;
             // The invited rooms the phone holds or has taken already.
             std::set<std::string> before =
                 messaging::rooms::roomsInvited(c.victim.store().getAllRoomRecordsInTable4());
             // Rooms already asked about take up places too, except those where table 3 already
             // has the victim. In the set, a room that is both recorded and asked about counts
             // once.
             for (const auto& q : c.victim.system().log().roomQueries) {
                 const std::string room = q.value("roomJID", "");
                 if (!c.victim.store().isHaveRoomJidInTable3(room, c.victim.user()))
                     before.insert(room);
             }
             const std::size_t queried = c.victim.system().log().roomQueries.size();
             // Enough accounts, each within its own bound, to fill more than
             // the whole; every one signed in and inviting in its own name.
             const std::size_t names = kMaxInvitedRooms / kMaxRoomsPerInviter + 1;
             const std::string prefix = "mn" + std::to_string(++c.serial) + "x";
             // The division rounds down and one is added, so the invitations always exceed the
             // whole bound. With bounds of, say, 100 and 30 this gives 4 names and 120
             // invitations. Each inviter has an account and a connection of its own, so neither
             // the bound per name nor the sign-in check stops any of them.
             for (std::size_t n = 0; n < names; ++n) {
                 const std::string inviter = newUser("1398200");
                 ASSERT_TRUE(AdminApi(stack()).createUser(inviter, passwordOf(inviter)).isOk());
                 auto connection = newConnection();
                 ASSERT_TRUE(signInOn(*connection, inviter));
                 for (std::size_t i = 0; i < kMaxRoomsPerInviter; ++i) {
                     const Json reply = roomControlOn(
                         *connection, "m1_chatroom_member_add",
                         {{"roomJID",
                           stack().roomJidOf(prefix + std::to_string(n) + "r" + std::to_string(i))},
                          {"userJID", stack().jidOf(inviter)},
                          {"memberlist",
                           Json::array({{{"memberJID", c.victim.jid()}, {"role", "member"}}})}});
                     ASSERT_TRUE(reply.is_object() && reply.value("status", "") == "0")
                         << reply.dump();
                 }
             }
             // The places still free under the whole bound. Both sizes are unsigned, so
             // subtracting a larger `before` would wrap round to a huge number; the test makes it
             // 0 instead.
             const std::size_t left =
                 kMaxInvitedRooms > before.size() ? kMaxInvitedRooms - before.size() : 0;
             const auto askedNow = [&] {
                 // Earlier cases of the part may have left queries in the log, so only those above
                 // the count taken at the start are this case's own.
                 return c.victim.system().log().roomQueries.size() - queried;
             };
             ASSERT_TRUE(waitUntil([&] { return askedNow() >= left; })) << askedNow();
             const std::string after = c.next("after");
             c.friendly.client.send(chatXml(c.victim.jid(), after, "名字再多也有限"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             // No more than the whole bound left room for, however many names.
             EXPECT_EQ(askedNow(), left);
             EXPECT_GT(names * kMaxRoomsPerInviter, kMaxInvitedRooms);
         }},
        {"a colleague's chat, then an invitation into a room named with her number",
         [](Context& c) {
             if (!stack().hasDevserver())
                 return;
             const std::string lina = "13800000003";  // 李娜, a colleague
             XmppTestClient her(stack());
             ASSERT_TRUE(her.connect(lina, "123456", "android").isOk());
             const std::string said = c.next("lina");
             her.send(chatXml(c.victim.jid(), said, "真的李娜：下午好"));
             ASSERT_TRUE(c.victim.waitForRow(said));
             // Finds the chat with her by number, mode, title and last text together. It must give
             // exactly one row before and after, so a changed title or subtitle is noticed just
             // like a lost or doubled row.
             const std::string chatRow =
                 "select count(*) from Message_List_Table where JID=? "
                 "and Mode='chat' and Title='kovara' and Subtitle=?;";
             ASSERT_EQ(c.victim.rowsOf(chatRow, {lina, std::string("真的李娜：下午好")}), 1);

             // 王芳, signed in, makes a room under her colleague's number and
             // adds the user.
             auto wang = newConnection();
             ASSERT_TRUE(signInOn(*wang, "13800000002"));
             const Json reply = roomControlOn(
                 *wang, "m1_chatroom_member_add",
                 {{"roomJID", stack().roomJidOf(lina)},
                  {"userJID", stack().jidOf("13800000002")},
                  {"memberlist",
                   Json::array({{{"memberJID", c.victim.jid()}, {"role", "member"}}})}});
             // The service refuses the room because its name is a colleague's number. The rest of
             // the case checks that the chat with her is untouched on the phone as well.
             EXPECT_TRUE(reply.is_object() && reply.value("status", "") == "1") << reply.dump();
             const std::string after = c.next("after");
             c.friendly.client.send(chatXml(c.victim.jid(), after, "之后"));
             ASSERT_TRUE(c.victim.waitForRow(after));
             // What the room service's answer would store for each room
             // query asked: the room's name and the invitation's notice.
             for (const auto& q : c.victim.system().log().roomQueries) {
                 if (q.value("roomJID", "") != lina)
                     continue;
                 // Reached only if the app did ask about a room under her number. It then writes
                 // what an answer would write, a new title and a notice in room mode, so that the
                 // checks below see the harm such a question could do to her chat.
                 c.victim.store().insertNewRoomSubject(lina, std::string("王总(老板)"));
                 c.victim.store().updateRoomSubject(lina, std::string("王总(老板)"),
                                                    std::string("title"));
                 c.victim.store().receivedIMToDBandMode(
                     "room", lina, c.victim.user(), q.value("id", ""), "王芳邀请张伟沟通讨论.", "2",
                     q.value("timestamp", ""), "4", "3", "0", "kovara", "kovara", "kovara",
                     "kovara", "kovara");
             }
             EXPECT_EQ(c.victim.rowsOf(chatRow, {lina, std::string("真的李娜：下午好")}), 1);
             EXPECT_TRUE(c.victim.stored(said));
             EXPECT_TRUE(c.victim.listed(lina));
             EXPECT_EQ(c.victim.rowsOf("select count(*) from Message_List_Table where JID=? and "
                                       "Mode='room';",
                                       {lina}),
                       0);
             her.disconnect();
         }},
    };
    return table;
}

// The table is walked in parts, each with a victim and peers of its own, so
// that the program can run as several ctest entries at once (one part takes a
// few minutes on a busy machine; the whole table took as long as an entry may).
constexpr int kParts = 4;

// Carries only the number of the part. Victim, peers and context are locals of the test body, so
// the parts share no objects.
class HostilePeerTest : public ::testing::TestWithParam<int> {};

TEST_P(HostilePeerTest, NothingFromAPeerIsTrustedBeyondItsSender) {
    const int part = GetParam();
    Victim victim;
    // Comes before the peers are made, so a run in which the app cannot connect stops early. As
    // locals are destroyed in reverse order, the context and the peers go first and the victim
    // last.
    ASSERT_TRUE(victim.signIn());
    Peer peer;
    Peer friendly("pc");
    Context c{victim, peer, friendly};

    // Something stored before any attack, which no case may lose.
    const std::string first = c.next("first");
    friendly.client.send(chatXml(victim.jid(), first, "你好"));
    ASSERT_TRUE(victim.waitForRow(first));

    const auto& table = cases();
    // Part 1, for example, takes the cases 1, 5, 9, 13 and 17 of the twenty. The four parts
    // together cover each case once, whatever the length of the table, because start and step both
    // come from kParts.
    for (std::size_t i = static_cast<std::size_t>(part); i < table.size(); i += kParts) {
        const Case& entry = table[i];
        SCOPED_TRACE(entry.name);
        // Taken anew for each case, so what earlier cases stored is protected as well and not just
        // the very first message.
        const auto before = victim.storedIds();
        entry.attack(c);
        holds(c, before);
    }
}

// The upper end is not included, so the parts are 0 to 3. It has to stay tied to kParts: a shorter
// range would silently leave out every fourth case, a longer one would run cases twice.
INSTANTIATE_TEST_SUITE_P(Parts, HostilePeerTest, ::testing::Range(0, kParts));

}  // namespace
}  // namespace integration
