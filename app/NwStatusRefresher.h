#pragma once
// The network-status monitor: one integer, the last network type, that any
// thread reads without waiting. It is recomputed when the messaging server's
// host changes reachability and every 10 seconds: Wi-Fi when the host is
// reached through Wi-Fi, else from the radio access technology when it is
// reached through the mobile network.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/Reachability.h"
#include "platform/foundation/Clock.h"

namespace foundation {
class DispatchTimer;
}

// Network types; 4 is named but no refresh produces it.
enum NetworkType : int {
    kNetworkTypeNone = 0,
    kNetworkTypeWiFi = 1,
    kNetworkType3G = 2,
    kNetworkType2G = 3,
    kNetworkType4G = 4,
    kNetworkTypeLTE = 5,
};

// The radio access technologies the telephony service names.
inline constexpr const char* kCTRadioAccessTechnologyGPRS = "CTRadioAccessTechnologyGPRS";
inline constexpr const char* kCTRadioAccessTechnologyEdge = "CTRadioAccessTechnologyEdge";
inline constexpr const char* kCTRadioAccessTechnologyWCDMA = "CTRadioAccessTechnologyWCDMA";
inline constexpr const char* kCTRadioAccessTechnologyHSDPA = "CTRadioAccessTechnologyHSDPA";
inline constexpr const char* kCTRadioAccessTechnologyHSUPA = "CTRadioAccessTechnologyHSUPA";
inline constexpr const char* kCTRadioAccessTechnologyCDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline constexpr const char* kCTRadioAccessTechnologyCDMAEVDORev0 =
    "CTRadioAccessTechnologyCDMAEVDORev0";
inline constexpr const char* kCTRadioAccessTechnologyCDMAEVDORevA =
    "CTRadioAccessTechnologyCDMAEVDORevA";
inline constexpr const char* kCTRadioAccessTechnologyCDMAEVDORevB =
    "CTRadioAccessTechnologyCDMAEVDORevB";
inline constexpr const char* kCTRadioAccessTechnologyeHRPD = "CTRadioAccessTechnologyeHRPD";
inline constexpr const char* kCTRadioAccessTechnologyLTE = "CTRadioAccessTechnologyLTE";

// The telephony service's current radio access technology; none on this
// machine, which has no radio.
class RadioTechnologySource {
  public:
    virtual ~RadioTechnologySource() = default;
    virtual std::optional<std::string> currentRadioAccessTechnology() = 0;
};

class NoRadioTechnologySource : public RadioTechnologySource {
  public:
    std::optional<std::string> currentRadioAccessTechnology() override { return std::nullopt; }
};

// The type a refresh derives from a radio technology; nothing for a
// technology outside the known lists (the type then stays as it was).
std::optional<int> networkTypeForRadioTechnology(const std::string& technology);
// "WIFI", "3G", "2G", "4G", "LTE"; nothing for no network or an unknown type.
std::optional<std::string> networkTypeText(int type);

class NwStatusRefresher {
  public:
    static constexpr foundation::Clock::Duration kRefreshInterval = std::chrono::seconds(10);

    // Starts the three reachability notifiers, the refresh timer (first fire
    // at once) and the observation of reachability changes.
    NwStatusRefresher(const std::string& imServerHost,
                      std::shared_ptr<ReachabilityProbe> probe = nullptr,
                      std::shared_ptr<RadioTechnologySource> radio = nullptr);
    ~NwStatusRefresher();
    NwStatusRefresher(const NwStatusRefresher&) = delete;
    NwStatusRefresher& operator=(const NwStatusRefresher&) = delete;

    int lastNetworkType() const;
    void nwStatusRefresh();

    const std::shared_ptr<Reachability>& hostReachability() const;
    const std::shared_ptr<Reachability>& internetReachability() const;
    const std::shared_ptr<Reachability>& wifiReachability() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<foundation::DispatchTimer> timer_;
};
