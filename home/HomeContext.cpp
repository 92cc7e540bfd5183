/*
 * Fills the gaps in a context. It works on a copy, so the caller's context stays unchanged, and
 * sets only empty services and an empty hint to the app-wide defaults; styleNavigation and
 * backButton stay empty if unset.
 */
#include "home/HomeContext.h"

#include "app/MySingleton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"

namespace home {

HomeContext HomeContext::resolved() const {
    HomeContext out = *this;
    if (!out.app)
        out.app = &MySingleton::instance();
    if (!out.server)
        out.server = HomeServer::jsonRpc();
    if (!out.center)
        out.center = &foundation::NotificationCenter::defaultCenter();
    if (!out.hint) {
        out.hint = [](const std::string& message) {
            std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                            "确定")
                ->show();
        };
    }
    return out;
}

}  // namespace home
