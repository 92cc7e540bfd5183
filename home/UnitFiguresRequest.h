#pragma once
// The per-unit figures a statistics screen asks for, one request at a time:
// each request supersedes the one before it, so a slower reply to an earlier
// choice is dropped instead of replacing a newer one, and a reply that
// arrives after its screen closed goes nowhere. A failed reply goes to the
// hint alert.

#include <functional>
#include <memory>
#include <string>

#include "home/HomeContext.h"
#include "home/StatisticsData.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"

namespace home {

class UnitFiguresRequest {
  public:
    // Asks for `kind`'s figures over `offsetDay` ({selectedUnit} in `options`,
    // or null for the top level). `apply` runs with the read reply only while
    // this object lives and no later request was sent; a kind outside 0..4
    // sends nothing.
    void send(const HomeContext& context, long long kind, const std::string& offsetDay,
              const foundation::Json& options, std::function<void(const StatReply&)> apply);

    // How many requests were sent.
    unsigned sent() const { return newest_; }

  private:
    unsigned newest_ = 0;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace home
