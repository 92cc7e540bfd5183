/*
 * Passes the home tab's calls on to a JsonRpcMethods client and hands the callback along. With a
 * client given, every call goes to it; without one, the shared instance is looked up anew on each
 * call, so a screen can keep this server while the shared client changes.
 */
#include "home/HomeServer.h"

#include "net/JsonRpcMethods.h"

namespace home {

namespace {

class JsonRpcHomeServer final : public HomeServer {
  public:
    explicit JsonRpcHomeServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void noticeList(const std::string& phone, const std::string& readStatus,
                    Callback callback) override {
        client().TDJsonNoticeLists({{"phone_no", phone}, {"read_status", readStatus}},
                                   std::move(callback));
    }
    void observerTotal(const std::string& phone, const std::string& offsetDay,
                       Callback callback) override {
        client().TDHttpGetObserverTotal(phone, offsetDay, std::move(callback));
    }
    // True means that a request was handed to the client, not that it succeeded.
    bool observerUnits(int kind, const std::string& phone, const std::string& offsetDay,
                       const foundation::Json& options, Callback callback) override {
        switch (kind) {
        // Kinds 0 and 4 share one request.
        case 0:
        case 4:
            client().TDHttpGetObserverQueSolved(phone, offsetDay, options, std::move(callback));
            return true;
        case 1:
            client().TDHttpGetObserverQueSta(phone, offsetDay, options, std::move(callback));
            return true;
        case 2:
            client().TDHttpGetObserverQueResponse(phone, offsetDay, options, std::move(callback));
            return true;
        case 3:
            client().TDHttpGetObserverExpertSolved(phone, offsetDay, options, std::move(callback));
            return true;
        default:
            // The callback is dropped uncalled here, so a caller that waits for a reply has to
            // check the result.
            return false;
        }
    }
    void syncDirectory(bool full, bool isAuto) override {
        client().JsonContactInfoIsAllUpdate(full, isAuto);
    }

  private:
    // The shared client may be replaced at start-up after a screen was made.
    JsonRpcMethods& client() const { return client_ ? *client_ : JsonRpcMethods::instance(); }

    // Null stands for the shared instance; a given client is kept alive by this pointer.
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<HomeServer> HomeServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcHomeServer>(std::move(client));
}

}  // namespace home
