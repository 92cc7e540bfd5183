#pragma once
// What every screen of this folder works with: the services singleton, the
// application delegate (as AccountHost), the sign-in services, the server
// calls and the notification centre. The app passes the delegate and takes
// the defaults for the rest; tests pass their own.

#include <functional>
#include <memory>
#include <string>

#include "account/AccountHost.h"
#include "account/AccountServer.h"
#include "account/AccountServices.h"

class MySingleton;

namespace foundation {
class NotificationCenter;
}
namespace ui {
class ViewController;
}

namespace account {

struct AccountContext {
    // Default: MySingleton::instance().
    MySingleton* app = nullptr;
    std::weak_ptr<AccountHost> host;
    // Default: those installed on `app` (installed first when no sign-in
    // neighbour is).
    std::shared_ptr<AccountServices> services;
    // Default: AccountServer::jsonRpc().
    std::shared_ptr<AccountServer> server;
    // Default: the default centre.
    foundation::NotificationCenter* center = nullptr;
    // The person card of a mobile; the registration's "完善资料" opens the
    // user's own. None: the button is not offered.
    std::function<std::shared_ptr<ui::ViewController>(const std::string& mobile)> makePersonCard;

    // A copy with every default filled in.
    AccountContext resolved() const;

    std::shared_ptr<AccountHost> lockHost() const { return host.lock(); }
};

}  // namespace account
