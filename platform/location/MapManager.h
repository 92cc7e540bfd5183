#pragma once
// The map package's manager: the app starts it once at launch with the
// access key the map operator issued for the app's identifier, and hands it
// the delegate that hears the package's network and permission states. Our
// map (MapView) draws without tiles from a map operator, so nothing here
// goes over the network: the manager checks the key's form (24 letters and
// digits, as the operator issues them), and a started manager tells the
// delegate that the network and the permission are in order.

#include <memory>
#include <string>
#include <string_view>

namespace location {

// Codes the delegate hears.
inline constexpr int kMapNetworkOk = 0;
inline constexpr int kMapPermissionOk = 0;

class MapGeneralDelegate {
  public:
    virtual ~MapGeneralDelegate() = default;
    virtual void onGetNetworkState(int state) = 0;
    virtual void onGetPermissionState(int state) = 0;
};

class MapManager {
  public:
    static constexpr std::size_t kAccessKeyLength = 24;

    // False, and nothing started, for a key of the wrong form or a second start.
    bool start(const std::string& key, std::weak_ptr<MapGeneralDelegate> delegate);
    bool isStarted() const { return started_; }
    const std::string& accessKey() const { return key_; }

    static bool isAccessKey(std::string_view key);

  private:
    bool started_ = false;
    std::string key_;
};

}  // namespace location
