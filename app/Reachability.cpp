#include "app/Reachability.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "app/ReachabilityEvents.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ReadSources.h"
#include "platform/foundation/Timer.h"

namespace {

std::mutex sharedMutex;
std::string sharedHost = "www.apple.com";  // guarded by sharedMutex

// The event watches of started notifiers whose probes have events. Never
// destroyed: a shared reachability object may stop its notifier at exit.
std::mutex watchesMutex;
auto& watches =
    *new std::map<const Reachability*, ReachabilityEvents::Watch>;  // guarded by watchesMutex

bool isWatching(const Reachability* reachability) {
    std::lock_guard lock(watchesMutex);
    return watches.count(reachability) > 0;
}

// An rtnetlink socket subscribed to the kernel's link, address and route
// events, read on the main run loop. What the events say is not parsed:
// each burst only means "ask again".
class NetlinkWatch {
  public:
    static std::shared_ptr<NetlinkWatch> open(std::function<void()> changed) {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return nullptr;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                          RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return nullptr;
        }
        auto watch = std::shared_ptr<NetlinkWatch>(new NetlinkWatch(fd, std::move(changed)));
        std::weak_ptr<NetlinkWatch> weak = watch;
        watch->source_ = foundation::ReadSources::add(fd, [weak] {
            if (auto self = weak.lock())
                self->readAll();
        });
        if (watch->source_ == 0)
            return nullptr;
        return watch;
    }

    ~NetlinkWatch() {
        foundation::ReadSources::remove(source_);
        ::close(fd_);
    }

  private:
    NetlinkWatch(int fd, std::function<void()> changed) : fd_(fd), changed_(std::move(changed)) {}

    // Drains what is queued; the kernel dropping events for a full buffer
    // (ENOBUFS) is a change too.
    void readAll() {
        bool any = false;
        char buffer[8192];
        for (;;) {
            const auto got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0 || (got < 0 && errno == ENOBUFS)) {
                any = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        if (any && changed_)
            changed_();
    }

    const int fd_;
    const std::function<void()> changed_;
    foundation::ReadSources::SourceId source_ = 0;
};

}  // namespace

ReachabilityEvents::Watch NetlinkReachabilityProbe::watchChanges(std::function<void()> changed) {
    return NetlinkWatch::open(std::move(changed));
}

NetworkStatus InterfaceReachabilityProbe::status(Target, const std::string&) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return NetworkStatus::NotReachable;
    bool up = false;
    for (ifaddrs* it = list; it != nullptr && !up; it = it->ifa_next) {
        // The kernel marks the loopback running a moment after it comes up,
        // with no event of its own: up is enough for it.
        up = (it->ifa_flags & IFF_UP) && (it->ifa_flags & (IFF_RUNNING | IFF_LOOPBACK));
    }
    freeifaddrs(list);
    return up ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}

Reachability::Reachability(ReachabilityProbe::Target target, std::string host,
                           std::shared_ptr<ReachabilityProbe> probe)
    : target_(target),
      host_(std::move(host)),
      probe_(probe ? std::move(probe) : std::make_shared<NetlinkReachabilityProbe>()) {}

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
    if (notifier_ || isWatching(this))
        return;
    lastStatus_ = probe_->status(target_, host_);
    std::weak_ptr<Reachability> weak = weak_from_this();
    if (auto* events = dynamic_cast<ReachabilityEvents*>(probe_.get())) {
        if (auto watch = events->watchChanges([weak] {
                if (auto self = weak.lock())
                    self->poll();
            })) {
            std::lock_guard watchesLock(watchesMutex);
            watches[this] = std::move(watch);
            return;
        }
    }
    // A probe without events is asked again now and then.
    notifier_ = foundation::Timer::scheduled(kNotifierInterval, true, [weak](foundation::Timer&) {
        if (auto self = weak.lock())
            self->poll();
    });
}

void Reachability::stopNotifier() {
    std::shared_ptr<foundation::Timer> timer;
    ReachabilityEvents::Watch watch;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(notifier_);
        std::lock_guard watchesLock(watchesMutex);
        if (auto it = watches.find(this); it != watches.end()) {
            watch = std::move(it->second);
            watches.erase(it);
        }
    }
    if (timer)
        timer->invalidate();
    // `watch` ends outside the locks.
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
