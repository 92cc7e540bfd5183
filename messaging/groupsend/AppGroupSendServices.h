#pragma once
// The group-send services of the app: the contacts store and sign-in
// neighbours of the services singleton, its prompts, and the server
// client's post to the contacts service.

#include <functional>
#include <memory>

#include "messaging/groupsend/GroupSendServices.h"

class MySingleton;
class JsonRpcMethods;

namespace messaging::groupsend {

class AppGroupSendServices : public GroupSendServices {
  public:
    using ClientProvider = std::function<std::shared_ptr<JsonRpcMethods>()>;

    // `client` empty: the process's shared server client.
    explicit AppGroupSendServices(MySingleton& app, ClientProvider client = {});

    bool isVeskoUserForMobile(const std::string& number) override;
    std::string nameFromDBMobile(const std::string& number) override;
    std::string getJIDWithCountryCode(const std::string& number) override;
    std::string getCurrAppVersion() override;
    void showAlert(const std::string& message) override;
    void postContacts(const std::string& method, const std::string& body, Reply reply) override;

  private:
    MySingleton& app_;
    ClientProvider client_;
};

}  // namespace messaging::groupsend
