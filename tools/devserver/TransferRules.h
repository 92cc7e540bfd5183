#pragma once
// The rules tests set on file transfers (cuts, throttles): each names the
// paths it matches by a prefix, the byte offset at which it acts and how many
// transfers it acts on. Not locked: its owner holds its own lock around every
// call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

class TransferRules {
  public:
    // `times` 0 means until cleared.
    void add(std::string pathPrefix, std::uint64_t afterBytes, int times) {
        rules_.push_back({std::move(pathPrefix), afterBytes, times});
    }
    // Takes one use of the first rule matching `path`: its offset. With the
    // transfer's `length`, a rule whose offset that length does not pass is
    // skipped.
    std::optional<std::uint64_t> take(std::string_view path,
                                      std::optional<std::uint64_t> length = std::nullopt) {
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
    void clear() { rules_.clear(); }

  private:
    struct Rule {
        std::string prefix;
        std::uint64_t after = 0;
        int remaining = 0;
    };
    std::vector<Rule> rules_;
};

}  // namespace devserver
