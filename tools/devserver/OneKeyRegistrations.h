#pragma once
// One-key registration as the operator's gateway plays it: a phone texts its
// device identifier to the gateway number; the account server then makes (or
// re-issues) the account of the number the text came from, and the phone's
// next step-2 query with the same identifier gets it. Completed registrations
// are kept a while, bounded.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devserver {

// The number get_a_key_1 names.
inline constexpr const char* kOneKeyGatewayNumber = "10690000";

class OneKeyRegistrations {
  public:
    static constexpr std::size_t kMaxKept = 1000;
    static constexpr std::int64_t kLifetimeSeconds = 30 * 60;

    struct Account {
        std::string mobile;  // as step 2 answers it
        std::string cc;      // "0086", or empty when `mobile` carries "00"
        std::string password;
        std::int64_t time = 0;
    };

    void complete(const std::string& deviceId, Account account) {
        std::lock_guard lock(mutex_);
        std::erase_if(done_, [&](const auto& e) { return account.time - e.second.time > kLifetimeSeconds; });
        if (done_.size() >= kMaxKept && !done_.contains(deviceId))
            done_.erase(done_.begin());
        done_[deviceId] = std::move(account);
    }

    std::optional<Account> find(const std::string& deviceId, std::int64_t now) const {
        std::lock_guard lock(mutex_);
        auto it = done_.find(deviceId);
        if (it == done_.end() || now - it->second.time > kLifetimeSeconds)
            return std::nullopt;
        return it->second;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Account> done_;
};

}  // namespace devserver
