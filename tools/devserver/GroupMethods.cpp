// Group rooms made and changed on the room-control servlet: the new room's
// id, and its members as the servlet records them. Room addresses are
// "<room>@<conference domain>", member addresses "<user>@<domain>".
//
// The servlet checks who asks, as the operator's does: every call acts for
// the account signed in on its connection (the session cookie of its
// sign-in), never for a name its body writes; a body that names someone
// else is refused. A room is made only for its creator, never under a name
// the operator's own flows use (work items, service accounts, the system
// account's keys) nor under an account's number (the phones keep one
// conversation per address node), and members are added to a room or put
// out of it only by its owner (a member may leave). The operator's flows
// add their members through the room service itself, not through here.

#include <algorithm>
#include <cctype>

#include "tools/devserver/Caller.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr std::size_t kMaxSubjectBytes = 192;
constexpr std::size_t kMaxMembers = 500;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The room's node when the address is one of this server's rooms.
std::string roomNode(const ServerContext& context, std::string_view jid) {
    if (domainOf(jid) != context.config.conferenceDomain() || !isSafeNode(nodeOf(jid)))
        return {};
    return std::string(nodeOf(jid));
}

bool isUserJid(const ServerContext& context, std::string_view jid) {
    return domainOf(jid) == context.config.xmppDomain && isSafeNode(nodeOf(jid));
}

// Names only the operator's flows give: work-item rooms ("dorva_1" questions,
// "dorva_0" short processes, "dorva_5" projects, "dorva_7" service desks and
// the notice room), service accounts ("gz...", which the phones take for the
// operator's own) and the system account's conversation keys ("900_...").
bool isReservedRoomName(std::string_view name) {
    const std::string text = lower(name);
    return text.starts_with("dorva") || text.starts_with("gz") || text == "900" ||
           text.starts_with("900_");
}

// An expert room's prefix "dv_<kind>_<owner>_..." names its owner, whose
// phone counts the room as its own: only that owner may make one.
bool namesAnotherOwner(std::string_view prefix, std::string_view mobile,
                       std::string_view username) {
    const std::string text = lower(prefix);
    if (!text.starts_with("dv_"))
        return false;
    const std::size_t start = text.find('_', 3);
    if (start == std::string::npos)
        return false;
    const std::size_t end = text.find('_', start + 1);
    const std::string owner = text.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    return owner != lower(mobile) && owner != lower(username);
}
bool namesAnotherOwner(std::string_view prefix, const Account& creator) {
    return namesAnotherOwner(prefix, creator.mobile, creator.username);
}

// Names no user holds a room under, whoever the messaging server lists as
// its owner: a service account's, the system account's keys, another
// owner's expert room. (Work-item rooms the messaging server lets no user
// make by entering them, so its owner of one is the operator's word: the
// asker of a question room of an earlier run.)
bool isNeverTheCallersRoom(std::string_view room, std::string_view callerJid) {
    const std::string text = lower(room);
    const std::string_view caller = nodeOf(callerJid);
    return (isReservedRoomName(text) && !text.starts_with("dorva")) ||
           namesAnotherOwner(text, caller, caller);
}

// A name that is an account's number, or any number: a room under it would
// share its address node with a colleague's chat on the phones.
bool namesAnAccount(const Accounts& accounts, std::string_view name) {
    if (accounts.findByLoginName(name))
        return true;
    std::string_view digits = name;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

enum class Standing { kOwner, kNotOwner, kNoSuchRoom, kUnknown };

// Whether `callerJid` owns `room`: the maker this servlet or the room
// service recorded, else the owners the messaging server lists (rooms of an
// earlier run, rooms a user made by entering them). The messaging server's
// word makes nobody the owner of a name only the operator gives: a user who
// entered "gz_..." first is not a service account.
Standing standingIn(const ServerContext& context, const std::string& room,
                    const std::string& callerJid) {
    const std::string caller = lower(callerJid);
    if (const auto creator = context.users.roomCreator(room))
        return lower(*creator + "@" + context.config.xmppDomain) == caller ? Standing::kOwner
                                                                            : Standing::kNotOwner;
    if (isNeverTheCallersRoom(room, callerJid))
        return Standing::kNotOwner;
    if (!context.prosody.configured())
        return context.users.hasRoom(room) ? Standing::kNotOwner : Standing::kNoSuchRoom;
    const auto rooms = context.prosody.rooms();
    if (!rooms)
        return Standing::kUnknown;
    const std::string jid = lower(room + "@" + context.config.conferenceDomain());
    const auto found = std::find_if(rooms->begin(), rooms->end(),
                                    [&](const RoomInfo& r) { return lower(r.jid) == jid; });
    if (found == rooms->end())
        return context.users.hasRoom(room) ? Standing::kNotOwner : Standing::kNoSuchRoom;
    const bool owns = std::any_of(found->affiliations.begin(), found->affiliations.end(),
                                  [&](const auto& entry) {
                                      return entry.second == "owner" && lower(entry.first) == caller;
                                  });
    return owns ? Standing::kOwner : Standing::kNotOwner;
}

}  // namespace

