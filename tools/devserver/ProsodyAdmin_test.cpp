/*
 * Checks the two list readers on literal JSON and the client's behaviour with an empty base URL,
 * so no messaging server has to run. The readers are tried with both list shapes, both stamp forms
 * and malformed input.
 */
#include "tools/devserver/ProsodyAdmin.h"

#include <gtest/gtest.h>

namespace devserver {
namespace {

using foundation::Json;

// The first reply is a bare array with members as an object, the second an object with members as
// an array. Both must give the same pairs.
TEST(ProsodyAdminTest, RoomsInEitherShape) {
    const Json byMap = Json::parse(R"([{"jid": "r1@conference.d", "name": "R",
        "members": {"a@d": "owner", "b@d/phone": "member"}, "occupants": []}])");
    const Json byList = Json::parse(R"({"rooms": [{"jid": "r1@conference.d",
        "affiliations": [{"jid": "a@d", "affiliation": "owner"},
                         {"jid": "b@d", "affiliation": "member"}]}]})");
    for (const Json& reply : {byMap, byList}) {
        auto rooms = parseRooms(reply);
        ASSERT_TRUE(rooms.isOk()) << rooms.status().message();
        ASSERT_EQ(rooms->size(), 1u);
        EXPECT_EQ((*rooms)[0].jid, "r1@conference.d");
        ASSERT_EQ((*rooms)[0].affiliations.size(), 2u);
        // a@d comes first in both shapes, so index 1 is b@d; in the first reply its "/phone" has
        // to be cut off.
        EXPECT_EQ((*rooms)[0].affiliations[1],
                  (std::pair<std::string, std::string>{"b@d", "member"}));
    }
}

// 1767605400 is 2026-01-05 09:30:00 UTC, so both messages must end with the same stamp.
TEST(ProsodyAdminTest, ArchiveStampsInEitherForm) {
    auto messages = parseArchive(Json::parse(R"({"messages": [
        {"from": "a@d", "to": "b@d", "type": "chat", "id": "1", "body": "x", "stamp": 1767605400},
        {"from": "a@d", "to": "b@d", "type": "chat", "id": "2", "body": "y",
         "stamp": "2026-01-05T09:30:00Z"}]})"));
    ASSERT_TRUE(messages.isOk()) << messages.status().message();
    ASSERT_EQ(messages->size(), 2u);
    EXPECT_EQ((*messages)[0].stamp, 1767605400);
    EXPECT_EQ((*messages)[1].stamp, 1767605400);
}

TEST(ProsodyAdminTest, MalformedAnswersAreErrors) {
    // The texts fail at different checks: no list, an entry that is no object, an entry without
    // jid.
    for (const char* text : {R"({"rooms": 3})", R"([1])", R"([{"name": "no jid"}])"}) {
        EXPECT_FALSE(parseRooms(Json::parse(text)).isOk()) << text;
    }
    // Here a string is no list, "soon" is no time, and an inner array is no message.
    for (const char* text : {R"("x")", R"([{"id": "1", "stamp": "soon"}])", R"([[]])"}) {
        EXPECT_FALSE(parseArchive(Json::parse(text)).isOk()) << text;
    }
}

TEST(ProsodyAdminTest, UnconfiguredClientSaysSo) {
    ProsodyAdmin admin("", "");
    EXPECT_FALSE(admin.configured());
    // With no base URL the call returns before a client is made, so this needs no network.
    auto rooms = admin.rooms();
    ASSERT_FALSE(rooms.isOk());
    EXPECT_NE(rooms.status().message().find("未配置消息服务器"), std::string::npos);
    EXPECT_FALSE(admin.send({}).isOk());
}

}  // namespace
}  // namespace devserver
