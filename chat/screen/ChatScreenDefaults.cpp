#include "chat/screen/ChatScreenDefaults.h"

#include "chat/screen/core/ChatEngine.h"
#include "messaging/session/XMPPDelegate.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"

namespace chatscreen {

std::function<std::shared_ptr<IMDBAction>()> defaultStore() {
    return [] { return IMDBAction::instance(); };
}

std::shared_ptr<chatcore::ChatEngine> defaultEngine() {
    return chatcore::engineOf(messaging::XMPPDelegate::instance());
}

std::function<std::vector<foundation::Json>(const std::vector<std::string>&)> defaultMemberRecords() {
    return [](const std::vector<std::string>& mobiles) {
        auto contacts = DBAction::instance();
        return contacts ? contacts->getTDUserInfoByMobiles(mobiles) : std::vector<foundation::Json>{};
    };
}

}  // namespace chatscreen
