#pragma once
// What the account calls change on top of the seed's accounts: nicknames,
// labels, photos, passwords, registrations, sessions, read-state times and
// the numbers of other platforms' accounts bound to a mobile. Kept in memory
// for the server's life and dropped by a reset.
//
// Verification codes: the code "sent" to a mobile is its last six digits, so
// tests can register and recover passwords without an SMS gateway.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace devserver {

struct Photo {
    std::string type;     // "jpg", "png"
    std::string content;  // Base64
    std::string timestamp;
};

class UserState {
  public:
    // Photos larger than this (as Base64 text) are refused.
    static constexpr std::size_t kMaxPhotoBytes = 512 * 1024;

    static std::string verifyCodeFor(std::string_view mobile);

    void clear();

    std::optional<std::string> nickname(const std::string& mobile) const;
    void setNickname(const std::string& mobile, std::string nickname);

    std::optional<Photo> photo(const std::string& mobile) const;
    void setPhoto(const std::string& mobile, Photo photo);

    // A password set after the seed (registration, change, recovery).
    std::optional<std::string> password(const std::string& mobile) const;
    void setPassword(const std::string& mobile, std::string password);
    bool isRegistered(const std::string& mobile) const;

    void setSession(const std::string& mobile, std::string sessionId);
    std::optional<std::string> session(const std::string& mobile) const;
    // Ends the user's session, as the server does after a while: from then
    // on the calls that carry a session id take only the one the user's
    // next session sign-in (m1_contact_login) hands out.
    void expireSession(const std::string& mobile);
    // Whether `sessionId` may act for the user.
    bool sessionValid(const std::string& mobile, const std::string& sessionId) const;
    // The sign-ins this server answered with success since its start or reset.
    void noteSignIn(const std::string& mobile);
    bool hasSignedIn(const std::string& mobile) const;

    // Connection sessions: a sign-in opens one for its account and hands its
    // key out as a cookie; the calls that act for someone act for the
    // session's account. At most kMaxCallerSessions are kept, the oldest
    // dropped first.
    static constexpr std::size_t kMaxCallerSessions = 4096;
    std::string openCallerSession(const std::string& mobile);
    std::optional<std::string> callerOfSession(const std::string& key) const;

    // Binding of an account of another platform ("opt") to a mobile.
    void bind(const std::string& account, const std::string& opt, const std::string& mobile);
    std::optional<std::string> boundMobile(const std::string& account,
                                           const std::string& opt) const;

    // Read-state operations reported by a user's terminals (report_op_action).
    void addOperation(const std::string& mobile, foundation::Json operation);
    // Those after `sinceCompactTime` ("yyyyMMddHHmmss"; empty: all), oldest first.
    foundation::Json operationsSince(const std::string& mobile,
                                     const std::string& sinceCompactTime) const;

    // Rooms created through the room-control servlet, with their members.
    std::string createRoom(const std::string& prefix, const std::string& creator,
                           const std::string& subject);
    // Records a room named elsewhere (the room service's work-item rooms).
    void registerRoom(const std::string& room, const std::string& creator,
                      const std::string& subject);
    bool hasRoom(const std::string& room) const;
    // The user name of the room's maker, when the room was made here and
    // recorded one.
    std::optional<std::string> roomCreator(const std::string& room) const;
    void addMember(const std::string& room, const std::string& memberJid);
    bool removeMember(const std::string& room, const std::string& memberJid);
    foundation::Json roomMembers(const std::string& room) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> nicknames_;
    std::map<std::string, Photo> photos_;
    std::map<std::string, std::string> passwords_;
    std::map<std::string, std::string> sessions_;
    std::set<std::string> checkedSessions_;
    std::set<std::string> signedIn_;
    std::map<std::string, std::string> callerSessions_;  // key to mobile
    std::deque<std::string> callerSessionOrder_;
    std::map<std::string, std::string> bindings_;
    std::map<std::string, foundation::Json> rooms_;
    std::map<std::string, foundation::Json> operations_;
};

}  // namespace devserver
