#include "app/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"

namespace {

std::mutex sharedMutex;
std::string sharedHost = "www.apple.com";  // guarded by sharedMutex

}  // namespace

NetworkStatus InterfaceReachabilityProbe::status(Target, const std::string&) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return NetworkStatus::NotReachable;
    bool up = false;
    for (ifaddrs* it = list; it != nullptr && !up; it = it->ifa_next) {
        up = (it->ifa_flags & IFF_UP) && (it->ifa_flags & IFF_RUNNING);
    }
    freeifaddrs(list);
    return up ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}

Reachability::Reachability(ReachabilityProbe::Target target, std::string host,
                           std::shared_ptr<ReachabilityProbe> probe)
    : target_(target),
      host_(std::move(host)),
      probe_(probe ? std::move(probe) : std::make_shared<InterfaceReachabilityProbe>()) {}

Reachability::~Reachability() {
    stopNotifier();
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(
    std::string host, std::shared_ptr<ReachabilityProbe> probe) {
    return std::shared_ptr<Reachability>(
        new Reachability(ReachabilityProbe::Target::Host, std::move(host), std::move(probe)));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection(
    std::shared_ptr<ReachabilityProbe> probe) {
    return std::shared_ptr<Reachability>(
        new Reachability(ReachabilityProbe::Target::Internet, {}, std::move(probe)));
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi(
    std::shared_ptr<ReachabilityProbe> probe) {
    return std::shared_ptr<Reachability>(
        new Reachability(ReachabilityProbe::Target::LocalWiFi, {}, std::move(probe)));
}

void Reachability::setSharedHostName(std::string host) {
    std::lock_guard lock(sharedMutex);
    sharedHost = std::move(host);
}

std::shared_ptr<Reachability> Reachability::sharedInstance() {
    static std::shared_ptr<Reachability> shared = [] {
        std::string host;
        {
            std::lock_guard lock(sharedMutex);
            host = sharedHost;
        }
        auto reachability = reachabilityWithHostName(host);
        reachability->startNotifier();
        return reachability;
    }();
    return shared;
}

NetworkStatus Reachability::currentReachabilityStatus() {
    return probe_->status(target_, host_);
}

void Reachability::startNotifier() {
    std::lock_guard lock(mutex_);
    if (notifier_)
        return;
    lastStatus_ = probe_->status(target_, host_);
    std::weak_ptr<Reachability> weak = weak_from_this();
    notifier_ = foundation::Timer::scheduled(kNotifierInterval, true, [weak](foundation::Timer&) {
        if (auto self = weak.lock())
            self->poll();
    });
}

void Reachability::stopNotifier() {
    std::shared_ptr<foundation::Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(notifier_);
    }
    if (timer)
        timer->invalidate();
}

void Reachability::poll() {
    const NetworkStatus now = probe_->status(target_, host_);
    {
        std::lock_guard lock(mutex_);
        if (now == lastStatus_)
            return;
        lastStatus_ = now;
    }
    foundation::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, nullptr,
                                                         nullptr, this);
}
