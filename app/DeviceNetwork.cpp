#include "app/DeviceNetwork.h"

#include "platform/foundation/JsonText.h"

foundation::Result<DeviceNetwork> DeviceNetwork::fromJson(const foundation::Json& device) {
    DeviceNetwork network;
    if (!device.is_object())
        return network;
    if (const auto it = device.find("network"); it != device.end()) {
        if (*it == "cellular")
            network.cellular = true;
        else if (*it != "wifi")
            return foundation::Status::error("device config: \"network\" must be \"wifi\" or \"cellular\"");
    }
    if (const auto it = device.find("radioAccessTechnology"); it != device.end()) {
        if (!it->is_string() || it->get<std::string>().empty())
            return foundation::Status::error("device config: \"radioAccessTechnology\" must be a name");
        network.radioAccessTechnology = it->get<std::string>();
    }
    return network;
}

NetworkStatus CellularReachabilityProbe::status(Target target, const std::string& host) {
    if (target == Target::LocalWiFi)
        return NetworkStatus::NotReachable;
    return interfaces_.status(target, host) == NetworkStatus::NotReachable
               ? NetworkStatus::NotReachable
               : NetworkStatus::ReachableViaWWAN;
}
