#pragma once
// Transfers that tests cut short, the way a phone loses its network
// half-way through a file: the next matching download sends the file only
// up to a byte offset and then drops the connection; the next matching
// upload longer than the offset is read only up to it and refused.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class TransferCuts {
  public:
    // `times` 0 means until cleared.
    void add(std::string pathPrefix, std::uint64_t afterBytes, int times) {
        std::lock_guard lock(mutex_);
        rules_.push_back({std::move(pathPrefix), afterBytes, times});
    }
    // Takes one use of the first matching rule: the offset to stop at. With
    // the transfer's `length`, a rule whose offset that length does not pass
    // stays for a longer one (an upload too short to be cut half-way).
    std::optional<std::uint64_t> take(std::string_view path,
                                      std::optional<std::uint64_t> length = std::nullopt) {
        std::lock_guard lock(mutex_);
        for (auto it = rules_.begin(); it != rules_.end(); ++it) {
            if (!path.starts_with(it->prefix) || (length && *length <= it->after))
                continue;
            const std::uint64_t after = it->after;
            if (it->remaining > 0 && --it->remaining == 0)
                rules_.erase(it);
            return after;
        }
        return std::nullopt;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        rules_.clear();
    }

  private:
    struct Rule {
        std::string prefix;
        std::uint64_t after = 0;
        int remaining = 0;
    };
    std::mutex mutex_;
    std::vector<Rule> rules_;
};

}  // namespace devserver
