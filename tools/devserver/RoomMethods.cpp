// The room-control servlet's queries, answered from the rooms Prosody has. A
// room's members are its affiliated users; status "1" is the servlet's one
// failure code.

#include <algorithm>
#include <cctype>

#include "tools/devserver/Caller.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

// Affiliations outside these three, such as XMPP's "outcast" for a banned user, do not count as
// membership.
bool isMemberAffiliation(std::string_view affiliation) {
    return affiliation == "owner" || affiliation == "admin" || affiliation == "member";
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

Json memberList(const RoomInfo& room) {
    Json list = Json::array();
    for (const auto& [jid, affiliation] : room.affiliations) {
        if (isMemberAffiliation(affiliation))
            list.push_back({{"userJID", jid}, {"role", affiliation}});
    }
    return list;
}

Json membersQuery(const RpcCall& call, const ServerContext& context) {
    // Any signed-in caller may ask, whether or not they belong to the room; the check comes first
    // so that others learn nothing about which rooms exist.
    if (const Acting caller = signedInOnly(context, call, "1"); !caller)
        return caller.refusal;
    std::string roomJid = textField(call.params, "roomJID");
    // Drops the resource: "team@conf/nick" becomes "team@conf". Without a slash find gives npos
    // and substr keeps the whole text.
    roomJid = roomJid.substr(0, roomJid.find('/'));
    if (!isSafeNode(nodeOf(roomJid)))
        return rpcReply("1", "roomJID不是群组地址");
    // A bare "team" is completed with the configured conference domain, so clients may send the
    // node alone. This must precede the search, which compares full addresses.
    if (roomJid.find('@') == std::string::npos)
        roomJid += "@" + context.config.conferenceDomain();

    auto rooms = context.prosody.rooms();
    if (!rooms)
        return rpcReply("1", rooms.status().message());
    // Both sides are lowered, so a difference in case does not hide a room.
    auto room = std::find_if(rooms->begin(), rooms->end(),
                             [&](const RoomInfo& r) { return lower(r.jid) == lower(roomJid); });
    if (room == rooms->end())
        return rpcReply("1", "群组不存在: " + roomJid);
    Json reply = rpcReply("0", "成功");
    reply["memberlist"] = memberList(*room);
    return reply;
}

// The rooms of the caller signed in, whom the body's `userJID` names.
Json allMembers(const RpcCall& call, const ServerContext& context) {
    const Acting caller = actingCaller(context, call, "userJID", "1");
    if (!caller)
        return caller.refusal;
    // The address is built from the signed-in account and not from the text in the request, then
    // lowered once because every affiliation is compared in lower case.
    const std::string userJid = lower(caller.account->username + "@" + context.config.xmppDomain);
    auto rooms = context.prosody.rooms();
    if (!rooms)
        return rpcReply("1", rooms.status().message());
    Json list = Json::array();
    for (const RoomInfo& room : *rooms) {
        // The affiliation is tested along with the address, so a user listed in a room without
        // being a member does not see it.
        bool isMember =
            std::any_of(room.affiliations.begin(), room.affiliations.end(), [&](const auto& entry) {
                return lower(entry.first) == userJid && isMemberAffiliation(entry.second);
            });
        if (!isMember)
            continue;
        // The empty texts keep these keys present in every entry. A caller in no room gets "0"
        // with an empty roomlist, not a failure.
        list.push_back({{"roomJID", room.jid},
                        {"thdappid", ""},
                        {"thdroomid", ""},
                        {"wspace_url", ""},
                        {"mspace_url", ""},
                        {"dep_id", ""},
                        {"memberlist", memberList(room)}});
    }
    Json reply = rpcReply("0", "成功");
    reply["roomlist"] = std::move(list);
    return reply;
}

}  // namespace

// The handlers hold `context` by reference, so it must outlive the table. Rooms are fetched from
// Prosody on each call, and a failed fetch is answered "1" with its message.
void addRoomMethods(RpcTable& table, ServerContext& context) {
    table.add("m1_chatroom_members_query", {Endpoint::kRoomControl},
              [&context](const RpcCall& call) { return membersQuery(call, context); });
    table.add("m1_chatroom_all_members", {Endpoint::kRoomControl},
              [&context](const RpcCall& call) { return allMembers(call, context); });
}

}  // namespace devserver
