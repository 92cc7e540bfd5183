#pragma once
// The network a device profile ("device" of --config) puts the device on:
// "network": "wifi" (the default) or "cellular", with the radio technology
// named by "radioAccessTechnology" (the telephony service's names, LTE when
// none is given). This machine has no radio: a cellular profile makes what
// its interfaces reach count as reached through the mobile network.

#include <memory>
#include <optional>
#include <string>

#include "app/NwStatusRefresher.h"
#include "app/Reachability.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

struct DeviceNetwork {
    bool cellular = false;
    std::string radioAccessTechnology = kCTRadioAccessTechnologyLTE;

    // A member of the wrong type, or a network of another name, is an error.
    static foundation::Result<DeviceNetwork> fromJson(const foundation::Json& device);
};

class CellularReachabilityProbe : public ReachabilityProbe {
  public:
    NetworkStatus status(Target target, const std::string& host) override;

  private:
    InterfaceReachabilityProbe interfaces_;
};

class FixedRadioTechnologySource : public RadioTechnologySource {
  public:
    explicit FixedRadioTechnologySource(std::string technology)
        : technology_(std::move(technology)) {}
    std::optional<std::string> currentRadioAccessTechnology() override { return technology_; }

  private:
    std::string technology_;
};
