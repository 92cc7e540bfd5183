/*
 * Adapts the group-send interface to the running app by forwarding each call to the services
 * singleton or to an object fetched from it at call time. Lookups answer directly on the calling
 * thread, while alerts are queued to the main queue and posts answer later through the reply
 * callback.
 */
#include "messaging/groupsend/AppGroupSendServices.h"

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/http/Headers.h"

using foundation::Json;
using foundation::Status;

namespace messaging::groupsend {

AppGroupSendServices::AppGroupSendServices(MySingleton& app, ClientProvider client)
    : app_(app), client_(std::move(client)) {}

bool AppGroupSendServices::isVeskoUserForMobile(const std::string& number) {
    auto contacts = app_.contactsStore();
    return contacts && contacts->isVeskoUserForMobile(number);
}

std::string AppGroupSendServices::nameFromDBMobile(const std::string& number) {
    return app_.nameFromDBMobile(number);
}

std::string AppGroupSendServices::getJIDWithCountryCode(const std::string& number) {
    auto signIn = app_.signIn();
    // Without a sign-in object the number comes back unchanged, so the caller still gets a value
    // to store as the member.
    return signIn ? signIn->getJIDWithCountryCode(number) : number;
}

std::string AppGroupSendServices::getCurrAppVersion() {
    return app_.getCurrAppVersion();
}

void AppGroupSendServices::showAlert(const std::string& message) {
    // The block copies the message and holds the singleton by reference, not this object, so only
    // the singleton has to outlive the queued alert.
    foundation::DispatchQueue::main()->async([&app = app_, message] {
        if (auto prompts = app.userPrompts())
            prompts->showAlert(AlertRequest{"", message, std::string("确定"), {}, 0}, nullptr);
    });
}

void AppGroupSendServices::postContacts(const std::string& method, const std::string& body,
                                        Reply reply) {
    // The provider is asked again for each post, so no client is kept between calls.
    auto server = client_ ? client_() : JsonRpcMethods::sharedInstance();
    server->callMethodWithHeaders(
        method,
        http::Headers{{"Content-Type", "application/json"}, {"User-Agent", "DSJSONRPC/1.0"}}, body,
        server->addresses().contactsPlugin(),
        [reply = std::move(reply)](const std::string&, int, const Json& result,
                                   const Status& error) {
            // An empty callback is allowed. On failure a null Json replaces whatever result came
            // with the error, which keeps the interface's promise of (null, error).
            if (reply)
                reply(error.isOk() ? result : Json(), error);
        });
}

}  // namespace messaging::groupsend
