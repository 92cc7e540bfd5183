#pragma once
// Whether a host, the internet or the local Wi-Fi link can be reached, and
// through what. A reachability object asks a ReachabilityProbe; once its
// notifier is started it posts kReachabilityChangedNotification (sender: the
// object itself) on the main queue whenever the answer changes.

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Clock.h"

namespace foundation {
class Timer;
}

inline constexpr const char* kReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// The platform's reachability service. Tests install their own.
class ReachabilityProbe {
  public:
    enum class Target { Host, Internet, LocalWiFi };
    virtual ~ReachabilityProbe() = default;
    // `host` is set for Target::Host only.
    virtual NetworkStatus status(Target target, const std::string& host) = 0;
};

// This machine: any network interface that is up, the loopback one included,
// counts as reachable through Wi-Fi; without one nothing is reachable.
class InterfaceReachabilityProbe : public ReachabilityProbe {
  public:
    NetworkStatus status(Target target, const std::string& host) override;
};

class Reachability : public std::enable_shared_from_this<Reachability> {
  public:
    // How often a started notifier asks the probe again.
    static constexpr foundation::Clock::Duration kNotifierInterval = std::chrono::seconds(2);

    static std::shared_ptr<Reachability> reachabilityWithHostName(
        std::string host, std::shared_ptr<ReachabilityProbe> probe = nullptr);
    static std::shared_ptr<Reachability> reachabilityForInternetConnection(
        std::shared_ptr<ReachabilityProbe> probe = nullptr);
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi(
        std::shared_ptr<ReachabilityProbe> probe = nullptr);

    // The process-wide object for a fixed public web host, its notifier
    // started, made on first use.
    static std::shared_ptr<Reachability> sharedInstance();
    // The host of sharedInstance(); set before its first use.
    static void setSharedHostName(std::string host);

    ~Reachability();

    NetworkStatus currentReachabilityStatus();
    void startNotifier();
    void stopNotifier();

  private:
    Reachability(ReachabilityProbe::Target target, std::string host,
                 std::shared_ptr<ReachabilityProbe> probe);
    void poll();

    const ReachabilityProbe::Target target_;
    const std::string host_;
    const std::shared_ptr<ReachabilityProbe> probe_;
    std::mutex mutex_;
    std::shared_ptr<foundation::Timer> notifier_;             // guarded by mutex_
    NetworkStatus lastStatus_ = NetworkStatus::NotReachable;  // guarded by mutex_
};
