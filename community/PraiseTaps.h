#pragma once
// One click's worth of intent on a 赞: taps that follow each other within a
// double click's time are one click, and none is taken while the last one's
// answer is still on its way, however fast the taps and the server. Without
// it a double click sends two requests and undoes itself.

#include <map>
#include <string>

#include "platform/foundation/Clock.h"

namespace community {

class PraiseTaps {
  public:
    // Taps closer together than this are one click.
    static constexpr double kClickSeconds = 0.5;

    // Whether a tap on `key` now is a click of its own; if so the key is
    // under way until answered().
    bool take(const std::string& key);
    // The request of `key` was answered.
    void answered(const std::string& key);
    bool underWay(const std::string& key) const;

  private:
    struct Key {
        foundation::Clock::TimePoint lastTap;
        bool underWay = false;
    };
    std::map<std::string, Key> keys_;
};

}  // namespace community
