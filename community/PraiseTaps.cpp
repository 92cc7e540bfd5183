/*
 * Filters taps per key by the time of the last tap and a pending flag that take() sets and only
 * answered() clears, so a failed request must be reported too or its key stays refused.
 */
#include "community/PraiseTaps.h"

#include <chrono>

namespace community {

bool PraiseTaps::take(const std::string& key) {
    const auto now = foundation::Clock::current().now();
    const auto it = keys_.find(key);
    if (it == keys_.end()) {
        keys_[key] = {now, true};
        return true;
    }
    Key& k = it->second;
    const bool sameClick =
        now - k.lastTap < std::chrono::duration_cast<foundation::Clock::Duration>(
                              std::chrono::duration<double>(kClickSeconds));
    // Every tap moves the window on: a triple click is still one click.
    k.lastTap = now;
    // Taps at 0, 0.4 and 0.8 s make one click; one at 1.4 s counts if answered() has run.
    if (sameClick || k.underWay)
        return false;
    k.underWay = true;
    return true;
}

void PraiseTaps::answered(const std::string& key) {
    if (auto it = keys_.find(key); it != keys_.end())
        it->second.underWay = false;
}

bool PraiseTaps::underWay(const std::string& key) const {
    const auto it = keys_.find(key);
    return it != keys_.end() && it->second.underWay;
}

}  // namespace community
