#include "tools/devserver/TokenService.h"

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using foundation::Result;
using foundation::Status;

namespace {

// Enough for any test run; the oldest go first beyond it so that a client in
// a renewal loop cannot grow the state file without end.
constexpr std::size_t kMaxTokens = 4096;

}  // namespace

TokenService::TokenService(std::filesystem::path file, std::chrono::seconds lifetime)
    : file_(std::move(file)), lifetime_(lifetime) {}

std::int64_t TokenService::nowSeconds() {
    auto wall = foundation::Clock::current().wallNow();
    return std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count();
}

Status TokenService::load() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
    if (!foundation::files::exists(file_))
        return Status::ok();
    auto text = foundation::files::readFile(file_, 16 * 1024 * 1024);
    if (!text)
        return text.status();
    auto json = foundation::parseBoundedJson(*text, foundation::JsonLimits{16 * 1024 * 1024, 8});
    if (!json)
        return Status::error(file_.string() + ": " + json.status().message());
    if (!json->is_object())
        return Status::error(file_.string() + ": not a JSON object");
    for (const auto& [token, entry] : json->items()) {
        if (!entry.is_object())
            continue;
        auto expires = entry.find("expires_at");
        if (expires == entry.end() || !expires->is_number_integer())
            continue;
        tokens_[token] = Entry{textField(entry, "phone"), expires->get<std::int64_t>()};
    }
    return Status::ok();
}

Status TokenService::saveLocked() const {
    Json json = Json::object();
    for (const auto& [token, entry] : tokens_) {
        json[token] = {{"phone", entry.phone}, {"expires_at", entry.expiresAt}};
    }
    return foundation::files::writeAtomically(file_, json.dump(2));
}

void TokenService::dropOldestLocked() {
    while (tokens_.size() > kMaxTokens) {
        auto oldest = tokens_.begin();
        for (auto it = tokens_.begin(); it != tokens_.end(); ++it) {
            if (it->second.expiresAt < oldest->second.expiresAt)
                oldest = it;
        }
        tokens_.erase(oldest);
    }
}

Result<std::string> TokenService::issue(std::string_view phone) {
    std::string token = randomHex(16);
    std::lock_guard lock(mutex_);
    tokens_[token] = Entry{std::string(phone), nowSeconds() + lifetime_.count()};
    dropOldestLocked();
    if (auto saved = saveLocked(); !saved)
        return saved;
    return token;
}

TokenService::Check TokenService::check(std::string_view token, std::string_view phone) const {
    if (token.empty())
        return Check::kMissing;
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(std::string(token));
    if (it == tokens_.end())
        return Check::kUnknown;
    if (nowSeconds() >= it->second.expiresAt)
        return Check::kExpired;
    if (!phone.empty() && it->second.phone != phone)
        return Check::kOtherUser;
    return Check::kValid;
}

Result<int> TokenService::expire(std::optional<std::string> phone) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = nowSeconds();
    int expired = 0;
    for (auto& [token, entry] : tokens_) {
        if (phone && entry.phone != *phone)
            continue;
        if (entry.expiresAt > now)
            ++expired;
        entry.expiresAt = now;
    }
    if (auto saved = saveLocked(); !saved)
        return saved;
    return expired;
}

Status TokenService::clear() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
    return saveLocked();
}

}  // namespace devserver
