#pragma once
// Downloads that tests cut short: the next matching download sends the file
// only up to a byte offset and then drops the connection, the way a phone
// loses its network half-way through a file.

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
    // Takes one use of the first matching rule: the offset to stop at.
    std::optional<std::uint64_t> take(std::string_view path) {
        std::lock_guard lock(mutex_);
        for (auto it = rules_.begin(); it != rules_.end(); ++it) {
            if (!path.starts_with(it->prefix))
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
