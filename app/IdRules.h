#pragma once
// What an id alone says: the fields of a work room's id, whose room the id
// makes it, and whether an account is one of the operator's service
// accounts. The one reader of room ids and the one test of service accounts
// for the whole app: the stores, the engine and the screens ask here. It
// stands in the application core because the stores, below the engine, need
// it too; who may say what by address and body (the server, the system
// account, a room, receipts, stamps) is messaging/body/Authority.h, which
// builds on it.
//
// A work room's id is "<prefix>_<kind>_<mobile>_<made>_...". Cut at "_", its
// second part tells the kind of work item ("1" questions, "0" short
// processes, "5" projects, "7" service desks); an id of four parts or more
// names a mobile in its third part and, with "0" as its fourth, says that this
// mobile made the room. An id of fewer parts names nobody: whose room it is,
// is for the store's records to say.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ids {

class RoomId {
  public:
    // Reads any text, linearly, and never fails: a text that is no work
    // room's id simply names nobody.
    static RoomId parse(std::string_view id);

    // How many parts "_" cuts the id into: 1 for a text without "_", the
    // empty one included.
    std::size_t parts() const { return parts_; }
    // The second part; empty for an id of one part. (Of a parse's result
    // itself, a copy: a reference would outlive it.)
    const std::string& kind() const& { return kind_; }
    std::string kind() && { return std::move(kind_); }
    // The mobile the third part names in an id of four parts or more; empty
    // in a shorter id.
    const std::string& mobile() const& { return mobile_; }
    std::string mobile() && { return std::move(mobile_); }
    // Whether the id says `mobile` made the room: four parts or more, the
    // third part `mobile` and the fourth "0". The empty text is nobody.
    bool isMadeBy(std::string_view mobile) const;

  private:
    std::size_t parts_ = 1;
    std::string kind_;
    std::string mobile_;
    bool made_ = false;
};

// Whether the id makes the room one of the user's own, for a user of the role
// type `roleType`: with role "0" (the plain user's) a room the user made,
// with any other role a room the user did not make. Empty for an id of fewer
// than four parts, which names no owner.
std::optional<bool> ownRoomByItsId(const RoomId& id, std::string_view userMobile,
                                   std::string_view roleType);

// Whether `id` (an account's user name, a conversation's id, a number) is one
// of the operator's service accounts. The operator gives these names: users
// sign up with their numbers, and the server lets nobody make a room under
// one.
bool isServiceAccount(std::string_view id);

}  // namespace ids
