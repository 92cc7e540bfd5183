#pragma once
// The one maker of the rooms the operator's server owns: the work-item rooms
// (questions, short processes, business items, projects) and the group rooms
// of the room-control servlet. It names them, records them with their
// members (UserState), makes them on the messaging server (persistent,
// members only, with owner and member affiliations and the subject), sends
// the servlet's membership notice and says the server's notices in them
// through the admin API's room route. Without a messaging server configured
// (handler tests) the rooms live in UserState only and what is said is kept
// in the journal alone.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "tools/devserver/Config.h"
#include "tools/devserver/ProsodyAdmin.h"
#include "tools/devserver/UserState.h"

namespace devserver {

enum class WorkItem { kQuestion, kShortProcess, kBusinessItem, kProject };

// The room-id prefix of a kind: "dorva_1", "dorva_0", "dorva_7", "dorva_5".
std::string_view roomPrefix(WorkItem kind);
// Whether a member's engine takes the room's messages from its id alone:
// ids cut at "_" into three parts are taken only by the room's owner, into
// five (outside projects and business items) only when they name the reader.
bool membersTakeRoomId(std::string_view roomId);

// One message the server said in a room.
struct SaidMessage {
    std::string room;  // bare room id
    std::string nick;
    std::string body;
};

class RoomService {
  public:
    RoomService(const Config& config, UserState& users, const ProsodyAdmin& prosody);

    // "<prefix>_<owner>_<serial>", four parts, with a serial no earlier room
    // of this server (before a reset or a restart) had.
    std::string newRoomId(WorkItem kind, std::string_view owner);
    // "<prefix>_<mobile>_0_<serial>", five parts: a room only its creator's
    // app takes (five parts name their reader) and counts among the rooms
    // the user made (third part the mobile, fourth "0", the creator's role).
    std::string newCreatorRoomId(WorkItem kind, std::string_view creatorMobile);
    // "dorva_1_<mobile>_0_<question>_<serial>", six parts: the asker's own
    // room (third part the mobile, fourth "0"), which the experts' apps take
    // as well, since only five-part ids are kept to the one they name.
    std::string newQuestionRoomId(std::string_view askerMobile, std::string_view questionNumber);
    // "dorva_5_<circle>_<serial in hex>", the circle in lower case: the room
    // of a project circle.
    std::string newProjectRoomId(std::string_view circle);

    std::string roomJid(std::string_view room) const;
    std::string userJid(std::string_view username) const;

    // Records the room with its owner and makes it on the messaging server
    // with its subject.
    foundation::Status open(const std::string& room, const std::string& ownerUsername,
                            const std::string& subject);
    // The users join as members, quietly.
    foundation::Status addMembers(const std::string& room,
                                  const std::vector<std::string>& memberJids);
    // The users join as members and every member hears the servlet's
    // invitation notice from `actorJid`.
    foundation::Status invite(const std::string& room, const std::string& actorJid,
                              const std::vector<std::string>& memberJids);
    // The affiliation alone, on the messaging server ("owner", "member", "none").
    foundation::Status grant(const std::string& room, const std::string& userJid,
                             const std::string& affiliation);
    foundation::Status setSubject(const std::string& room, const std::string& subject);
    // Whether the user (by user name) is in the room as this server recorded
    // it: the owner and everyone added or invited, less those who left or
    // were removed.
    bool hasMember(const std::string& room, std::string_view username) const;
    // The servlet's membership notice ("invite", "kick"), one-to-one from the
    // server's own address to each of `recipients` (bare JIDs).
    void announceMembers(const std::string& room, const foundation::Json& recipients,
                         std::string_view actorJid, const std::vector<std::string>& memberJids,
                         std::string_view opt);

    // The room-made notice ("type" 15, "biztype" 2, "subtype" 1), one-to-one
    // from the server's own address to the owner of a room the server made
    // on the owner's behalf: the owner's app learns the room from it and
    // joins it, as it does for a room it was invited to.
    void announceCreated(const std::string& room, const std::string& ownerJid);

    // Says `body` in the room as `nick` (a member's mobile, or the system
    // account "900"), as the room relays a member's message.
    foundation::Status say(const std::string& room, const std::string& nick,
                           const std::string& body);
    // Ends the room once its work item is over: no member speaks in it again.
    foundation::Status end(const std::string& room);
    // The last messages said, oldest first (at most kJournalSize).
    std::vector<SaidMessage> said() const;
    void clearJournal();

    static constexpr std::size_t kJournalSize = 500;

  private:
    const Config& config_;
    UserState& users_;
    const ProsodyAdmin& prosody_;
    std::atomic<std::int64_t> nextSerial_;
    mutable std::mutex mutex_;
    std::deque<SaidMessage> said_;
};

}  // namespace devserver
