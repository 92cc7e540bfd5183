#include "app/NwStatusRefresher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/MySingleton.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

class FakeProbe : public ReachabilityProbe {
  public:
    std::atomic<NetworkStatus> host{NetworkStatus::NotReachable};
    std::atomic<NetworkStatus> other{NetworkStatus::ReachableViaWiFi};

    // While closed, other threads asking for the host's status wait: the
    // timer's first refresh is held back so the state before it can be seen.
    void close() {
        owner_ = std::this_thread::get_id();
        open_ = false;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    NetworkStatus status(Target target, const std::string&) override {
        if (target != Target::Host)
            return other.load();
        if (std::this_thread::get_id() != owner_) {
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [this] { return open_.load(); });
        }
        return host.load();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::atomic<bool> open_{true};
    std::thread::id owner_;
};

class FakeRadio : public RadioTechnologySource {
  public:
    void set(std::optional<std::string> technology) {
        std::lock_guard lock(mutex_);
        technology_ = std::move(technology);
    }
    std::optional<std::string> currentRadioAccessTechnology() override {
        std::lock_guard lock(mutex_);
        return technology_;
    }

  private:
    std::mutex mutex_;
    std::optional<std::string> technology_;
};

class NetworkTest : public ::testing::Test {
  protected:
    NetworkTest() { foundation::RunLoop::main().bindToCurrentThread(); }
    foundation::ScopedVirtualClock clock;
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    std::shared_ptr<FakeRadio> radio = std::make_shared<FakeRadio>();
};

TEST(NetworkTypeTest, TextsAndRadioTechnologies) {
    const std::pair<int, std::optional<std::string>> texts[] = {
        {0, std::nullopt}, {1, "WIFI"}, {2, "3G"},         {3, "2G"},
        {4, "4G"},         {5, "LTE"},  {6, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto& [type, text] : texts)
        EXPECT_EQ(networkTypeText(type), text) << type;

    const std::pair<const char*, std::optional<int>> radios[] = {
        {kCTRadioAccessTechnologyGPRS, 3},         {kCTRadioAccessTechnologyEdge, 3},
        {kCTRadioAccessTechnologyCDMA1x, 3},       {kCTRadioAccessTechnologyCDMAEVDORev0, 2},
        {kCTRadioAccessTechnologyCDMAEVDORevA, 2}, {kCTRadioAccessTechnologyCDMAEVDORevB, 2},
        {kCTRadioAccessTechnologyWCDMA, 2},        {kCTRadioAccessTechnologyeHRPD, 2},
        {kCTRadioAccessTechnologyHSDPA, 2},        {kCTRadioAccessTechnologyHSUPA, 2},
        {kCTRadioAccessTechnologyLTE, 5},          {"CTRadioAccessTechnologyNR", std::nullopt},
    };
    for (const auto& [technology, type] : radios) {
        EXPECT_EQ(networkTypeForRadioTechnology(technology), type) << technology;
    }
}

TEST(NetworkTypeTest, LoopbackCountsAsWiFiOnThisMachine) {
    InterfaceReachabilityProbe probe;
    EXPECT_EQ(probe.status(ReachabilityProbe::Target::Host, "127.0.0.1"),
              NetworkStatus::ReachableViaWiFi);
}

TEST_F(NetworkTest, ReadersSeeNoNetworkBeforeTheFirstRefresh) {
    probe->host = NetworkStatus::ReachableViaWiFi;
    probe->close();
    NwStatusRefresher monitor("im.example", probe, radio);
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeNone);
    probe->open();
    clock->runDue();
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeWiFi);
}

TEST_F(NetworkTest, RefreshFollowsTheServersHostAndTheRadio) {
    NwStatusRefresher monitor("im.example", probe, radio);

    struct Case {
        NetworkStatus host;
        std::optional<std::string> radio;
        int expected;
    };
    const Case cases[] = {
        {NetworkStatus::ReachableViaWiFi, kCTRadioAccessTechnologyLTE, kNetworkTypeWiFi},
        {NetworkStatus::ReachableViaWWAN, kCTRadioAccessTechnologyLTE, kNetworkTypeLTE},
        {NetworkStatus::ReachableViaWWAN, kCTRadioAccessTechnologyHSDPA, kNetworkType3G},
        {NetworkStatus::ReachableViaWWAN, kCTRadioAccessTechnologyEdge, kNetworkType2G},
        {NetworkStatus::ReachableViaWWAN, "CTRadioAccessTechnologyNR", kNetworkType2G},  // stays
        {NetworkStatus::ReachableViaWWAN, std::nullopt, kNetworkTypeNone},
        {NetworkStatus::NotReachable, kCTRadioAccessTechnologyLTE, kNetworkTypeNone},
    };
    clock->runDue();  // the first fire, at once
    for (const Case& c : cases) {
        probe->host = c.host;
        radio->set(c.radio);
        clock->advance(NwStatusRefresher::kRefreshInterval);
        EXPECT_EQ(monitor.lastNetworkType(), c.expected);
    }
}

TEST_F(NetworkTest, OnlyTheHostsChangesRefreshAtOnce) {
    probe->other = NetworkStatus::ReachableViaWiFi;  // another host would be reachable
    NwStatusRefresher monitor("im.example", probe, radio);
    clock->runDue();
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeNone);

    probe->host = NetworkStatus::ReachableViaWiFi;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(kReachabilityChangedNotification, nullptr, nullptr,
                monitor.internetReachability().get());
    center.post(kReachabilityChangedNotification, nullptr, nullptr,
                monitor.wifiReachability().get());
    center.post(kReachabilityChangedNotification, nullptr, nullptr, nullptr);
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeNone);
    center.post(kReachabilityChangedNotification, nullptr, nullptr,
                monitor.hostReachability().get());
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeWiFi);
}

TEST_F(NetworkTest, HostNotifierRefreshesBeforeTheTimer) {
    NwStatusRefresher monitor("im.example", probe, radio);
    clock->runDue();
    probe->host = NetworkStatus::ReachableViaWiFi;
    clock->advance(Reachability::kNotifierInterval);
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeWiFi);
}

TEST_F(NetworkTest, SingletonReadersTakeTheMonitorsValue) {
    AppTestEnvironment env;
    MySingleton& app = env.app();
    EXPECT_EQ(app.dataNetworkTypeFromStatusBar(), kNetworkTypeNone);  // no monitor yet
    EXPECT_FALSE(app.isHaveNetwork());
    EXPECT_EQ(app.getNetworkStr(), std::nullopt);

    probe->host = NetworkStatus::ReachableViaWWAN;
    radio->set(kCTRadioAccessTechnologyLTE);
    app.installNetworkMonitor(probe, radio);
    clock->runDue();
    EXPECT_TRUE(app.isHaveNetwork());
    EXPECT_EQ(app.dataNetworkTypeFromStatusBar(), kNetworkTypeLTE);
    EXPECT_EQ(app.getNetworkStr(), "LTE");
    app.setNwStatusRefresher(nullptr);
}

}  // namespace
