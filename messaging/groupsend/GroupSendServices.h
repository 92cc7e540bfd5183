#pragma once
// What group send asks of the rest of the app: the contacts store's answer
// whether a number is a messaging user, display names and chat user names,
// the app version, the alert, and the server client's post to the contacts
// service. AppGroupSendServices answers from the services singleton and the
// server client; FakeGroupSendServices scripts them for tests.

#include <functional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace messaging::groupsend {

class GroupSendServices {
  public:
    // (reply, ok) or (null, error); delivered on the main queue.
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status&)>;

    virtual ~GroupSendServices() = default;

    virtual bool isVeskoUserForMobile(const std::string& number) = 0;
    virtual std::string nameFromDBMobile(const std::string& number) = 0;
    // The number's chat user name (country-code form of the directory).
    virtual std::string getJIDWithCountryCode(const std::string& number) = 0;
    virtual std::string getCurrAppVersion() = 0;
    // An alert without title, with `message` and the button "确定".
    virtual void showAlert(const std::string& message) = 0;
    // POST of `body` (JSON text) with the JSON-RPC headers to the contacts
    // service, `method` being its label.
    virtual void postContacts(const std::string& method, const std::string& body, Reply reply) = 0;
};

}  // namespace messaging::groupsend
