#include "app/NwStatusRefresher.h"

#include <string_view>

#include "app/ReachabilityEvents.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"

struct NwStatusRefresher::State {
    std::shared_ptr<Reachability> host;
    std::shared_ptr<Reachability> internet;
    std::shared_ptr<Reachability> wifi;
    std::shared_ptr<RadioTechnologySource> radio;
    std::atomic<int> lastNetworkType{kNetworkTypeNone};

    void refresh() {
        switch (host->currentReachabilityStatus()) {
            case NetworkStatus::NotReachable:
                lastNetworkType = kNetworkTypeNone;
                return;
            case NetworkStatus::ReachableViaWiFi:
                lastNetworkType = kNetworkTypeWiFi;
                return;
            case NetworkStatus::ReachableViaWWAN:
                break;
        }
        auto technology = radio->currentRadioAccessTechnology();
        if (!technology) {
            lastNetworkType = kNetworkTypeNone;
            return;
        }
        if (auto type = networkTypeForRadioTechnology(*technology))
            lastNetworkType = *type;
    }
};

std::optional<int> networkTypeForRadioTechnology(const std::string& technology) {
    static constexpr std::string_view k2G[] = {
        kCTRadioAccessTechnologyGPRS, kCTRadioAccessTechnologyEdge, kCTRadioAccessTechnologyCDMA1x};
    static constexpr std::string_view k3G[] = {
        kCTRadioAccessTechnologyCDMAEVDORev0, kCTRadioAccessTechnologyCDMAEVDORevA,
        kCTRadioAccessTechnologyCDMAEVDORevB, kCTRadioAccessTechnologyWCDMA,
        kCTRadioAccessTechnologyeHRPD,        kCTRadioAccessTechnologyHSDPA,
        kCTRadioAccessTechnologyHSUPA};
    for (std::string_view t : k2G) {
        if (technology == t)
            return kNetworkType2G;
    }
    for (std::string_view t : k3G) {
        if (technology == t)
            return kNetworkType3G;
    }
    if (technology == kCTRadioAccessTechnologyLTE)
        return kNetworkTypeLTE;
    return std::nullopt;
}

std::optional<std::string> networkTypeText(int type) {
    switch (type) {
        case kNetworkTypeWiFi:
            return "WIFI";
        case kNetworkType3G:
            return "3G";
        case kNetworkType2G:
            return "2G";
        case kNetworkType4G:
            return "4G";
        case kNetworkTypeLTE:
            return "LTE";
        default:
            return std::nullopt;
    }
}

NwStatusRefresher::NwStatusRefresher(const std::string& imServerHost,
                                     std::shared_ptr<ReachabilityProbe> probe,
                                     std::shared_ptr<RadioTechnologySource> radio)
    : state_(std::make_shared<State>()) {
    if (!probe)
        probe = std::make_shared<NetlinkReachabilityProbe>();
    state_->radio = radio ? std::move(radio) : std::make_shared<NoRadioTechnologySource>();
    state_->host = Reachability::reachabilityWithHostName(imServerHost, probe);
    state_->host->startNotifier();
    state_->internet = Reachability::reachabilityForInternetConnection(probe);
    state_->internet->startNotifier();
    state_->wifi = Reachability::reachabilityForLocalWiFi(probe);
    state_->wifi->startNotifier();

    std::weak_ptr<State> weak = state_;
    timer_ = foundation::DispatchTimer::create(foundation::DispatchQueue::global());
    timer_->setEventHandler([weak] {
        if (auto state = weak.lock())
            state->refresh();
    });
    timer_->schedule(foundation::Clock::Duration::zero(), kRefreshInterval);
    timer_->resume();

    // Only the server's host decides; changes of the other objects wait for
    // the next timer fire.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kReachabilityChangedNotification,
        [weak](const foundation::Notification&) {
            if (auto state = weak.lock())
                state->refresh();
        },
        state_->host.get());
}

NwStatusRefresher::~NwStatusRefresher() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    timer_->cancel();
}

int NwStatusRefresher::lastNetworkType() const {
    return state_->lastNetworkType;
}
void NwStatusRefresher::nwStatusRefresh() {
    state_->refresh();
}
const std::shared_ptr<Reachability>& NwStatusRefresher::hostReachability() const {
    return state_->host;
}
const std::shared_ptr<Reachability>& NwStatusRefresher::internetReachability() const {
    return state_->internet;
}
const std::shared_ptr<Reachability>& NwStatusRefresher::wifiReachability() const {
    return state_->wifi;
}
