/*
 * Plays a phone push service in memory: devices get tokens, payloads queue per token, and long
 * polls collect them. One mutex guards both maps, the poll count and the shutdown flag; deliver()
 * and shutdown() wake the polls through one condition variable. A device registers first, since
 * reportToken(), deliver() and poll() accept only tokens that registerDevice() made.
 * addPushRoutes() puts this behind HTTP, with /push for the device's side and /_control/push for
 * the operator's.
 */
#include "tools/devserver/PushRelay.h"

#include <httplib.h>

#include <chrono>

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Codecs.h"
#include "platform/foundation/Digest.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/ServerContext.h"

namespace devserver {

using foundation::Json;

namespace {

// The length is counted in bytes, 6 to 128. Of the characters only ASCII letters, digits, '-' and
// '_' pass, so "../../etc" is long enough but fails on its first dot.
bool usableDeviceId(std::string_view id) {
    if (id.size() < 6 || id.size() > 128)
        return false;
    for (char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The replace handler keeps dump() from throwing when the text holds bytes that are not valid
// UTF-8.
void reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json");
}

}  // namespace

std::optional<std::string> PushRelay::registerDevice(std::string_view device) {
    if (!usableDeviceId(device))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    // Known devices are answered before the capacity test, so a full relay still gives them their
    // tokens.
    if (auto it = tokenOfDevice_.find(device); it != tokenOfDevice_.end())
        return it->second;
    if (tokenOfDevice_.size() >= kMaxDevices)
        return std::nullopt;
    // Stable for the device across restarts of the server, as a phone's
    // token stays while the app stays installed.
    const std::string token = foundation::md5Hex("kovara push 1 " + std::string(device)) +
                              foundation::md5Hex("kovara push 2 " + std::string(device));
    // Both maps gain their entry under the same lock and nothing erases from either, so a token
    // found for a device is also a key of byToken_. The token is two MD5 digests of 32 hexadecimal
    // digits, 64 in all.
    tokenOfDevice_.emplace(std::string(device), token);
    byToken_[token].device = std::string(device);
    return token;
}

void PushRelay::reportToken(std::string_view phone, std::string_view token) {
    std::lock_guard lock(mutex_);
    // An unknown token returns before anything changes, so the number keeps the device it was tied
    // to.
    auto it = byToken_.find(token);
    if (it == byToken_.end())
        return;
    // A number belongs to at most one token. It is cleared wherever it stands before being set,
    // which also makes a repeated report harmless; tokenOfPhone() relies on this when it returns
    // the first match.
    for (auto& [other, device] : byToken_) {
        if (device.phone == phone)
            device.phone.clear();
    }
    it->second.phone = std::string(phone);
}

std::optional<std::string> PushRelay::tokenOfPhone(std::string_view phone) const {
    std::lock_guard lock(mutex_);
    for (const auto& [token, device] : byToken_) {
        // Devices that reported no number hold an empty one, so an empty `phone` must match
        // nothing.
        if (!phone.empty() && device.phone == phone)
            return token;
    }
    return std::nullopt;
}

bool PushRelay::isToken(std::string_view token) const {
    std::lock_guard lock(mutex_);
    return byToken_.count(token) > 0;
}

bool PushRelay::deliver(std::string_view token, Json payload) {
    {
        std::lock_guard lock(mutex_);
        auto it = byToken_.find(token);
        if (it == byToken_.end())
            return false;
        it->second.queued.push_back(std::move(payload));
        // The oldest payloads go first: with 100 queued, one more drops the front one.
        while (it->second.queued.size() > kMaxQueued)
            it->second.queued.pop_front();
    }
    // Polls for different tokens sleep on the same condition variable, so all are woken and each
    // checks its own queue; notify_one() could wake a poll for another token and leave the right
    // one asleep. The lock is already released, so woken polls need not wait for this thread.
    arrived_.notify_all();
    return true;
}

std::optional<std::vector<Json>> PushRelay::poll(std::string_view token, int waitSeconds) {
    std::unique_lock lock(mutex_);
    // Looked up again after the wait, because the mutex is released while the poll sleeps.
    auto find = [&] { return byToken_.find(token); };
    if (find() == byToken_.end())
        return std::nullopt;
    // With 8 polls already waiting, a further one is answered at once with whatever is queued. The
    // count is changed only under the mutex.
    const bool mayWait = waiting_ < kMaxWaitingPolls;
    if (mayWait && waitSeconds > 0) {
        ++waiting_;
        // A wait of 60 becomes 25 seconds. The condition covers spurious wakeups and payloads for
        // other tokens, and ends the wait at once if something is queued already. After shutdown()
        // no poll sleeps any more, since the flag is not reset.
        arrived_.wait_for(lock, std::chrono::seconds(std::min(waitSeconds, kMaxWaitSeconds)), [&] {
            auto it = find();
            return shutdown_ || it == byToken_.end() || !it->second.queued.empty();
        });
        --waiting_;
    }
    std::vector<Json> out;
    if (auto it = find(); it != byToken_.end()) {
        // Copying and clearing happen under one lock, so a payload goes to a single poll.
        out.assign(it->second.queued.begin(), it->second.queued.end());
        it->second.queued.clear();
    }
    return out;
}

Json PushRelay::devices() const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [token, device] : byToken_)
        list.push_back({{"device", device.device},
                        {"token", token},
                        {"phone", device.phone},
                        {"queued", device.queued.size()}});
    return list;
}

