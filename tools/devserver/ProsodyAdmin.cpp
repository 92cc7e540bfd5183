/*
 * Speaks HTTP and JSON to the messaging server's admin routes under /kovara and turns each answer
 * into a typed value or an error Status. Reads go through get() and room changes through post(),
 * which share the same checks; send() and createUser() build their own requests because they judge
 * the answer more loosely. Each call makes a fresh HTTP client, so calls have nothing in common
 * but the base URL and secret fixed in the constructor. parseRooms() and parseArchive() need no
 * connection and can be fed any parsed JSON.
 */
#include "tools/devserver/ProsodyAdmin.h"

#include <httplib.h>

#include "platform/foundation/BoundedJson.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using foundation::JsonLimits;
using foundation::parseBoundedJson;
using foundation::Result;
using foundation::Status;

namespace {

// First limit given to the parser for GET answers, 33554432 bytes; room lists and archives arrive
// that way. POST answers are parsed under the default JsonLimits instead.
constexpr std::size_t kMaxReplyBytes = 32 * 1024 * 1024;

// The result points into `reply`, which must outlive it. Null means that neither shape matched,
// and callers turn it into an error; an object whose key holds something other than an array, such
// as {"rooms": 3}, gives null too.
const Json* listIn(const Json& reply, std::string_view key) {
    if (reply.is_array())
        return &reply;
    if (reply.is_object()) {
        auto it = reply.find(key);
        if (it != reply.end() && it->is_array())
            return &*it;
    }
    return nullptr;
}

// Cuts the resource off a JID: "b@d/phone" becomes "b@d". Without a slash find() gives npos and
// substr() keeps the whole text, so a bare JID passes unchanged.
std::string bare(std::string_view jid) {
    return std::string(jid.substr(0, jid.find('/')));
}

// Requests block the calling thread. The timeouts bound that wait: 2 seconds for a server that
// cannot be reached, 15 seconds for one that stalls on a read or a write.
std::unique_ptr<httplib::Client> makeClient(const std::string& baseUrl) {
    auto client = std::make_unique<httplib::Client>(baseUrl);
    client->set_connection_timeout(std::chrono::seconds(2));
    client->set_read_timeout(std::chrono::seconds(15));
    client->set_write_timeout(std::chrono::seconds(15));
    return client;
}

// The result must be tested first: after a transport failure it holds no response, and reading its
// status would dereference nothing. With a response present, callers come here for a status other
// than 200.
std::string describe(const httplib::Result& result) {
    if (!result)
        return "消息服务器没有响应 (" + httplib::to_string(result.error()) + ")";
    return "消息服务器回答 HTTP " + std::to_string(result->status);
}

}  // namespace

Result<std::vector<RoomInfo>> parseRooms(const Json& reply) {
    const Json* list = listIn(reply, "rooms");
    if (!list)
        return Status::error("消息服务器的群组列表格式不正确");
    std::vector<RoomInfo> rooms;
    // One malformed room fails the whole list, so a caller cannot mistake a shortened list for the
    // full one.
    for (const Json& item : *list) {
        if (!item.is_object())
            return Status::error("消息服务器的群组条目格式不正确");
        RoomInfo room;
        room.jid = bare(textField(item, "jid"));
        room.name = textField(item, "name");
        // A missing jid reads as empty text and ends here, as does one with nothing before its
        // slash.
        if (room.jid.empty())
            return Status::error("消息服务器的群组条目缺少jid");
        // "affiliations" is looked at only when the key "members" is absent; a "members" of some
        // other type is not replaced by it.
        auto members = item.find("members");
        if (members == item.end())
            members = item.find("affiliations");
        // The object shape maps a JID to its affiliation: {"b@d/phone": "member"} gives the pair
        // ("b@d", "member"). A value that is not a string is passed over without failing the room.
        if (members != item.end() && members->is_object()) {
            for (const auto& [jid, affiliation] : members->items()) {
                if (affiliation.is_string()) {
                    room.affiliations.emplace_back(bare(jid), affiliation.get<std::string>());
                }
            }
        } else if (members != item.end() && members->is_array()) {
            // The array shape names the JID inside each entry; an entry without one is skipped.
            for (const Json& m : *members) {
                std::string jid = bare(textField(m, "jid"));
                if (!jid.empty())
                    room.affiliations.emplace_back(jid, textField(m, "affiliation"));
            }
        }
        rooms.push_back(std::move(room));
    }
    return rooms;
}

