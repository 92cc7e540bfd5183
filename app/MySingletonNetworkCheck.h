#pragma once
// The services singleton's view of the network: the monitor it owns and the
// readers every other part asks. Readers never wait for a refresh.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/MySingletonCategory.h"
#include "app/NwStatusRefresher.h"

class MySingletonNetworkCheck : public MySingletonCategory<MySingletonNetworkCheck> {
  public:
    // Gives the singleton a monitor of the messaging server's host; the
    // process entry calls it before anything else runs.
    void installNetworkMonitor(std::shared_ptr<ReachabilityProbe> probe = nullptr,
                               std::shared_ptr<RadioTechnologySource> radio = nullptr);

    std::shared_ptr<NwStatusRefresher> nwStatusRefresher() const;
    void setNwStatusRefresher(std::shared_ptr<NwStatusRefresher> refresher);

    // The monitor's last network type; 0 while there is no monitor.
    int dataNetworkTypeFromStatusBar() const;
    bool isHaveNetwork() const;
    // "WIFI", "3G", "2G", "4G" or "LTE"; nothing without a network.
    std::optional<std::string> getNetworkStr() const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<NwStatusRefresher> refresher_;  // guarded by mutex_
};
