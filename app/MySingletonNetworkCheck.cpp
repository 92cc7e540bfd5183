#include "app/MySingletonNetworkCheck.h"

#include "app/MySingleton.h"

void MySingletonNetworkCheck::installNetworkMonitor(std::shared_ptr<ReachabilityProbe> probe,
                                                    std::shared_ptr<RadioTechnologySource> radio) {
    setNwStatusRefresher(std::make_shared<NwStatusRefresher>(self().getIMServer(), std::move(probe),
                                                             std::move(radio)));
}

std::shared_ptr<NwStatusRefresher> MySingletonNetworkCheck::nwStatusRefresher() const {
    std::lock_guard lock(mutex_);
    return refresher_;
}

void MySingletonNetworkCheck::setNwStatusRefresher(std::shared_ptr<NwStatusRefresher> refresher) {
    std::lock_guard lock(mutex_);
    refresher_ = std::move(refresher);
}

int MySingletonNetworkCheck::dataNetworkTypeFromStatusBar() const {
    auto refresher = nwStatusRefresher();
    return refresher ? refresher->lastNetworkType() : kNetworkTypeNone;
}

bool MySingletonNetworkCheck::isHaveNetwork() const {
    return dataNetworkTypeFromStatusBar() != kNetworkTypeNone;
}

std::optional<std::string> MySingletonNetworkCheck::getNetworkStr() const {
    return networkTypeText(dataNetworkTypeFromStatusBar());
}
