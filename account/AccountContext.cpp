#include "account/AccountContext.h"

#include "app/MySingleton.h"
#include "platform/foundation/NotificationCenter.h"

namespace account {

AccountContext AccountContext::resolved() const {
    AccountContext context = *this;
    if (!context.app)
        context.app = &MySingleton::instance();
    if (!context.services) {
        context.services = AccountServices::of(*context.app);
        // Another sign-in neighbour (a test's) stays installed.
        if (!context.services && context.app->signIn())
            context.services = std::make_shared<AccountServices>(*context.app);
        else if (!context.services)
            context.services = AccountServices::install(*context.app);
    }
    if (!context.server)
        context.server = AccountServer::jsonRpc();
    if (!context.center)
        context.center = &foundation::NotificationCenter::defaultCenter();
    return context;
}

}  // namespace account
