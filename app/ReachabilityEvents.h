#pragma once
// A reachability probe that can say when its answers may have changed. A
// started notifier whose probe can (the machine's: NetlinkReachabilityProbe)
// follows its events and asks nothing in between; one whose probe cannot
// asks it every Reachability::kNotifierInterval.

#include <functional>
#include <memory>

#include "app/Reachability.h"

class ReachabilityEvents {
  public:
    virtual ~ReachabilityEvents() = default;
    // Calls `changed` on the main thread whenever the answers may have
    // changed, until the returned watch is dropped; null when it cannot.
    using Watch = std::shared_ptr<void>;
    virtual Watch watchChanges(std::function<void()> changed) = 0;
};

// This machine's probe (InterfaceReachabilityProbe's answers) with its
// events: the kernel's link, address and route changes over rtnetlink, read
// on the main run loop. What the events say is not parsed; each burst only
// means "ask again". The default probe of every reachability object.
class NetlinkReachabilityProbe : public InterfaceReachabilityProbe, public ReachabilityEvents {
  public:
    Watch watchChanges(std::function<void()> changed) override;
};
