// Who may say what: a table of cases for each rule.

#include "messaging/body/Authority.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace messaging::authority {
namespace {

constexpr const char* kDomain = "kovara.local";
constexpr const char* kHost = "conference.kovara.local";
constexpr const char* kMe = "13800000001";
// The head that makes a body an extension message. Fields are appended as "|||name=value", so kExt
// + "|||type=1006" is a notice, while the bare text "type=1002" is not.
const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";

// Four rules share one table, so a change to one shows beside the others. "9000" and "x900" demand
// that the user part be exactly "900", and "kovara.local.evil" that the domain match to its end. A
// resource is ignored here, on the server's own address too.
TEST(AuthorityTest, TheOperatorIsItsSystemAccountOrOurServerItself) {
    struct Case {
        const char* from;
        // Columns in the order the rows fill them. In these rows system implies serverOrSystem,
        // and neither goes together with onHost: the user part "900" on the conference host is
        // only a room that happens to have that name.
        bool system, serverOrSystem, onHost;
    } cases[] = {
        {"900@kovara.local", true, true, false},
        {"900@KOVARA.local/res", true, true, false},
        {"kovara.local", false, true, false},
        {"kovara.local/admin", false, true, false},
        {"900@other.example", false, false, false},
        {"900", false, false, false},
        {"9000@kovara.local", false, false, false},
        {"x900@kovara.local", false, false, false},
        {"13900000002@kovara.local", false, false, false},
        {"kovara.local.evil", false, false, false},
        {"900@conference.kovara.local", false, false, true},
        {"room@conference.kovara.local/900_ios", false, false, true},
        {"conference.kovara.local", false, false, true},
        {"", false, false, false},
        {"@@", false, false, false},
    };
    // EXPECT_EQ does not stop the test, so one run reports each failing row, and the streamed
    // address tells which row it was.
    for (const auto& c : cases) {
        EXPECT_EQ(isSystemAccount(c.from, kDomain), c.system) << c.from;
        EXPECT_EQ(isServerOrSystemAccount(c.from, kDomain), c.serverOrSystem) << c.from;
        // Room announcements are the server's word, as its other notices.
        EXPECT_EQ(mayAnnounceRoom(c.from, kDomain), c.serverOrSystem) << c.from;
        // This rule is given kHost, not kDomain. The host's bare address counts as being on it,
        // although it names no room.
        EXPECT_EQ(isOnHost(c.from, kHost), c.onHost) << c.from;
    }
    // No domain to compare with is nobody's.
    EXPECT_FALSE(isServerOrSystemAccount("kovara.local", ""));
    // Sender and domain are both empty here and would compare equal, so an empty domain has to be
    // refused before any comparison.
    EXPECT_FALSE(mayAnnounceRoom("", ""));
    EXPECT_FALSE(isOnHost("room@conference.kovara.local", "x@conference.kovara.local"));
}

TEST(AuthorityColleagueTest, OnlyAUsersAddressOnOurServerIsAColleague) {
    const std::string domain = "kovara.test";
    // The refused rows differ in kind: no user part ("kovara.test", "@kovara.test"), a domain that
    // merely ends with ours ("conference.kovara.test") or begins with it
    // ("kovara.test.evil.example"), and a second "@" that leaves no valid address. A looser
    // comparison would let one of them through.
    const struct {
        const char* from;
        bool colleague;
    } cases[] = {
        {"13800000002@kovara.test/android", true},
        {"13800000002@kovara.test", true},
        {"13800000002@KOVARA.test/pc", true},  // the same server, spelt otherwise
        {"900@kovara.test", true},             // the system account has its own rules
        {"kovara.test", false},                // the server itself
        {"kovara.test/admin", false},
        {"example.com", false},
        {"13800000002@example.com/android", false},
        // A room's private message: the room's name is its maker's choice.
        {"13800000002@conference.kovara.test/13800000009_android", false},
        {"10000@conference.kovara.test/x", false},
        {"dorva_1_13800000001_0_7_1@conference.kovara.test/13800000009_android", false},
        {"13800000002@kovara.test.evil.example/android", false},
        {"", false},
        {"@kovara.test", false},
        {"a@b@kovara.test", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isColleagueAddress(c.from, domain), c.colleague) << c.from;
    // Without a known domain of our own nobody counts.
    EXPECT_FALSE(isColleagueAddress("13800000002@kovara.test", ""));
    // As with the host above, a domain of our own that carries a user part is no domain, so the
    // sender is refused although the text after its "@" is the same.
    EXPECT_FALSE(isColleagueAddress("13800000002@kovara.test", "a@kovara.test"));
}

// Both conditions have to hold. A colleague's address with known = false waits, and known = true
// does not help the server itself, a room or a foreign domain. The second row shows that the
// domain's case does not matter.
TEST(AuthorityTest, ASubscriptionIsAcceptedOnlyFromAKnownColleague) {
    const struct {
        const char* from;
        bool known;
        bool accepted;
    } cases[] = {
        {"13900000002@kovara.local", true, true},
        {"13900000002@Kovara.Local", true, true},
        {"13900000002@kovara.local", false, false},
        // The roster may name anyone; only a user of our server is a colleague.
        {"13900000002@evil.example", true, false},
        {"room@conference.kovara.local", true, false},
        {"kovara.local", true, false},
        {"", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayAcceptSubscription(c.from, kDomain, c.known), c.accepted)
            << c.from << " " << c.known;
}

TEST(AuthorityTest, TheRosterIsTheUsersOwnServersToTell) {
    // The user's own address is given bare, and the sender is compared with both it and its
    // domain. A resource is ignored after the user's own address ("/ios" passes) but not after the
    // server's ("kovara.local/admin" is refused), so the two comparisons cannot be merged into one
    // that drops resources.
    const char* own = "13800000001@kovara.local";
    const struct {
        const char* from;
        bool server;
    } cases[] = {
        {"", true},  // the server's stream itself
        {"13800000001@kovara.local", true},
        {"13800000001@kovara.local/ios", true},
        {"13800000001@KOVARA.local", true},
        {"kovara.local", true},
        {"KOVARA.local", true},
        {"kovara.local/admin", false},
        {"13900000002@kovara.local", false},
        {"13800000001@evil.example", false},
        {"evil.example", false},
        {"conference.kovara.local", false},
        {"@@", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOwnServerForRoster(c.from, own), c.server) << c.from;
    // An own address that does not parse yields no domain to compare with, so even the server's
    // bare name is refused.
    EXPECT_FALSE(isOwnServerForRoster("kovara.local", "@@"));
}

// The name is matched from its start and with its case: "xgz_news" and "GZ_news" both fail.
// "gzh12" passes, so the underscore in "gz_news" is not something the rule may insist on. The mode
// is needed as well, because a room can carry the same name.
TEST(AuthorityTest, AServiceAccountsChatIsAChatWithTheOperatorsPrefix) {
    const struct {
        const char* mode;
        const char* peer;
        bool service;
    } cases[] = {
        {"chat", "gz_news", true},
        {"chat", "gzh12", true},
        {"chat", "GZ_news", false},
        {"chat", "xgz_news", false},
        {"chat", "13900000002", false},
        {"chat", "", false},
        // A room or a group send is never one, whatever its name.
        {"room", "gz_news", false},
        {"gs", "gz_news", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isServiceAccountChat(c.mode, c.peer), c.service) << c.mode << " " << c.peer;
}

// isColleagueAddress also holds for "900" on our domain, so the system account has to be told
// apart before colleagues are, or its rows would come out as kColleague. "9000" is an ordinary
// colleague. The server keeps its standing with a resource, unlike in the roster rule.
TEST(AuthorityTest, OneToOneOnlyTheServerAndItsUsersWrite) {
    using S = ChatSender;
    const struct {
        const char* from;
        ChatSender sender;
    } cases[] = {
        {"900@kovara.local", S::kSystemAccount},
        {"900@KOVARA.local/pc", S::kSystemAccount},
        {"13900000002@kovara.local/ios", S::kColleague},
        {"9000@kovara.local", S::kColleague},
        {"gz_news@kovara.local", S::kColleague},  // a service account is a user of ours
        {"kovara.local", S::kServer},
        {"kovara.local/admin", S::kServer},
        // A "900" elsewhere is nobody, as is a room's private message.
        {"900@evil.example", S::kNobody},
        {"900@conference.kovara.local/x", S::kNobody},
        {"13900000002@conference.kovara.local/13900000002_ios", S::kNobody},
        {"conference.kovara.local", S::kNobody},
        {"evil.example", S::kNobody},
        {"", S::kNobody},
        {"@kovara.local", S::kNobody},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatSenderOf(c.from, kDomain), c.sender) << c.from;
    // With no domain known, the user part "900" alone earns nothing. The answer falls to kNobody,
    // whose messages chatExtensionRule drops unanswered.
    EXPECT_EQ(chatSenderOf("900@kovara.local", ""), S::kNobody);
}

// The sender decides first, then the type. A type without a rule of its own ends differently by
// sender: "2" from the server is dropped, while "99" from a colleague is a message of the
// conversation. A new type added to the rule therefore needs a row for each sender.
TEST(AuthorityTest, WhatAOneToOneTypeMayDoDependsOnWhoWroteIt) {
    using S = ChatSender;
    using R = ChatExtensionRule;
    // The two bodies share type 1001 and differ in subtype, 51 for the notice and 1 for the
    // question. From a colleague the notice is only answered and the question is a message; from
    // the system account both are kSystemNotice; from the server the notice is dropped.
    const std::string notice = kExt + "|||type=1001|||subtype=51|||bizid=Q1|||state=3";
    const std::string question = kExt + "|||type=1001|||subtype=1|||bizid=Q1";
    // The body is filled only for type 1001, where its subtype counts. The hd flag is set in one
    // row: type 11 from a colleague is answered on the HD client and taken as a message elsewhere.
    const struct {
        S sender;
        const char* type;
        std::string body;
        bool hd;
        R rule;
    } cases[] = {
        // Nobody's words are never answered.
        {S::kNobody, "0", "", false, R::kDrop},
        {S::kNobody, "2", "", false, R::kDrop},
        // The server tells of pictures and of its rooms, nothing else.
        {S::kServer, "0", "", false, R::kAvatarPush},
        {S::kServer, "15", "", false, R::kRoomOperation},
        {S::kServer, "2", "", false, R::kDrop},
        {S::kServer, "23", "", false, R::kDrop},
        {S::kServer, "1001", notice, false, R::kDrop},
        {S::kServer, "1004", "", false, R::kDrop},
        // The system account's word.
        {S::kSystemAccount, "0", "", false, R::kAvatarPush},
        {S::kSystemAccount, "23", "", false, R::kReadState},
        {S::kSystemAccount, "1001", notice, false, R::kSystemNotice},
        {S::kSystemAccount, "1001", question, false, R::kSystemNotice},
        {S::kSystemAccount, "1005", "", false, R::kSystemNotice},
        {S::kSystemAccount, "1006", "", false, R::kSystemNotice},
        {S::kSystemAccount, "1004", "", false, R::kMessage},  // account control, by its kind
        {S::kSystemAccount, "15", "", false, R::kMessage},
        {S::kSystemAccount, "12", "", false, R::kAnswer},
        // The same types from a colleague are answered and no more.
        {S::kColleague, "0", "", false, R::kAnswer},
        {S::kColleague, "23", "", false, R::kAnswer},
        {S::kColleague, "1001", notice, false, R::kAnswer},
        {S::kColleague, "1001", question, false, R::kMessage},
        {S::kColleague, "1005", "", false, R::kMessage},
        {S::kColleague, "1006", "", false, R::kMessage},
        {S::kColleague, "1004", "", false, R::kMessage},
        // A colleague's conversation.
        {S::kColleague, "2", "", false, R::kMessage},
        {S::kColleague, "8", "", false, R::kMessage},
        {S::kColleague, "15", "", false, R::kMessage},
        {S::kColleague, "99", "", false, R::kMessage},
        // Kinds this app does not show.
        {S::kColleague, "12", "", false, R::kAnswer},
        {S::kColleague, "11", "", true, R::kAnswer},
        {S::kColleague, "11", "", false, R::kMessage},
    };
    // ChatSender is a scoped enum and has no stream output, so a failure prints its number: 0
    // nobody, 1 server, 2 system account, 3 colleague. Reordering the enum changes what these
    // numbers mean.
    for (const auto& c : cases)
        EXPECT_EQ(chatExtensionRule(c.sender, c.type, c.body, c.hd), c.rule)
            << static_cast<int>(c.sender) << " type " << c.type << " hd " << c.hd;
}

// Type 1001 is a notice only with subtype 51, whereas 1002, 1003 and 1006 are notices by type
// alone; the 1006 row carries no further field at all.
TEST(AuthorityTest, AWorkItemsStepCountsInARoomOnlyFromTheSystemAccount) {
    struct Case {
        std::string body;
        bool notice;
    } cases[] = {
        {kExt + "|||type=1001|||subtype=51|||bizid=Q1|||state=3", true},
        {kExt + "|||type=1001|||subtype=1|||bizid=Q1|||state=3", false},
        {kExt + "|||type=1002|||operatetype=1", true},
        {kExt + "|||type=1003|||operatetype=2", true},
        {kExt + "|||type=1006", true},
        {kExt + "|||type=2", false},
        {"type=1002", false},  // a text, not an extension
        {"", false},
    };
    // Each body is judged twice, once as said by the system account and once by kMe. The first is
    // taken whatever it says. The second is refused exactly when the body is a notice, so being
    // the phone's own user gives no right to move a work item.
    for (const auto& c : cases) {
        EXPECT_EQ(isWorkItemNotice(c.body), c.notice) << c.body;
        EXPECT_TRUE(mayTakeRoomMessage("900", c.body)) << c.body;
        EXPECT_EQ(mayTakeRoomMessage(kMe, c.body), !c.notice) << c.body;
    }
}

// The member is the user part already cut from the nick, compared whole: "900_sys" sets nothing.
// The mode counts as much as the name, since "900" in a chat or a group send sets nothing either.
TEST(AuthorityTest, AQuestionIsSetOnlyByTheSystemAccountInItsRoom) {
    struct Case {
        const char* mode;
        const char* member;
        bool sets;
    } cases[] = {
        {"room", "900", true},        {"room", "13900000002", false}, {"room", "900_sys", false},
        {"room", "", false},          {"chat", "900", false},         {"gs", "900", false},
        {"chat", "13900000002", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maySetQuestion(c.mode, c.member), c.sets) << c.mode << " " << c.member;
}

// The "sid=" field is believed under the same condition as maySetQuestion. One notice body gives
// "13900000003" when "900" says it in the room, but "13900000002" when that member says it. A
// notice without "sid=" gives an empty speaker, not "900", so callers have to expect an empty
// string.
TEST(AuthorityTest, TheSystemAccountsQuestionNoticeSpeaksForThePersonItNames) {
    const std::string notice = kExt + "|||type=1001|||subtype=51|||bizid=Q1|||sid=13900000003";
    const struct {
        const char* mode;
        const char* member;
        std::string body;
        const char* speaker;
    } cases[] = {
        {"room", "900", notice, "13900000003"},
        {"room", "900", kExt + "|||type=1001|||subtype=51|||bizid=Q1", ""},
        // Anyone else speaks for themselves, whatever "sid=" says.
        {"room", "13900000002", notice, "13900000002"},
        {"room", "900_ios", notice, "900_ios"},
        {"chat", "900", notice, "900"},
        {"chat", "13900000002", notice, "13900000002"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(questionSpeaker(c.mode, c.member, c.body), c.speaker) << c.mode << " " << c.member;
}

// The id is split at "_": in "dorva_1_13800000001_0_4_9" the second part, "1", marks a question
// and the third names the asker. "dorva_1_13800000001" has the number in the same place but only
// three parts, so it names nobody. In "dorva_1__0_4_9" the empty asker equals the empty user, and
// the room is still not theirs.
TEST(AuthorityTest, TheUsersOwnQuestionRoomIsAQuestionRoomNamingTheUserAsAsker) {
    const struct {
        const char* room;
        const char* user;
        bool own;
    } cases[] = {
        {"dorva_1_13800000001_0_4_9", kMe, true},
        {"dorva_1_13800000001_9", kMe, true},
        {"dorva_1_13900000002_0_4_9", kMe, false},
        // Not a question's room, or naming nobody.
        {"dorva_0_13800000001_0_4_9", kMe, false},
        {"dorva_5_13800000001_0_4_9", kMe, false},
        {"dorva_1_13800000001", kMe, false},
        {"dorva_1__0_4_9", "", false},
        {"", kMe, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOwnQuestionRoom(c.room, c.user), c.own) << c.room << " " << c.user;
    // Only the number of parts counts here, not what they hold: "a___" splits into four parts,
    // three of them empty, and passes, while "dorva_3_138" has three and fails. The map is a
    // temporary that the range-for keeps alive for the loop.
    for (const auto& [room, names] : std::map<std::string, bool>{{"a_b_c_d", true},
                                                                 {"dorva_3_138", false},
                                                                 {"lobby", false},
                                                                 {"", false},
                                                                 {"a___", true}})
        EXPECT_EQ(roomIdNamesOwner(room), names) << room;
}

// The answer is yes unless the id names someone else, the reverse default of isOwnQuestionRoom.
// For "" and for "dorva_1_13800000001" this rule says true and that one false, so neither can
// stand in for the other.
TEST(AuthorityTest, TheAskersPartIsOfferedUnlessTheRoomNamesAnotherAsker) {
    struct Case {
        const char* room;
        bool asker;
    } cases[] = {
        {"dorva_1_13800000001_0_4_9", true},
        {"dorva_1_13900000002_0_4_9", false},
        // The earlier shape names the asker too.
        {"dorva_1_13800000001_9", true},
        {"dorva_1_13900000002_9", false},
        // Three parts name nobody: everyone is offered the asker's panel.
        {"dorva_1_13900000002", true},
        {"13900000002", true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayActAsAsker(c.room, kMe), c.asker) << c.room;
}

// Empty parts are counted: "_" has two parts and is accepted, "a__b" has three and depends on the
// owner. With five parts the user's number is not enough: "dorva_1_13800000001_0_9" is accepted,
// but the same id with "1" as its fourth part is rejected. Second parts "5" and "7" are accepted
// with another's number and a fourth part of "1".
TEST(AuthorityTest, ARoomsIdDecidesWhoseRoomsWordsAreTaken) {
    struct Case {
        const char* room;
        RoomIdRule rule;
    } cases[] = {
        {"lobby", RoomIdRule::kReject},
        {"", RoomIdRule::kReject},
        {"team_1", RoomIdRule::kAccept},
        {"_", RoomIdRule::kAccept},
        {"dorva_0_42", RoomIdRule::kOwnerOnly},
        {"a__b", RoomIdRule::kOwnerOnly},
        {"a_b_c_d", RoomIdRule::kAccept},
        {"dorva_1_13800000001_0_9", RoomIdRule::kAccept},
        {"dorva_1_13900000002_0_9", RoomIdRule::kReject},
        {"dorva_1_13800000001_1_9", RoomIdRule::kReject},
        {"dorva_5_13900000002_1_9", RoomIdRule::kAccept},
        {"dorva_7_13900000002_1_9", RoomIdRule::kAccept},
        {"a_b_c_d_e_f", RoomIdRule::kAccept},
        // A question room of six parts is taken by its experts as by its asker.
        {"dorva_1_13900000002_0_4_9", RoomIdRule::kAccept},
        {"dorva_1_13800000001_0_4_9", RoomIdRule::kAccept},
        // An empty third part names nobody, not a user without a number.
        {"a_b__0_e", RoomIdRule::kReject},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roomIdRule(c.room, kMe), c.rule) << c.room;
    // With an empty own number the empty third part would compare equal to it. The id still names
    // nobody, so the room is rejected.
    EXPECT_EQ(roomIdRule("a_b__0_e", ""), RoomIdRule::kReject);
}

// Room and host names match in any case, but the nick is compared exactly: "ROOM@Conference" is
// the room itself, while "13800000001_IOS" is not the occupant "13800000001_ios". An address
// without a room part passes neither rule, even on the right host and under the right nick.
TEST(AuthorityTest, ARoomSpeaksForItselfFromItsOwnAddress) {
    struct Case {
        const char* from;
        bool itself, toOccupant;
    } cases[] = {
        {"room@conference.kovara.local", true, false},
        {"ROOM@Conference.kovara.local", true, false},
        {"room@conference.kovara.local/13800000001_ios", false, true},
        {"room@conference.kovara.local/13800000001_IOS", false, false},
        {"room@conference.kovara.local/13900000002_ios", false, false},
        {"room@conference.evil/13800000001_ios", false, false},
        {"room@kovara.local/13800000001_ios", false, false},
        {"room@kovara.local", false, false},
        {"conference.kovara.local", false, false},
        {"conference.kovara.local/13800000001_ios", false, false},
        {"", false, false},
    };
    // Both rules see each address, and no row expects true from both: a bare address speaks for
    // the room, and one with the user's nick speaks to its occupant.
    for (const auto& c : cases) {
        EXPECT_EQ(isRoomItself(c.from, kHost), c.itself) << c.from;
        EXPECT_EQ(isRoomToItsOccupant(c.from, kHost, "13800000001_ios"), c.toOccupant) << c.from;
    }
    EXPECT_FALSE(isRoomItself("room@conference.kovara.local", ""));
    // The address ends in "/", so its resource is empty and would equal the empty nick. An app
    // that has no nick yet has no occupant to be addressed.
    EXPECT_FALSE(isRoomToItsOccupant("room@conference.kovara.local/", kHost, ""));
}

TEST(AuthorityTest, ARoomSpeaksOnlyIfTheUserHasIt) {
    // Each function knows one room the other does not, so either answer alone has to suffice. A
    // default UsersRooms, used in a later check, holds two empty std::function objects. Calling
    // one throws std::bad_function_call, so usersRoomOf has to test them before the call.
    UsersRooms rooms;
    rooms.entered = [](const std::string& room) { return room == "entered"; };
    rooms.listed = [](const std::string& room) { return room == "listed"; };
    // The lookups compare exactly, so "Listed@Conference..." can match only if the name is lowered
    // before it is looked up, and the lowered form is what comes back. A nick may itself contain
    // "@" or "/", as in "x@y" and "a/b", so the address has to be split at its first "/" before
    // the "@" is sought.
    const struct {
        const char* from;
        std::optional<std::string> room;
    } cases[] = {
        {"entered@conference.kovara.local/13900000002_ios", "entered"},
        {"listed@conference.kovara.local/13900000002_ios", "listed"},
        {"listed@conference.kovara.local", "listed"},
        // The room as its address names it, a message's or a subject's alike.
        {"Listed@Conference.kovara.local/x@y", "listed"},
        {"listed@conference.kovara.local/a/b", "listed"},
        // A room anyone made and named the user a member of.
        {"other@conference.kovara.local/13900000002_ios", std::nullopt},
        // Not on our conference host, or no room at all.
        {"entered@conference.evil.example/x", std::nullopt},
        {"entered@kovara.local/x", std::nullopt},
        {"entered@conference.kovara.local.evil/x", std::nullopt},
        {"conference.kovara.local/entered", std::nullopt},
        {"@conference.kovara.local/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usersRoomOf(c.from, kHost, rooms), c.room) << c.from;
    // Without the app's records nothing is the user's.
    EXPECT_EQ(usersRoomOf("listed@conference.kovara.local", kHost, UsersRooms{}), std::nullopt);
    // An empty host matches no address, so the room is refused although the listed function would
    // know it.
    EXPECT_EQ(usersRoomOf("listed@conference.kovara.local", "", rooms), std::nullopt);
}

// "1380000000" is the user's number one digit short and "138000000011" one digit long, so a
// comparison by prefix in either direction would fail here. Two empty strings are equal and still
// no echo.
TEST(AuthorityTest, OnlyTheUsersOwnNickIsTheRoomsEchoOfTheUsersWords) {
    const struct {
        const char* member;
        const char* own;
        bool echo;
    } cases[] = {
        {kMe, kMe, true},
        {"13900000002", kMe, false},
        {"900", kMe, false},
        {"1380000000", kMe, false},
        {"138000000011", kMe, false},
        {"", kMe, false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOwnEcho(c.member, c.own), c.echo) << c.member << " " << c.own;
}

// Both tests have to pass: the room's id and the speaker. "dorva_0_43" refuses a step even from
// "900", because the system account's word does not open a room the user does not own, and
// "team_1" refuses a step from a member although the room itself is accepted.
TEST(AuthorityTest, ARoomsNewMessageIsJudgedAliveAsInItsHistory) {
    const std::string step = kExt + "|||type=1002|||operatetype=1";
    const std::string words = "hello";
    // Stands in for the store, which records the user as owner of one room. Of the two ids with
    // three parts, "dorva_0_42" is taken and "dorva_0_43" is not. The closing check passes {}
    // instead, an empty std::function, and expects a refusal rather than the exception that
    // calling it would raise.
    const auto owns = [](const std::string& room) { return room == "dorva_0_42"; };
    const struct {
        const char* room;
        const char* member;
        std::string body;
        bool taken;
    } cases[] = {
        // A room without "_" is nobody's work room, live or in history.
        {"lobby", "13900000002", words, false},
        {"lobby", "900", step, false},
        {"900", "900", words, false},
        {"team_1", "13900000002", words, true},
        {"team_1", kMe, words, true},
        // A work item's step only from the system account.
        {"team_1", "13900000002", step, false},
        {"team_1", "900", step, true},
        // Three parts: only a room the store records the user as owning.
        {"dorva_0_42", "13900000002", words, true},
        {"dorva_0_43", "13900000002", words, false},
        {"dorva_0_43", "900", step, false},
        // Five parts: the id must say the user made it, unless a project's or a desk's.
        {"dorva_1_13800000001_0_9", "13900000002", words, true},
        {"dorva_1_13900000002_0_9", "13900000002", words, false},
        {"dorva_5_13900000002_1_9", "13900000002", words, true},
    };
    // The same expectation is put to the live rule and to the import of a room file's line (chat =
    // false). If the two drifted apart, a message refused live could return through the history.
    for (const auto& c : cases) {
        EXPECT_EQ(mayTakeNewRoomMessage(c.room, c.member, c.body, kMe, owns), c.taken)
            << c.room << " " << c.member << " " << c.body;
        // A room file's line of its history is taken alike.
        EXPECT_EQ(mayImportHistoryLine(false, c.room, c.member, c.body, kMe, owns), c.taken)
            << c.room << " " << c.member << " " << c.body;
    }
    // Without the store's records no room of three parts is the user's.
    EXPECT_FALSE(mayTakeNewRoomMessage("dorva_0_42", "13900000002", words, kMe, {}));
}

// For a chat line the key is the peer, and roomIdRule must not touch it: "lobby" is imported here,
// though as a room it would be rejected. The key also decides for the system account's
// conversation, since the user's own line under "900" is left out as well.
TEST(AuthorityTest, AHistoryLineOfTheSystemAccountsChatOrOfNoConversationIsNotImported) {
    const std::string step = kExt + "|||type=1001|||subtype=51|||bizid=Q1";
    const std::string question = kExt + "|||type=1001|||subtype=1|||bizid=Q1";
    const struct {
        const char* key;
        const char* sender;
        std::string body;
        bool imported;
    } cases[] = {
        {"13900000002", "13900000002", "hello", true},
        {"13900000002", kMe, "hello", true},
        {"13900000002", "13900000002", question, true},
        // A one-to-one line is no room's: its key has no "_", and counts.
        {"lobby", "lobby", "hello", true},
        // The system account's conversation comes live only, either way.
        {"900", "900", "hello", false},
        {"900", kMe, "hello", false},
        {"900", "900", step, false},
        // A question's notice from a person is nobody's notice.
        {"13900000002", "13900000002", step, false},
        {"", "13900000002", "hello", false},
    };
    // No ownership function is given, and calling the empty one would throw, so these rows also
    // show that a one-to-one line never asks who owns a room.
    for (const auto& c : cases)
        EXPECT_EQ(mayImportHistoryLine(true, c.key, c.sender, c.body, kMe, {}), c.imported)
            << c.key << " " << c.sender << " " << c.body;
    // A room file's line without a key is refused too, so the check for an empty conversation
    // holds for both kinds of file.
    EXPECT_FALSE(mayImportHistoryLine(false, "", "13900000002", "hello", kMe, {}));
}

// The state is compared whole: "10" begins with the ended state "1" but leaves the group open, as
// does an empty state. In an ended group "900_ios" is refused, so callers must pass the nick's
// user part and not the nick.
TEST(AuthorityTest, AnEndedExpertGroupTakesOnlyTheSystemAccountsWords) {
    const struct {
        const char* member;
        const char* state;
        bool taken;
    } cases[] = {
        {"900", "1", true},          {"13900000002", "1", false}, {"", "1", false},
        {"900_ios", "1", false},     {"13900000002", "0", true},  {"13900000002", "", true},
        {"13900000002", "10", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayTakeInExpertGroup(c.member, c.state), c.taken) << c.member << " " << c.state;
}

TEST(AuthorityTest, InvitationsBringABoundedNumberOfRoomsPerAccountAndInAll) {
    // The inviter's rooms are "room_<i>"; the others' "other_<i>".
    auto rooms = [](std::size_t count, const char* prefix) {
        std::set<std::string> brought;
        // Numbering starts at 0, so a count of 3 gives room_0, room_1 and room_2. "room_new" can
        // therefore never be among them, while "room_3" needs a count of at least 4.
        for (std::size_t i = 0; i < count; ++i)
            brought.insert(prefix + std::to_string(i));
        return brought;
    };
    // The whole set contains the inviter's rooms too, as invitationRule expects of byAll. The
    // prefixes differ, so merging loses no name and the size is the sum of both counts.
    auto all = [&](std::size_t inviters, std::size_t others) {
        auto brought = rooms(inviters, "room_");
        brought.merge(rooms(others, "other_"));
        return brought;
    };
    constexpr std::size_t kPer = kMaxRoomsPerInviter;
    constexpr std::size_t kAll = kMaxInvitedRooms;
    // With 30 and 60 this holds. The rows rely on it: kAll - kPer + 1 is unsigned and would wrap
    // round if kPer were well above kAll, and kPer - 1 rooms have to leave space in the whole for
    // one more.
    static_assert(kPer < kAll);
    using R = InvitationRule;
    // byOthers counts the rooms beyond the inviter's own, not the total. For {kPer - 1, kAll -
    // kPer + 1} that is 29 + 31 = 60, so the inviter still has space but the whole is full.
    struct Case {
        std::size_t byInviter;
        std::size_t byOthers;
        const char* room;
        R rule;
    } cases[] = {
        {0, 0, "room_new", R::kBring},
        {kPer - 1, 0, "room_new", R::kBring},
        {kPer, 0, "room_new", R::kInviterFull},
        {kPer + 5, 0, "room_new", R::kInviterFull},
        // Many names, each within its own bound, fill no more than the whole.
        {0, kAll - 1, "room_new", R::kBring},
        {0, kAll, "room_new", R::kAllFull},
        {kPer - 1, kAll - kPer + 1, "room_new", R::kAllFull},
        {1, kAll + 50, "room_new", R::kAllFull},
        // Both full: the inviter's own bound is the one told.
        {kPer, kAll, "room_new", R::kInviterFull},
        // A room already brought is taken again, however many there are.
        {kPer, 0, "room_0", R::kBring},
        {kPer + 5, 0, "room_3", R::kBring},
        {0, kAll + 5, "other_3", R::kBring},
    };
    // The rows fix the order of the checks. A room already brought comes first: with 35 rooms of
    // the inviter's, "room_3" is still let in, and "other_3" passes through the whole set alone.
    // The inviter's bound comes next, so 30 of their own among 90 gives kInviterFull, and the
    // bound on all comes last.
    for (const auto& c : cases)
        EXPECT_EQ(
            invitationRule(rooms(c.byInviter, "room_"), all(c.byInviter, c.byOthers), c.room),
            c.rule)
            << c.byInviter << " " << c.byOthers << " " << c.room;
}

TEST(AuthorityTest, AStampIsTheServersOnlyFromTheServerTheHostOrTheCarryingRoom) {
    struct Case {
        const char* stampFrom;
        const char* messageFrom;
        bool server;
    } cases[] = {
        {"kovara.local", "13900000002@kovara.local/ios", true},
        {"conference.kovara.local", "room@conference.kovara.local/x_ios", true},
        {"room@conference.kovara.local", "room@conference.kovara.local/x_ios", true},
        {"ROOM@conference.kovara.local", "room@conference.kovara.local/x_ios", true},
        // Another room's stamp, a writer's own, one with a resource.
        {"other@conference.kovara.local", "room@conference.kovara.local/x_ios", false},
        {"13900000002@kovara.local", "13900000002@kovara.local/ios", false},
        {"room@conference.kovara.local/x_ios", "room@conference.kovara.local/x_ios", false},
        {"kovara.local/admin", "13900000002@kovara.local/ios", false},
        {"room@conference.kovara.local", "room@kovara.local/ios", false},
        {"evil.example", "13900000002@kovara.local/ios", false},
        {"", "13900000002@kovara.local/ios", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isServerStamp(c.stampFrom, c.messageFrom, kDomain, kHost), c.server)
            << c.stampFrom << " on " << c.messageFrom;
    // An empty domain or host matches nothing. In the second check the domain is known, yet the
    // conference host is refused, so it counts only through its own argument and not as a part of
    // the domain.
    EXPECT_FALSE(isServerStamp("kovara.local", "a@kovara.local", "", kHost));
    EXPECT_FALSE(isServerStamp("conference.kovara.local", "r@conference.kovara.local", kDomain, ""));
}

TEST(AuthorityTest, OnlyTheUsersLaterSignInOnAnotherPhoneSignsThisTerminalOut) {
    // Times in this fixed form sort as text in order of time. The sign-out has to be strictly
    // later: a notice bearing the login time itself, or a second less, leaves the terminal signed
    // in.
    const char* login = "2026-01-05 09:00:00";
    const char* later = "2026-01-05 10:00:00";
    // Each refused row breaks one condition. "3_android_e1" also begins with "3_android", so the
    // enterprise prefix has to be ruled out separately. The badly formed times show why the form
    // is checked first: as text, "9999" and "2026-01-05T10:00:00" both sort after the login time
    // and would otherwise sign the user out.
    const struct {
        SignOutNotice notice;
        bool out;
    } cases[] = {
        {{kMe, "3_android_x1", later}, true},
        {{kMe, "ios_other", later}, true},
        {{kMe, "ios_this", later}, false},      // this terminal
        {{kMe, "ios_e_other", later}, false},   // an enterprise client
        {{kMe, "3_android_e1", later}, false},  // an enterprise client
        {{kMe, "pc_web", later}, false},        // not a phone
        {{"13900000002", "ios_other", later}, false},
        {{kMe, "ios_other", login}, false},
        {{kMe, "ios_other", "2026-01-05 08:59:59"}, false},
        // A time that is not one signs nobody out.
        {{kMe, "ios_other", "2026-01-05T10:00:00"}, false},
        {{kMe, "ios_other", "9999"}, false},
        {{kMe, "ios_other", ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maySignOut(c.notice, kMe, "ios_this", login), c.out)
            << c.notice.user << " " << c.notice.terminal << " " << c.notice.time;
    // The terminal's own sign-in time is held to the same form. An empty one sorts before any
    // time, so without the check every notice would look later and sign the terminal out.
    EXPECT_FALSE(maySignOut({kMe, "ios_other", later}, kMe, "ios_this", ""));
    EXPECT_FALSE(maySignOut({kMe, "ios_other", later}, kMe, "ios_this", "yesterday"));
}

TEST(AuthorityTest, AReceiptMovesOnlyTheUsersOwnMessageFromTheServerOrItsReader) {
    // The peer is stored under the national form; the receipt comes from the
    // international one.
    const std::map<std::string, std::vector<std::string>> forms = {
        {"8613900000002", {"8613900000002", "13900000002"}}};
    // Pairs of group and member. Each number belongs to one group only, so swapping the two
    // senders between "room1" and "gs1" has to fail in both directions.
    const std::set<std::pair<std::string, std::string>> members = {{"room1", "13900000003"},
                                                                   {"gs1", "13900000004"}};
    Readers readers;
    readers.formsOf = [&](const std::string& number) {
        // An unknown number gives an empty list, without even the number itself. "13900000002" is
        // not a key of the map, yet its receipt for the chat counts, so the rule has to compare
        // the sender's own number as well as its forms.
        const auto found = forms.find(number);
        return found == forms.end() ? std::vector<std::string>{} : found->second;
    };
    readers.isMember = [&](const std::string& group, const std::string& member) {
        return members.count({group, member}) > 0;
    };
    // Fields are mode, peer, group. The mode chooses which one is compared: the chat's peer
    // directly, the others' group through isMember. A message of mode "other" is refused even
    // though its peer matches the sender.
    const OwnMessage chat{"chat", "13900000002", ""};
    const OwnMessage room{"room", "", "room1"};
    const OwnMessage groupSend{"gs", "gs1", "gs1"};
    struct Case {
        const char* from;
        std::optional<OwnMessage> message;
        bool moves;
    } cases[] = {
        {"kovara.local", chat, true},
        {"13900000002@kovara.local/ios", chat, true},
        {"8613900000002@kovara.local", chat, true},
        {"13900000003@kovara.local", chat, false},
        {"13900000002@evil.example", chat, false},
        {"room1@conference.kovara.local", room, false},
        {"13900000003@kovara.local", room, true},
        {"13900000004@kovara.local", room, false},
        {"13900000004@kovara.local", groupSend, true},
        {"13900000003@kovara.local", groupSend, false},
        {"kovara.local", std::nullopt, false},
        {"13900000002@kovara.local", std::nullopt, false},
        {"13900000002@kovara.local", OwnMessage{"other", "13900000002", ""}, false},
        {"", chat, false},
    };
    // The server may move a message's state but still needs a message: with std::nullopt even
    // "kovara.local" is refused. The room's own address moves nothing either. The conditional in
    // the output keeps such a row from reading an empty optional when it fails.
    for (const auto& c : cases)
        EXPECT_EQ(mayMoveReceipt(c.from, kDomain, c.message, readers), c.moves)
            << c.from << " " << (c.message ? c.message->mode : "none");
    // Without the stores' answers only the server and the stored peer count.
    EXPECT_TRUE(mayMoveReceipt("13900000002@kovara.local", kDomain, chat, Readers{}));
    // The same sender and message pass in the table, where isMember is set. With an empty function
    // nobody is a member, and it has to be tested before it is called.
    EXPECT_FALSE(mayMoveReceipt("13900000003@kovara.local", kDomain, room, Readers{}));
    EXPECT_FALSE(mayMoveReceipt("kovara.local", "", chat, readers));
}

// The one refusal is a message from the user's number to any other address, an empty one included.
// Resources play no part: "/ios" to "/pc" under the same number is a note to self and is answered.
TEST(AuthorityTest, ThisTerminalAnswersAllButTheUsersOwnWordsToSomeoneElse) {
    const struct {
        const char* from;
        const char* to;
        bool answers;
    } cases[] = {
        {"13900000002@kovara.local/ios", "13800000001@kovara.local/pc", true},
        {"900@kovara.local", "13800000001@kovara.local", true},
        {"kovara.local", "13800000001@kovara.local", true},
        {"", "13800000001@kovara.local", true},
        // Written on another terminal of the user: its reader answers.
        {"13800000001@kovara.local/ios", "13900000002@kovara.local", false},
        {"13800000001@kovara.local/ios", "", false},
        // The user's note to self.
        {"13800000001@kovara.local/ios", "13800000001@kovara.local/pc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thisTerminalAnswers(c.from, c.to, kMe), c.answers) << c.from << " to " << c.to;
}

// The relation's prefix is matched with its case, so "Chat#" fails. The reader has to be the user,
// not merely the peer: "13900000002" with "chat#13800000001" is the other person reading the chat,
// which must leave the user's own count alone.
TEST(AuthorityTest, OnlyTheUsersOwnReadingOfAChatOrRoomClearsItsCount) {
    const struct {
        const char* reader;
        const char* relation;
        bool own;
    } cases[] = {
        {kMe, "chat#13900000002", true},
        {kMe, "groupchat#room1", true},
        {kMe, "other#13900000002", false},
        {kMe, "Chat#13900000002", false},
        {kMe, "", false},
        {"13900000002", "chat#13800000001", false},
        {"", "chat#13900000002", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOwnReadState(c.reader, c.relation, kMe), c.own)
            << c.reader << " " << c.relation;
}

}  // namespace
}  // namespace messaging::authority
