#include "messaging/body/Authority.h"

#include <string>

#include "messaging/body/MessageBody.h"
#include "messaging/body/MessageKinds.h"
#include "platform/xmpp/Jid.h"

namespace messaging::authority {

namespace {

struct Address {
    std::string node, domain;
    bool ok = false;
};

// Prepared, so that case and spelling do not tell two addresses apart.
Address addressOf(std::string_view text) {
    auto jid = xmpp::Jid::parse(text);
    if (!jid.isOk())
        return {};
    return {jid->node(), jid->domain(), true};
}

std::string preparedDomain(std::string_view domain) {
    auto jid = xmpp::Jid::parse(domain);
    return jid.isOk() && jid->node().empty() ? jid->domain() : std::string();
}

}  // namespace

bool isWorkItemNotice(std::string_view body) {
    if (body::formOf(body) != body::BodyForm::kExtension)
        return false;
    const std::string_view type = body::fieldOf(body, "type=");
    if (type == "1002" || type == "1003" || type == "1006")
        return true;
    return type == "1001" && body::fieldOf(body, "subtype=") == "51";
}

bool mayTakeRoomMessage(std::string_view member, std::string_view body) {
    return member == kinds::kSystemAccount || !isWorkItemNotice(body);
}

bool isSystemAccount(std::string_view from, std::string_view domain) {
    const Address address = addressOf(from);
    const std::string own = preparedDomain(domain);
    return address.ok && !own.empty() && address.node == kinds::kSystemAccount &&
           address.domain == own;
}

bool isServerOrSystemAccount(std::string_view from, std::string_view domain) {
    const Address address = addressOf(from);
    const std::string own = preparedDomain(domain);
    return address.ok && !own.empty() && address.domain == own &&
           (address.node.empty() || address.node == kinds::kSystemAccount);
}

bool isOnHost(std::string_view from, std::string_view host) {
    const Address address = addressOf(from);
    const std::string prepared = preparedDomain(host);
    return address.ok && !prepared.empty() && address.domain == prepared;
}

bool isColleagueAddress(std::string_view from, std::string_view domain) {
    const Address address = addressOf(from);
    const std::string own = preparedDomain(domain);
    return address.ok && !own.empty() && !address.node.empty() && address.domain == own;
}

}  // namespace messaging::authority
