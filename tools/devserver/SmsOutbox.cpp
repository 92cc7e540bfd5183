/*
 * Keeps the texts "sent" to phones and the verification codes, each class behind its own mutex.
 * Time comes in as seconds from the caller, so expiry depends only on the `now` passed to issue
 * and take.
 */
#include "tools/devserver/SmsOutbox.h"

#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;

void SmsOutbox::send(std::string to, std::string text, std::int64_t now) {
    std::lock_guard lock(mutex_);
    texts_.push_back(Text{std::move(to), std::move(text), now});
    while (texts_.size() > kMaxKept)
        texts_.pop_front();
}

Json SmsOutbox::sent(std::string_view to) const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const Text& t : texts_) {
        // Numbers are kept with their dialling code; matching the end lets a caller ask without
        // it.
        if (!to.empty() && !std::string_view(t.to).ends_with(to))
            continue;
        list.push_back({{"to", t.to}, {"text", t.text}, {"time", chinaDateTime(t.time)}});
    }
    return list;
}

void SmsOutbox::clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
}

std::optional<std::string> VerificationCodes::issue(const std::string& number, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Sweeps out the old codes of every number, so the map does not grow with numbers that never
    // come back.
    std::erase_if(codes_, [now](const auto& entry) {
        return now - entry.second.sentAt >= kLifetimeSeconds;
    });
    auto it = codes_.find(number);
    // At 59 seconds a second request gets nothing; at 60 a new code replaces the old one and its
    // count of wrong tries.
    if (it != codes_.end() && now - it->second.sentAt < kResendSeconds)
        return std::nullopt;
    Code fresh{randomDigits(4), now, 0};
    codes_[number] = fresh;
    return fresh.code;
}

VerificationCodes::Check VerificationCodes::take(const std::string& number, std::string_view code,
                                                 std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto it = codes_.find(number);
    if (it == codes_.end() || now - it->second.sentAt >= kLifetimeSeconds) {
        if (it != codes_.end())
            codes_.erase(it);
        return Check::kExpired;
    }
    if (it->second.code != code) {
        if (++it->second.wrongTries >= kMaxWrongTries)
            codes_.erase(it);
        return Check::kWrong;
    }
    codes_.erase(it);
    return Check::kAccepted;
}

void VerificationCodes::clear() {
    std::lock_guard lock(mutex_);
    codes_.clear();
}

}  // namespace devserver