Result<std::vector<ArchivedMessage>> parseArchive(const Json& reply) {
    const Json* list = listIn(reply, "messages");
    if (!list)
        return Status::error("消息服务器的消息记录格式不正确");
    std::vector<ArchivedMessage> messages;
    for (const Json& item : *list) {
        if (!item.is_object())
            return Status::error("消息服务器的消息记录条目格式不正确");
        ArchivedMessage m;
        m.from = textField(item, "from");
        m.to = textField(item, "to");
        m.type = textField(item, "type");
        m.id = textField(item, "id");
        m.body = textField(item, "body");
        // textField() hands over the stamp as text, whether it came as a number or as a date, and
        // parseStamp() reads both forms. A message whose time cannot be read fails the whole
        // archive.
        auto stamp = parseStamp(textField(item, "stamp"));
        if (!stamp)
            return Status::error("消息服务器的消息记录条目缺少时间");
        m.stamp = *stamp;
        messages.push_back(std::move(m));
    }
    return messages;
}

ProsodyAdmin::ProsodyAdmin(std::string baseUrl, std::string secret)
    : baseUrl_(std::move(baseUrl)), secret_(std::move(secret)) {
    // The request paths begin with a slash, so trailing ones are dropped here; a base ending in
    // "//" loses both. A base of slashes alone becomes empty, and configured() then says false.
    while (!baseUrl_.empty() && baseUrl_.back() == '/')
        baseUrl_.pop_back();
}

// Fails in three ways, each with its own text: no base URL, no answer with status 200, or a body
// that parseBoundedJson() refuses. The caller builds the query string, as archive() does.
Result<Json> ProsodyAdmin::get(const std::string& pathAndQuery) const {
    if (!configured())
        return Status::error("未配置消息服务器管理接口");
    auto client = makeClient(baseUrl_);
    auto result = client->Get(pathAndQuery.c_str(), {{"X-Kovara-Secret", secret_}});
    if (!result || result->status != 200)
        return Status::error(describe(result));
    auto json = parseBoundedJson(result->body, JsonLimits{kMaxReplyBytes, 32});
    if (!json)
        return Status::error("消息服务器的回答: " + json.status().message());
    return json;
}

