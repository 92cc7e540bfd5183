#include "app/NwStatusRefresher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/MySingleton.h"
#include "app/ReachabilityEvents.h"
#include "app/testing/AppTestEnvironment.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

class FakeProbe : public ReachabilityProbe, public ReachabilityEvents {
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

    // The platform's change events, as the tests send them.
    Watch watchChanges(std::function<void()> changed) override {
        auto watch = std::make_shared<std::function<void()>>(std::move(changed));
        std::lock_guard lock(mutex_);
        watches_.push_back(watch);
        return watch;
    }
    void changed() {
        std::vector<std::shared_ptr<std::function<void()>>> live;
        {
            std::lock_guard lock(mutex_);
            for (auto& weak : watches_)
                if (auto watch = weak.lock())
                    live.push_back(watch);
        }
        for (auto& watch : live)
            (*watch)();
    }

  private:
    std::vector<std::weak_ptr<std::function<void()>>> watches_;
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

// The platform's change event refreshes at once, with no clock moving;
// nothing else asks the probe between events and the 10 s refresh.
TEST_F(NetworkTest, HostNotifierRefreshesOnTheNetworksEventNotOnAClock) {
    NwStatusRefresher monitor("im.example", probe, radio);
    clock->runDue();
    EXPECT_EQ(clock->pendingCount(), 1u);  // the 10 s refresh alone
    int posts = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kReachabilityChangedNotification, [&](const foundation::Notification&) { ++posts; },
        monitor.hostReachability().get());
    probe->host = NetworkStatus::ReachableViaWiFi;
    probe->changed();
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeWiFi);
    EXPECT_EQ(posts, 1);
    probe->changed();  // nothing new: no notice
    EXPECT_EQ(posts, 1);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// A probe that cannot tell when things change is asked again every 2 s.
TEST_F(NetworkTest, AProbeWithoutEventsIsAskedAgainNowAndThen) {
    struct Plain : ReachabilityProbe {
        std::atomic<NetworkStatus> answer{NetworkStatus::NotReachable};
        NetworkStatus status(Target, const std::string&) override { return answer; }
    };
    auto plain = std::make_shared<Plain>();
    NwStatusRefresher monitor("im.example", plain, radio);
    clock->runDue();
    plain->answer = NetworkStatus::ReachableViaWiFi;
    clock->advance(Reachability::kNotifierInterval);
    EXPECT_EQ(monitor.lastNetworkType(), kNetworkTypeWiFi);
}

// This thread in a network namespace of its own, whose one link, the
// loopback, starts down; the others keep the machine's. Needs the right to
// make namespaces (root, as CI runs).
class PrivateNetwork {
  public:
    PrivateNetwork() {
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (home_ >= 0 && ::unshare(CLONE_NEWNET) != 0) {
            why_ = std::strerror(errno);
            ::close(home_);
            home_ = -1;
        }
    }
    ~PrivateNetwork() {
        if (home_ < 0)
            return;
        ::setns(home_, CLONE_NEWNET);
        ::close(home_);
    }
    bool isOpen() const { return home_ >= 0; }
    const std::string& why() const { return why_; }

    bool setLoopbackUp(bool up) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        if (up)
            request.ifr_flags |= IFF_UP;
        else
            request.ifr_flags &= ~IFF_UP;
        ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        ::close(fd);
        return ok;
    }

  private:
    int home_ = -1;
    std::string why_ = "no network namespace";
};

// The machine's own probe in a namespace where the test owns the only link:
// taking the loopback (where the local stack listens) away and back is seen
// through the kernel's events as it happens, each change told once.
TEST_F(NetworkTest, TheLoopbackGoingAndComingBackIsSeenAtOnce) {
    PrivateNetwork network;
    if (!network.isOpen())
        GTEST_SKIP() << "cannot make a network namespace: " << network.why();
    // The messaging host's notifier on the machine's probe (the monitor's
    // reaction to its notices is the fake probe's test above).
    auto host = Reachability::reachabilityWithHostName(
        "127.0.0.1", std::make_shared<NetlinkReachabilityProbe>());
    host->startNotifier();
    auto& loop = foundation::RunLoop::main();
    std::vector<NetworkStatus> told;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kReachabilityChangedNotification,
        [&](const foundation::Notification&) { told.push_back(host->currentReachabilityStatus()); },
        host.get());
    EXPECT_EQ(host->currentReachabilityStatus(), NetworkStatus::NotReachable);
    // From the events alone: the clock stands still.
    auto toldSoFar = [&](std::size_t n) { return loop.runUntil([&] { return told.size() >= n; }); };

    ASSERT_TRUE(network.setLoopbackUp(true));
    EXPECT_TRUE(toldSoFar(1));
    ASSERT_TRUE(network.setLoopbackUp(false));
    EXPECT_TRUE(toldSoFar(2));
    ASSERT_TRUE(network.setLoopbackUp(true));
    EXPECT_TRUE(toldSoFar(3));
    loop.runUntil([] { return false; }, std::chrono::milliseconds(50));  // nothing more
    EXPECT_EQ(told, (std::vector<NetworkStatus>{NetworkStatus::ReachableViaWiFi,
                                                NetworkStatus::NotReachable,
                                                NetworkStatus::ReachableViaWiFi}));
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    host->stopNotifier();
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
