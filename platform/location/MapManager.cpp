/*
 * Checks the form of an access key and, for the first well-formed one, records it and reports both
 * states to the delegate before start() returns.
 */
#include "platform/location/MapManager.h"

namespace location {

bool MapManager::isAccessKey(std::string_view key) {
    if (key.size() != kAccessKeyLength)
        return false;
    for (char c : key) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}

bool MapManager::start(const std::string& key, std::weak_ptr<MapGeneralDelegate> delegate) {
    if (started_ || !isAccessKey(key))
        return false;
    // Set before the callbacks, so a delegate that asks the manager finds it started.
    started_ = true;
    key_ = key;
    if (auto d = delegate.lock()) {
        d->onGetNetworkState(kMapNetworkOk);
        d->onGetPermissionState(kMapPermissionOk);
    }
    return true;
}

}  // namespace location