void addGroupMethods(RpcTable& table, ServerContext& context) {
    table.add("m1_group_add", {Endpoint::kRoomControl}, [&context](const RpcCall& call) {
        const std::string subject = textField(call.params, "subject");
        if (subject.empty() || subject.size() > kMaxSubjectBytes)
            return rpcReply("1", "群组名称为空或过长");
        auto accounts = context.accounts.snapshot();
        const Account* account = signedInCaller(*accounts, call);
        if (!account)
            return rpcReply("2", "创建人未登录");
        if (accounts->findByLoginName(textField(call.params, "creator")) != account)
            return rpcReply("2", "创建人不是登录的用户");
        const std::string creator = account->username;
        std::string prefix = textField(call.params, "group_prefix");
        if (!prefix.empty() && !isSafeNode(prefix))
            return rpcReply("1", "group_prefix格式不正确");
        if (isReservedRoomName(prefix) || namesAnotherOwner(prefix, *account))
            return rpcReply("1", "group_prefix不可使用");
        const std::string room = context.users.createRoom(prefix, creator, subject);
        // The messaging server learns the owner and the subject too, so the
        // invited members may join before the owner and learn its name.
        (void)context.rooms.open(room, creator, subject);
        Json reply = rpcReply("0", "群组已创建");
        reply["groupId"] = room;
        return reply;
    });

    table.add("m1_chatroom_member_add", {Endpoint::kRoomControl}, [&context](const RpcCall& call) {
        const std::string room = roomNode(context, textField(call.params, "roomJID"));
        if (room.empty())
            return rpcReply("1", "roomJID不是本服务器的群组");
        auto accounts = context.accounts.snapshot();
        const Account* account = signedInCaller(*accounts, call);
        if (!account)
            return rpcReply("1", "用户未登录");
        const std::string caller = context.rooms.userJid(account->username);
        if (lower(textField(call.params, "userJID")) != lower(caller))
            return rpcReply("1", "userJID不是登录的用户");
        if (namesAnAccount(*accounts, room))
            return rpcReply("1", "群组名称不可使用");
        auto list = call.params.find("memberlist");
        if (list == call.params.end() || !list->is_array() || list->size() > kMaxMembers)
            return rpcReply("1", "成员列表为空或过长");
        std::vector<std::string> members;
        for (const Json& entry : *list) {
            const std::string jid = textField(entry, "memberJID");
            if (!isUserJid(context, jid) || textField(entry, "role") != "member")
                return rpcReply("1", "成员格式不正确");
            members.push_back(jid);
        }
        switch (standingIn(context, room, caller)) {
            case Standing::kOwner:
                break;
            case Standing::kNotOwner:
                return rpcReply("1", "只有群主可以添加成员");
            case Standing::kUnknown:
                return rpcReply("1", "群组信息暂不可用");
            case Standing::kNoSuchRoom: {
                // A room nobody has yet is the caller's, under a name of its own.
                if (isReservedRoomName(room) || isNeverTheCallersRoom(room, caller))
                    return rpcReply("1", "群组名称不可使用");
                const std::string owner(nodeOf(caller));
                context.users.registerRoom(room, owner, "");
                context.users.addMember(room, context.rooms.userJid(owner));
                (void)context.rooms.grant(room, context.rooms.userJid(owner), "owner");
                break;
            }
        }
        (void)context.rooms.invite(room, caller, members);
        return rpcReply("0", "成员已添加");
    });

    table.add("m1_chatroom_leave", {Endpoint::kRoomControl}, [&context](const RpcCall& call) {
        const std::string room = roomNode(context, textField(call.params, "roomJID"));
        const std::string member = textField(call.params, "memberJID");
        if (room.empty() || !isUserJid(context, member))
            return rpcReply("1", "roomJID或memberJID格式不正确");
        // The caller signed in removes the member, or leaves when it is the
        // member. Only the owner removes someone else.
        auto accounts = context.accounts.snapshot();
        const Account* account = signedInCaller(*accounts, call);
        if (!account)
            return rpcReply("1", "用户未登录");
        const std::string actor = context.rooms.userJid(account->username);
        const std::string named = textField(call.params, "userJID");
        if (!named.empty() && lower(named) != lower(actor))
            return rpcReply("1", "userJID不是登录的用户");
        if (lower(actor) != lower(member) && standingIn(context, room, actor) != Standing::kOwner)
            return rpcReply("1", "只有群主可以移除成员");
        if (!context.users.removeMember(room, member))
            return rpcReply("1", "不是该群组的成员");
        // The messaging server forgets the member too: no more of the room's
        // messages, and no way back in.
        (void)context.rooms.grant(room, member, "none");
        Json recipients = context.users.roomMembers(room);
        recipients.push_back(member);
        context.rooms.announceMembers(room, recipients, actor, {member}, "kick");
        return rpcReply("0", "成员已移除");
    });
}

}  // namespace devserver
