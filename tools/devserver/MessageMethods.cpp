// Group send through the contacts plug-in and the history downloads. Both stand
// on the messaging server: a group send becomes one chat message per recipient,
// injected through the Prosody module, and a history download is an archive
// built from the messages the module recorded.

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/foundation/Uuid.h"

#include "tools/devserver/Caller.h"
#include "tools/devserver/HistoryArchive.h"
#include "tools/devserver/Methods.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using foundation::Result;
using foundation::Status;

namespace {

// Counted after duplicates are dropped, and inclusive: 50 distinct recipients pass, 51 are
// refused.
constexpr std::size_t kMaxGroupSendRecipients = 50;
// Measured in bytes, not characters: a Chinese character takes three bytes in UTF-8, so the limit
// is reached at about 21,845 of them.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr std::size_t kMaxRoomsInHistory = 200;

// Splits at commas, trims spaces and drops empty parts, so " a, ,b," gives "a" and "b". The parts
// are copied into strings of their own and do not depend on the text staying alive.
std::vector<std::string> splitCommas(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last part ends at text.size(), which sets start to size + 1 and ends the loop. A start
    // equal to size is still a valid substr position and gives the empty part after a trailing
    // comma.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(start, end - start);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        if (!part.empty())
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::string lowerText(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, and a plain char may be negative for the bytes of
    // non-ASCII text, hence the cast to unsigned char first.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Accepts one to three ASCII digits. groupSend puts the code between quotes in an XML attribute
// without escaping it, so loosening this check would let markup characters into the message.
bool isDeviceCode(std::string_view code) {
    if (code.empty() || code.size() > 3)
        return false;
    for (char c : code) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Checks the whole request before the first message leaves, so a bad recipient or an overlong body
// means nothing is sent. After that each recipient is served separately, and failures are gathered
// for one reply.
Json groupSend(const RpcCall& call, ServerContext& context) {
    // Sent as the caller signed in, whom `from_user` names.
    const Acting caller = actingCaller(context, call, "from_user", "1");
    if (!caller)
        return caller.refusal;
    const std::string from = caller.account->username;
    const std::string body = textField(call.params, "body");
    std::string device = textField(call.params, "device_code");
    // A missing or malformed code is replaced rather than refused, so it never stops a send.
    if (!isDeviceCode(device))
        device = "99";

    if (body.empty())
        return rpcReply("1", "消息内容为空");
    if (body.size() > kMaxBodyBytes)
        return rpcReply("1", "消息内容过长");

    std::vector<std::string> recipients;
    std::set<std::string> seen;
    for (std::string& to : splitCommas(textField(call.params, "to_user"))) {
        // One bad name refuses the whole list, including the good names before it.
        if (!isSafeNode(to))
            return rpcReply("1", "to_user中有无效的用户名");
        // The set finds duplicates while the vector keeps the order given: "b,a,b" is sent to b,
        // then a. The insert copies the name, so moving it afterwards is fine.
        if (seen.insert(to).second)
            recipients.push_back(std::move(to));
    }
    if (recipients.empty())
        return rpcReply("1", "没有接收人");
    if (recipients.size() > kMaxGroupSendRecipients)
        return rpcReply("1", "接收人过多");
    // Comes after the input checks, so a faulty request gets its own message even when no
    // messaging server is configured.
    if (!context.prosody.configured())
        return rpcReply("1", "未配置消息服务器");

    const std::string& domain = context.config.xmppDomain;
    // The sender's device after the body; the messaging server stamps each
    // copy with its own time as it carries it.
    const std::string children = "<x xmlns='jabber:x:vesko_devicetype' value='" + device + "'/>";
    std::string failures;
    for (const std::string& to : recipients) {
        // The fields are filled by position, so their order must match OutgoingMessage. Each copy
        // gets a fresh id, while the body and the device element are the same for all.
        OutgoingMessage message{from + "@" + domain,
                                to + "@" + domain,
                                "chat",
                                foundation::newUuidString(),
                                body,
                                children};
        // A failed copy does not stop the loop. The later recipients still get theirs, and the
        // failure is noted as "name: reason", joined by "; ".
        if (auto sent = context.prosody.send(message); !sent) {
            failures += (failures.empty() ? "" : "; ") + to + ": " + sent.message();
        }
    }
    // Status "1" here does not mean that nothing went out: with three recipients and one failure,
    // two copies have been sent. Sending the same list again would repeat those two under new ids.
    if (!failures.empty())
        return rpcReply("1", "未能送达: " + failures);
    return rpcReply("0", "已发送, 人数: " + std::to_string(recipients.size()));
}

// Empty ends are open; otherwise "yyyyMMddHHmmss" in China time.
Result<TimeWindow> windowOf(std::string_view start, std::string_view end) {
    TimeWindow window;
    // An empty text leaves that side at the value TimeWindow starts with. A text that is given but
    // does not parse fails the request and is quoted in the message.
    if (!start.empty()) {
        auto from = parseChinaCompactTime(start);
        if (!from)
            return Status::error("开始时间无效: " + std::string(start));
        window.from = *from;
    }
    if (!end.empty()) {
        auto to = parseChinaCompactTime(end);
        if (!to)
            return Status::error("结束时间无效: " + std::string(end));
        window.to = *to;
    }
    return window;
}

// Decides both which archives messagesFor reads and which text entries historyReply writes, so a
// new value needs handling in both.
enum class Scope { kChat, kRoom, kAll };

// The messaging server files a chat message under its two users and a room
// message under its writer and the room, so a room's history is asked of the
// room, and the whole history of every room the user belongs to.
Result<std::vector<ArchivedMessage>> messagesFor(const ServerContext& context, Scope scope,
                                                 const std::string& user, const std::string& room,
                                                 std::int64_t since) {
    const std::string conference = context.config.conferenceDomain();
    if (scope == Scope::kRoom) {
        // A room's history goes to its members alone.
        auto rooms = context.prosody.rooms();
        // Without the room list membership cannot be established, so the request fails before the
        // archive is read.
        if (!rooms)
            return rooms.status();
        // Both addresses are lowered before the comparison, so a groupId typed as "Team" still
        // matches the room "team".
        const std::string roomJid = lowerText(room + "@" + conference);
        const std::string userJid = lowerText(user + "@" + context.config.xmppDomain);
        // The room must be listed and the user must hold one of the three affiliations in it. An
        // unknown room and a room the user is not in therefore get the same refusal.
        const bool member = std::any_of(rooms->begin(), rooms->end(), [&](const RoomInfo& info) {
            return lowerText(info.jid) == roomJid &&
                   std::any_of(info.affiliations.begin(), info.affiliations.end(),
                               [&](const auto& a) {
                                   return lowerText(a.first) == userJid &&
                                          (a.second == "owner" || a.second == "admin" ||
                                           a.second == "member");
                               });
        });
        if (!member)
            return Status::error("不是该群组的成员");
        return context.prosody.archive(room + "@" + conference, since);
    }
    // Fetches the user's whole chat archive from the given start. For kChat the peer plays no part
    // here; chatLines receives it later.
    auto messages = context.prosody.archive(user + "@" + context.config.xmppDomain, since);
    if (!messages || scope == Scope::kChat)
        return messages;

    auto rooms = context.prosody.rooms();
    if (!rooms)
        return rooms.status();
    const std::string userJid = user + "@" + context.config.xmppDomain;
    std::size_t asked = 0;
    for (const RoomInfo& info : *rooms) {
        bool member = std::any_of(info.affiliations.begin(), info.affiliations.end(),
                                  [&](const auto& a) { return a.first == userJid; });
        if (!member || domainOf(info.jid) != conference)
            continue;
        // Only rooms that passed the test above are counted. The 200th is still read; the 201st
        // ends the loop, and the history is answered without the remaining rooms.
        if (++asked > kMaxRoomsInHistory)
            break;
        auto roomMessages = context.prosody.archive(info.jid, since);
        // One unreadable room fails the whole download instead of leaving a silent gap in it.
        if (!roomMessages)
            return roomMessages.status();
        // Appended room by room behind the user's own messages; nothing here sorts the combined
        // list by time.
        messages->insert(messages->end(), roomMessages->begin(), roomMessages->end());
    }
    return messages;
}

// Builds the archive and answers its address.
Json historyReply(ServerContext& context, Scope scope, const std::string& user,
                  const std::string& peerOrRoom, const TimeWindow& window) {
    if (!context.prosody.configured())
        return rpcReply("1", "未配置消息服务器");
    // Only the start of the window is passed on to the server query. The full window goes to the
    // line builders below, together with the messages.
    auto messages = messagesFor(context, scope, user, peerOrRoom, window.from);
    if (!messages)
        return rpcReply("1", messages.status().message());

    // Requested once the messages are in hand, so a refused or failed query uses up no file id.
    auto fileId = context.files.newFileId("history.zip");
    if (!fileId)
        return rpcReply("1", fileId.status().message());
    // Takes the part after the last slash and then cuts it at the first dot: an id "x/y/ab.zip"
    // gives "ab.zip" and "ab". Without a slash, rfind gives npos, npos + 1 wraps to 0, and the
    // whole id is the name.
    std::string name = fileId->substr(fileId->rfind('/') + 1);
    std::string base = name.substr(0, name.find('.'));

    // Joins the lines with nothing in between, so any line break has to come from
    // formatArchiveLine.
    auto text = [](const std::vector<ArchiveLine>& lines) {
        std::string out;
        for (const ArchiveLine& line : lines)
            out += formatArchiveLine(line);
        return out;
    };
    const std::string& domain = context.config.xmppDomain;
    const std::string conference = context.config.conferenceDomain();
    std::vector<std::pair<std::string, std::string>> entries;
    // kAll builds two entries from the same messages, one for chats and one for rooms. An entry is
    // added even when no line falls in the window, so an empty history still gives an archive.
    switch (scope) {
        case Scope::kChat:
            entries.emplace_back(base + ".txt",
                                 text(chatLines(*messages, user, peerOrRoom, domain, window)));
            break;
        case Scope::kRoom:
            entries.emplace_back(base + ".txt",
                                 text(roomLines(*messages, peerOrRoom, conference, window)));
            break;
        case Scope::kAll:
            entries.emplace_back("p2p_" + base + ".txt",
                                 text(chatLines(*messages, user, "", domain, window)));
            entries.emplace_back("group_" + base + ".txt",
                                 text(roomLines(*messages, "", conference, window)));
            break;
    }
    // The archive is written to a scratch path and adopted under its id only after the write
    // succeeded, so a failed write never appears under the id.
    auto scratch = context.files.scratchPath();
    if (auto written = writeZip(scratch, entries); !written)
        return rpcReply("1", written.message());
    if (auto stored = context.files.adopt(scratch, *fileId); !stored) {
        return rpcReply("1", stored.message());
    }
    Json reply = rpcReply("0", "成功");
    // baseUrl is joined without a separator, so it has to end in a slash.
    reply["file_url"] = context.baseUrl + "dfs/download/M00" + FileStore::downloadPathOf(*fileId);
    return reply;
}

}  // namespace

// The handlers hold the context by reference and run long after this returns, so the context must
// outlive the table.
void addMessageMethods(RpcTable& table, ServerContext& context) {
    table.add("m1_contact_p2p_send", {Endpoint::kContactsPlugin},
              [&context](const RpcCall& call) { return groupSend(call, context); });

    table.add("download_p2p_msg", {Endpoint::kImServer}, [&context](const RpcCall& call) {
        // The caller's own history, whom `username` names.
        const Acting caller = actingCaller(context, call, "username", "1");
        if (!caller)
            return caller.refusal;
        const std::string& user = caller.account->username;
        std::string peer = textField(call.params, "relator");
        if (!isSafeNode(peer))
            return rpcReply("1", "用户名或对方帐号无效");
        auto window =
            windowOf(textField(call.params, "start_time"), textField(call.params, "end_time"));
        if (!window)
            return rpcReply("1", window.status().message());
        return historyReply(context, Scope::kChat, user, peer, *window);
    });

    table.add("download_group_msg", {Endpoint::kContact}, [&context](const RpcCall& call) {
        // The caller's own history, whom `username` names.
        const Acting caller = actingCaller(context, call, "username", "1");
        if (!caller)
            return caller.refusal;
        const std::string& user = caller.account->username;
        // Only the node of groupId is kept. messagesFor adds the configured conference domain
        // again, so a domain sent by the phone has no effect.
        std::string room(nodeOf(textField(call.params, "groupId")));
        if (!isSafeNode(room))
            return rpcReply("1", "用户名或群组无效");
        // This method spells the fields startTime and endTime, unlike the start_time and end_time
        // of the other two downloads.
        auto window =
            windowOf(textField(call.params, "startTime"), textField(call.params, "endTime"));
        if (!window)
            return rpcReply("1", window.status().message());
        return historyReply(context, Scope::kRoom, user, room, *window);
    });

    table.add("download_msg", {Endpoint::kImServer}, [&context](const RpcCall& call) {
        // The caller's own history, whom `username` names.
        const Acting caller = actingCaller(context, call, "username", "1");
        if (!caller)
            return caller.refusal;
        const std::string& user = caller.account->username;
        auto window =
            windowOf(textField(call.params, "start_time"), textField(call.params, "end_time"));
        if (!window)
            return rpcReply("1", window.status().message());
        // messagesFor reads the room name for kRoom alone, so none is passed here.
        return historyReply(context, Scope::kAll, user, "", *window);
    });
}

}  // namespace devserver
