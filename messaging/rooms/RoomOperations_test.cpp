/*
 * Compares the stanzas RoomOperations builds for joining, leaving and configuring a room with
 * their exact serialized text. Only the static builders are called, so no engine or stream is
 * needed. Because whole strings are compared, changing the order of attributes or form fields in a
 * builder fails a test even where the meaning stays the same.
 */
#include "messaging/rooms/RoomOperations.h"

#include <gtest/gtest.h>

#include "platform/foundation/Date.h"

namespace messaging::rooms {
namespace {

// With no history date given, the join carries an empty x element and no history child.
TEST(RoomOperationsTest, JoinAndLeaveUseTheirOwnAddresses) {
    EXPECT_EQ(
        RoomOperations::joinPresence("138@kovara.local", "r_1@conference.kovara.local", "138_ios_a")
            .toString(),
        "<presence from=\"138@kovara.local\" to=\"r_1@conference.kovara.local/138_ios_a\">"
        "<x xmlns=\"http://jabber.org/protocol/muc\"/></presence>");
    // Leaving names the mobile alone, never the join nickname.
    EXPECT_EQ(
        RoomOperations::leavePresence("138@kovara.local", "r_1@conference.kovara.local", "138")
            .toString(),
        "<presence from=\"138@kovara.local\" to=\"r_1@conference.kovara.local/138\" "
        "type=\"unavailable\"/>");
}

// The unusable dates at the end are empty text, a word, a day that February lacks and a time
// without seconds. Each gives an empty string, for which joinPresence leaves the limit out.
TEST(RoomOperationsTest, EnteringAgainAsksOnlyForWhatCameSinceTheNewestStoredMessage) {
    // Stored dates are read in the phone's zone. Fixing it to UTC+8 turns 17:30 into 09:30Z on
    // whatever machine runs the test.
    foundation::ScopedLocalTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(RoomOperations::joinPresence("138@kovara.local", "r_1@conference.kovara.local",
                                           "138_ios_a",
                                           RoomOperations::historySince("2026-01-05 17:30:00"))
                  .toString(),
              "<presence from=\"138@kovara.local\" to=\"r_1@conference.kovara.local/138_ios_a\">"
              "<x xmlns=\"http://jabber.org/protocol/muc\">"
              "<history since=\"2026-01-05T09:30:00Z\"/></x></presence>");
    // A conversation row without a date asks for the room's default history.
    for (const char* date : {"", "kovara", "2026-02-30 10:00:00", "2026-01-05 17:30"})
        EXPECT_EQ(RoomOperations::historySince(date), "") << date;
}

TEST(RoomOperationsTest, TheHandshakeAsksTheRoomItselfAndSubmitsToTheRoom) {
    // An owner's configuration goes to the room's own address: sent to an
    // occupant's, the room hands it to that occupant.
    EXPECT_EQ(RoomOperations::configurationRequest("r_1@conference.kovara.local",
                                                   "138@kovara.local/ios_a")
                  .toString(),
              "<iq from=\"138@kovara.local/ios_a\" id=\"ios-get-Configuration-room-kovara-VTX\" "
              "to=\"r_1@conference.kovara.local\" type=\"get\">"
              "<query xmlns=\"http://jabber.org/protocol/muc#owner\"/></iq>");
    // The form sets only the name and persistence; the submission comes from the bare address,
    // while the request above used the full one.
    EXPECT_EQ(
        RoomOperations::configurationSubmission("138@kovara.local", "r_1@conference.kovara.local",
                                                kNewRoomName)
            .toString(),
        "<iq from=\"138@kovara.local\" id=\"ios-submit-Configuration-room-kovara-VTX\" "
        "to=\"r_1@conference.kovara.local\" type=\"set\">"
        "<query xmlns=\"http://jabber.org/protocol/muc#owner\">"
        "<x xmlns=\"jabber:x:data\" type=\"submit\">"
        "<field var=\"FORM_TYPE\"><value>http://jabber.org/protocol/muc#roomconfig</value></field>"
        "<field var=\"muc#roomconfig_roomname\"><value>一起来聊天</value></field>"
        "<field var=\"muc#roomconfig_persistentroom\"><value>1</value></field>"
        "</x></query></iq>");
}

}  // namespace
}  // namespace messaging::rooms