void PushRelay::shutdown() {
    {
        // The flag is set under the mutex so that a poll between checking its condition and
        // falling asleep cannot miss the wakeup.
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    arrived_.notify_all();
}

// Tokens stay (the devices keep theirs); what waited is dropped.
void PushRelay::clear() {
    std::lock_guard lock(mutex_);
    // The numbers go as well, so tokenOfPhone() finds nothing until a device reports its token
    // again.
    for (auto& [token, device] : byToken_) {
        device.queued.clear();
        device.phone.clear();
    }
}

// The handlers keep a reference to `context`, which must outlive the server's use of them.
void addPushRoutes(httplib::Server& http, ServerContext& context) {
    http.Post("/push/register", [&context](const httplib::Request& request,
                                           httplib::Response& response) {
        auto body = foundation::parseBoundedJsonObject(request.body, {4096, 4});
        if (!body.isOk() || !body->contains("device") || !(*body)["device"].is_string())
            return reply(response, 400, rpcReply("2", "请求须为{\"device\": 设备标识}"));
        auto token = context.push.registerDevice((*body)["device"].get<std::string>());
        if (!token)
            return reply(response, 400, rpcReply("2", "设备标识不可用"));
        Json out = rpcReply("0", "成功");
        out["token"] = *token;
        reply(response, 200, out);
    });
    http.Get("/push/poll", [&context](const httplib::Request& request,
                                      httplib::Response& response) {
        int wait = 0;
        const std::string waitText = request.get_param_value("wait");
        // At most three digits keeps std::stoi() from overflowing or throwing. Other text, such as
        // "-1" or "1000", counts as 0 and is answered at once; "999" passes and is cut to 25 in
        // poll().
        if (!waitText.empty() && waitText.size() <= 3 &&
            waitText.find_first_not_of("0123456789") == std::string::npos)
            wait = std::stoi(waitText);
        auto payloads = context.push.poll(request.get_param_value("token"), wait);
        if (!payloads)
            return reply(response, 404, rpcReply("1", "未知的令牌"));
        Json out = rpcReply("0", "成功");
        out["payloads"] = *payloads;
        reply(response, 200, out);
    });
    http.Post("/_control/push", [&context](const httplib::Request& request,
                                           httplib::Response& response) {
        // A token in the query wins; the phone number is looked up only without one.
        std::string token = request.get_param_value("token");
        if (token.empty()) {
            auto byPhone = context.push.tokenOfPhone(request.get_param_value("phone"));
            if (!byPhone)
                return reply(response, 404, rpcReply("1", "没有设备报告过这个号码的令牌"));
            token = *byPhone;
        }
        // Tested before parsing so that an oversized payload gets its own message and not the one
        // for malformed JSON.
        if (request.body.size() > PushRelay::kMaxPayloadBytes)
            return reply(response, 400, rpcReply("2", "推送内容最多4096字节"));
        auto payload = foundation::parseBoundedJsonObject(request.body, {PushRelay::kMaxPayloadBytes, 16});
        if (!payload.isOk())
            return reply(response, 400, rpcReply("2", "推送内容须为JSON对象"));
        if (!context.push.deliver(token, std::move(payload).value()))
            return reply(response, 404, rpcReply("1", "未知的令牌"));
        Json out = rpcReply("0", "已投递");
        out["token"] = token;
        reply(response, 200, out);
    });
    http.Get("/_control/push", [&context](const httplib::Request&, httplib::Response& response) {
        Json out = rpcReply("0", "成功");
        out["devices"] = context.push.devices();
        reply(response, 200, out);
    });
}

}  // namespace devserver
