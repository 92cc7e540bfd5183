#pragma once
// Access tokens of the REST services. A token belongs to one mobile and lives
// for a set time on foundation::Clock's wall time; the issued tokens are kept
// in the state folder so a restarted devserver still accepts them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace devserver {

class TokenService {
  public:
    enum class Check { kValid, kMissing, kUnknown, kExpired, kOtherUser };

    TokenService(std::filesystem::path file, std::chrono::seconds lifetime);

    // Reads the kept tokens; a missing file is an empty list.
    foundation::Status load();

    foundation::Result<std::string> issue(std::string_view phone);
    Check check(std::string_view token, std::string_view phone) const;
    // Expires the tokens of one mobile, or all when none is named. Answers
    // how many were valid.
    foundation::Result<int> expire(std::optional<std::string> phone);
    foundation::Status clear();

  private:
    struct Entry {
        std::string phone;
        std::int64_t expiresAt = 0;  // unix seconds
    };

    static std::int64_t nowSeconds();
    foundation::Status saveLocked() const;
    void dropOldestLocked();

    std::filesystem::path file_;
    std::chrono::seconds lifetime_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> tokens_;
};

}  // namespace devserver
