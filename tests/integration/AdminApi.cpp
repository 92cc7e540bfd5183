/*
 * Sends HTTP calls to the admin API and reads the answers at two levels. The plain get, post and
 * del return whatever reply came, and all pass through request, which makes a new client for each
 * call. The calls that change something on the server go on through expectOk, which turns a
 * refusal into an error status. The room queries read the listing and keep nothing between calls.
 */
#include "tests/integration/AdminApi.h"

#include <httplib.h>

namespace integration {

using foundation::Result;
using foundation::Status;

nlohmann::json HttpReply::json() const {
    return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

Result<HttpReply> AdminApi::request(const std::string& method, const std::string& path,
                                    const std::string& body) const {
    // Checked first because the choice below treats whatever is neither GET nor POST as DELETE;
    // without this a "PUT" would delete.
    if (method != "GET" && method != "POST" && method != "DELETE") {
        return Status::error("unsupported method " + method);
    }
    httplib::Client client(base_);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    httplib::Headers headers;
    // With no secret the header is left out altogether, not sent empty.
    if (secret_)
        headers.emplace("X-Kovara-Secret", *secret_);
    httplib::Result res = method == "GET"    ? client.Get(path, headers)
                          : method == "POST" ? client.Post(path, headers, body, "application/json")
                                             : client.Delete(path, headers);
    // An error here means that no reply came. A refusal such as HTTP 403 is still a successful
    // result, so callers of get, post and del must look at the status themselves.
    if (!res)
        return Status::error(method + " " + path + " failed: " + httplib::to_string(res.error()));
    return HttpReply{res->status, res->body};
}

Result<HttpReply> AdminApi::get(const std::string& path) const {
    return request("GET", path, "");
}

Result<HttpReply> AdminApi::post(const std::string& path, const std::string& body) const {
    return request("POST", path, body);
}

Result<HttpReply> AdminApi::del(const std::string& path) const {
    return request("DELETE", path, "");
}

namespace {
Status expectOk(const Result<HttpReply>& reply) {
    if (!reply)
        return reply.status();
    auto json = reply->json();
    // The order matters: value() throws on anything but an object, so is_object() must rule out an
    // unparsable body first. A 200 reply whose status is "1", or is absent, still fails.
    if (reply->status != 200 || !json.is_object() || json.value("status", "") != "0") {
        return Status::error("HTTP " + std::to_string(reply->status) + ": " + reply->body);
    }
    return Status::ok();
}
}  // namespace

// The braces build a JSON object, which picks the post overload that dumps it, so quotes in a name
// or password are escaped.
Status AdminApi::createUser(const std::string& username, const std::string& password) const {
    return expectOk(
        post("/kovara/users", nlohmann::json{{"username", username}, {"password", password}}));
}

Status AdminApi::send(const nlohmann::json& message) const {
    return expectOk(post("/kovara/send", message));
}

std::optional<std::vector<std::string>> AdminApi::occupants(const std::string& roomJid) const {
    auto reply = get("/kovara/rooms");
    if (!reply.isOk())
        return std::nullopt;
    for (const auto& room : reply->json()) {
        if (room.value("jid", "") != roomJid)
            continue;
        // A listed room with nobody in it gives an empty list, not nullopt. An occupant without a
        // jid adds an empty string, so the size still counts it.
        std::vector<std::string> found;
        for (const auto& occupant : room["occupants"])
            found.push_back(occupant.value("jid", ""));
        return found;
    }
    return std::nullopt;
}

std::optional<std::size_t> AdminApi::occupantCount(const std::string& roomJid) const {
    // Asks the server afresh, so the number may differ from an earlier occupants() call; 0 means a
    // listed but empty room.
    const auto found = occupants(roomJid);
    return found ? std::optional<std::size_t>(found->size()) : std::nullopt;
}

foundation::Status AdminApi::setAffiliation(const std::string& roomJid, const std::string& userJid,
                                            const std::string& affiliation) const {
    // The affiliation text is sent as given; an unknown word is for the server to judge, and its
    // answer decides the status.
    return expectOk(post("/kovara/affiliation", nlohmann::json{{"room", roomJid},
                                                               {"jid", userJid},
                                                               {"affiliation", affiliation}}));
}

}  // namespace integration
