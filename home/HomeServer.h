#pragma once
// The server calls of the home tab and the statistics screens: the unread
// notices, the statistics summary, the four per-unit statistics and the
// background directory sync. The app's own go through the shared
// JsonRpcMethods (completions on the main queue); tests hand the screens a
// fake or a client of an in-process devserver.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace home {

class HomeServer {
  public:
    // (reply or null, error or ok)
    using Callback =
        std::function<void(const foundation::Json& reply, const foundation::Status& error)>;

    virtual ~HomeServer() = default;

    // questionservice/shownoticeandrole {phone_no, read_status}.
    virtual void noticeList(const std::string& phone, const std::string& readStatus,
                            Callback callback) = 0;
    // addrbookservice/watcherfq {phone, offsetday}.
    virtual void observerTotal(const std::string& phone, const std::string& offsetDay,
                               Callback callback) = 0;
    // The per-unit statistic of a kind (0..4; others send nothing and answer
    // false), with {selectedUnit} in `options` or null.
    virtual bool observerUnits(int kind, const std::string& phone, const std::string& offsetDay,
                               const foundation::Json& options, Callback callback) = 0;
    // The directory sync (full: the whole directory); a running one is not doubled.
    virtual void syncDirectory(bool full, bool isAuto) = 0;

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<HomeServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

}  // namespace home
