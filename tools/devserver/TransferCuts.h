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

#include "tools/devserver/TransferRules.h"

namespace devserver {

class TransferCuts {
  public:
    // `times` 0 means until cleared.
    void add(std::string pathPrefix, std::uint64_t afterBytes, int times) {
        std::lock_guard lock(mutex_);
        rules_.add(std::move(pathPrefix), afterBytes, times);
    }
    // Takes one use of the first matching rule: the offset to stop at. With
    // the transfer's `length`, a rule whose offset that length does not pass
    // stays for a longer one (an upload too short to be cut half-way).
    std::optional<std::uint64_t> take(std::string_view path,
                                      std::optional<std::uint64_t> length = std::nullopt) {
        std::lock_guard lock(mutex_);
        return rules_.take(path, length);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        rules_.clear();
    }

  private:
    std::mutex mutex_;
    TransferRules rules_;
};

}  // namespace devserver
