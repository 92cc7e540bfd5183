/*
 * Provides the fallbacks a chat screen takes when its opener leaves a dependency empty. The store,
 * member records and person card come back as callables that look up their source at each call,
 * while the engine is resolved at once. The person card maker sits in one process-wide slot that
 * the setter writes and the default card reads.
 */
#include "chat/screen/ChatScreenDefaults.h"

#include "chat/screen/core/ChatEngine.h"
#include "messaging/session/XMPPDelegate.h"
#include "store/contacts/DBAction.h"
#include "platform/ui/ViewController.h"
#include "store/messages/IMDBAction.h"

namespace chatscreen {

std::function<std::shared_ptr<IMDBAction>()> defaultStore() {
    return [] { return IMDBAction::instance(); };
}

std::shared_ptr<chatcore::ChatEngine> defaultEngine() {
    // Resolved when called, so a screen keeps the engine it was given then.
    return chatcore::engineOf(messaging::XMPPDelegate::instance());
}

namespace {

PersonCardMaker& installedPersonCardMaker() {
    static PersonCardMaker maker;
    return maker;
}

}  // namespace

void setPersonCardMaker(PersonCardMaker maker) { installedPersonCardMaker() = std::move(maker); }

PersonCardMaker defaultPersonCard() {
    return [](const std::string& mobile) -> std::shared_ptr<ui::ViewController> {
        const auto& maker = installedPersonCardMaker();
        // With no maker installed the card is null, so callers have to check it.
        return maker ? maker(mobile) : nullptr;
    };
}

std::function<std::vector<foundation::Json>(const std::vector<std::string>&)> defaultMemberRecords() {
    return [](const std::vector<std::string>& mobiles) {
        auto contacts = DBAction::instance();
        // Without a contacts store the caller gets an empty list, not a failed call.
        return contacts ? contacts->getTDUserInfoByMobiles(mobiles) : std::vector<foundation::Json>{};
    };
}

}  // namespace chatscreen