Result<Json> ProsodyAdmin::post(const std::string& path, const Json& body) const {
    if (!configured())
        return Status::error("未配置消息服务器管理接口");
    auto client = makeClient(baseUrl_);
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8. The default
    // handler would throw on them, and these bodies carry free text such as subjects and messages.
    auto result =
        client->Post(path.c_str(), {{"X-Kovara-Secret", secret_}},
                     body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    if (!result || result->status != 200)
        return Status::error(describe(result));
    auto json = parseBoundedJson(result->body, JsonLimits{});
    if (!json)
        return Status::error("消息服务器的回答: " + json.status().message());
    return json;
}

// An answer that is no array counts as nobody online, and elements that are not strings are
// skipped; only a failed get() gives an error.
Result<std::vector<std::string>> ProsodyAdmin::online() const {
    auto reply = get("/kovara/online");
    if (!reply)
        return reply.status();
    std::vector<std::string> users;
    if (reply->is_array()) {
        for (const Json& user : *reply)
            if (user.is_string())
                users.push_back(user.get<std::string>());
    }
    return users;
}

// A 200 answer that parses as JSON is success here; its content is not looked at, and setSubject()
// does the same.
Status ProsodyAdmin::setAffiliation(const std::string& roomJid, const std::string& userJid,
                                    const std::string& affiliation) const {
    auto reply =
        post("/kovara/affiliation", {{"room", roomJid}, {"jid", userJid}, {"affiliation", affiliation}});
    if (!reply)
        return reply.status();
    return Status::ok();
}

Status ProsodyAdmin::setSubject(const std::string& roomJid, const std::string& subject) const {
    auto reply = post("/kovara/subject", {{"room", roomJid}, {"subject", subject}});
    if (!reply)
        return reply.status();
    return Status::ok();
}

Status ProsodyAdmin::say(const std::string& roomJid, const std::string& nick,
                         const std::string& body, const std::string& id) const {
    Json request = {{"room", roomJid}, {"nick", nick}, {"body", body}};
    if (!id.empty())
        request["id"] = id;
    auto reply = post("/kovara/say", request);
    if (!reply)
        return reply.status();
    // The module can refuse inside a 200 answer. An object passes only with status "0", so one
    // without a status is an error as well; an answer that is no object passes.
    if (reply->is_object() && textField(*reply, "status") != "0")
        return Status::error("消息服务器拒绝了该消息: " + reply->dump());
    return Status::ok();
}

Status ProsodyAdmin::endRoom(const std::string& roomJid) const {
    auto reply = post("/kovara/end", {{"room", roomJid}});
    if (!reply)
        return reply.status();
    // The same test as in say(): an object must carry status "0" to count as done.
    if (reply->is_object() && textField(*reply, "status") != "0")
        return Status::error("消息服务器没有结束该群组: " + reply->dump());
    return Status::ok();
}

Result<std::vector<RoomInfo>> ProsodyAdmin::rooms() const {
    auto reply = get("/kovara/rooms");
    if (!reply)
        return reply.status();
    return parseRooms(*reply);
}

Result<std::vector<ArchivedMessage>> ProsodyAdmin::archive(std::string_view bareJid,
                                                           std::int64_t since) const {
    // append_query_params() escapes the values, so a '&' inside the JID stays part of it and does
    // not start another parameter.
    httplib::Params params{{"user", std::string(bareJid)}, {"since", std::to_string(since)}};
    auto reply = get(httplib::append_query_params("/kovara/archive", params));
    if (!reply)
        return reply.status();
    return parseArchive(*reply);
}

Status ProsodyAdmin::send(const OutgoingMessage& message) const {
    if (!configured())
        return Status::error("未配置消息服务器管理接口");
    Json body = {{"from", message.from},
                 {"to", message.to},
                 {"type", message.type},
                 {"id", message.id},
                 {"body", message.body}};
    // A message without extra elements carries no xml key at all, rather than an empty one.
    if (!message.xml.empty())
        body["xml"] = message.xml;
    auto client = makeClient(baseUrl_);
    auto result =
        client->Post("/kovara/send", {{"X-Kovara-Secret", secret_}},
                     body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    if (!result || result->status != 200)
        return Status::error(describe(result));
    auto reply = parseBoundedJson(result->body, JsonLimits{});
    // A refusal needs an object that has a status other than "0". A 200 answer that is not JSON,
    // or that has no status, counts as sent, where post() or say() would report an error.
    if (reply && reply->is_object() && reply->contains("status") &&
        textField(*reply, "status") != "0") {
        return Status::error("消息服务器拒绝了该消息: " + result->body);
    }
    return Status::ok();
}

// Success rests on the HTTP status alone; the body of a 200 answer is not parsed.
Status ProsodyAdmin::createUser(std::string_view username, std::string_view password) const {
    if (!configured())
        return Status::error("未配置消息服务器管理接口");
    Json body = {{"username", std::string(username)}, {"password", std::string(password)}};
    auto client = makeClient(baseUrl_);
    auto result = client->Post("/kovara/users", {{"X-Kovara-Secret", secret_}}, body.dump(),
                               "application/json");
    if (!result || result->status != 200)
        return Status::error(describe(result));
    return Status::ok();
}

}  // namespace devserver
