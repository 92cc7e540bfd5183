// Group rooms made and changed on the room-control servlet: the new room's
// id, and its members as the servlet records them. Room addresses are
// "<room>@<conference domain>", member addresses "<user>@<domain>".

#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

namespace {

constexpr std::size_t kMaxSubjectBytes = 192;
constexpr std::size_t kMaxMembers = 500;

// The room's node when the address is one of this server's rooms.
std::string roomNode(const ServerContext& context, std::string_view jid) {
    if (domainOf(jid) != context.config.conferenceDomain() || !isSafeNode(nodeOf(jid)))
        return {};
    return std::string(nodeOf(jid));
}

bool isUserJid(const ServerContext& context, std::string_view jid) {
    return domainOf(jid) == context.config.xmppDomain && isSafeNode(nodeOf(jid));
}

}  // namespace

void addGroupMethods(RpcTable& table, ServerContext& context) {
    table.add("m1_group_add", {Endpoint::kRoomControl}, [&context](const RpcCall& call) {
        const std::string subject = textField(call.params, "subject");
        const std::string creator = textField(call.params, "creator");
        if (subject.empty() || subject.size() > kMaxSubjectBytes)
            return rpcReply("1", "群组名称为空或过长");
        if (!context.accounts.snapshot()->findByMobile(creator))
            return rpcReply("2", "创建人帐号不存在");
        std::string prefix = textField(call.params, "group_prefix");
        if (!prefix.empty() && !isSafeNode(prefix))
            return rpcReply("1", "group_prefix格式不正确");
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
        if (!isUserJid(context, textField(call.params, "userJID")))
            return rpcReply("1", "userJID不是本服务器的用户");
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
        (void)context.rooms.invite(room, textField(call.params, "userJID"), members);
        return rpcReply("0", "成员已添加");
    });

    table.add("m1_chatroom_leave", {Endpoint::kRoomControl}, [&context](const RpcCall& call) {
        const std::string room = roomNode(context, textField(call.params, "roomJID"));
        const std::string member = textField(call.params, "memberJID");
        if (room.empty() || !isUserJid(context, member))
            return rpcReply("1", "roomJID或memberJID格式不正确");
        if (!context.users.removeMember(room, member))
            return rpcReply("1", "不是该群组的成员");
        // The messaging server forgets the member too: no more of the room's
        // messages, and no way back in.
        (void)context.rooms.grant(room, member, "none");
        // The caller removes the member; without a caller, or when it is the
        // member, the member leaves (actor and the one listed).
        const std::string caller = textField(call.params, "userJID");
        const std::string actor = isUserJid(context, caller) ? caller : member;
        Json recipients = context.users.roomMembers(room);
        recipients.push_back(member);
        context.rooms.announceMembers(room, recipients, actor, {member}, "kick");
        return rpcReply("0", "成员已移除");
    });
}

}  // namespace devserver
