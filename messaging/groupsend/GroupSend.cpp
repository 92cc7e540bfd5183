/*
 * Creates group-send conversations in the message store and sends their messages through the
 * contacts service. startGS splits the chosen numbers into messaging users and SMS-only ones and
 * stores each with a role; sendGSMessageByJID later reads those roles back to build the recipient
 * list. The two share nothing but the stored rows, so a conversation can be sent to long after it
 * was created. The engine is held weakly and locked for each operation, and the server's reply
 * ends by updating the message's status through it.
 */
#include "messaging/groupsend/GroupSend.h"

#include <random>

#include "messaging/groupsend/GroupSendServices.h"
#include "messaging/session/XMPPDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonText.h"
#include "store/messages/IMDBAction.h"

namespace messaging::groupsend {

using foundation::Json;
using foundation::Status;

namespace {

constexpr const char* kPlaceholder = "kovara";
constexpr const char* kMethod = "m1_contact_p2p_send";

// Starting at 100000 keeps the text at exactly six digits with no leading zero. The generator is
// per thread because a send may come from any thread, and a shared one would need a lock.
std::string sixDigits() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::to_string(std::uniform_int_distribution<int>(100000, 999999)(generator));
}

std::string withoutDots(std::string text) {
    std::erase(text, '.');
    return text;
}

}  // namespace

std::shared_ptr<GroupSend> GroupSend::create(std::shared_ptr<GroupSendServices> services,
                                             std::weak_ptr<XMPPDelegate> engine) {
    return std::shared_ptr<GroupSend>(new GroupSend(std::move(services), std::move(engine)));
}

std::string GroupSend::createNewGSJid() {
    return "Ios_GS_" + sixDigits() + "_V" + withoutDots(services_->getCurrAppVersion());
}

std::string GroupSend::gsRecordsCreateing() {
    return foundation::formatDate(foundation::Date::now(), "yyyyMMddHHmmss") + "_V" +
           services_->getCurrAppVersion();
}

// The checks run before any write, so each refusal leaves the store untouched. Only the size limit
// shows an alert; the other early returns are told apart by their value alone.
std::string GroupSend::startGS(const std::vector<std::string>& numbers) {
    if (numbers.size() > kMaxGroupSendRecipients) {
        services_->showAlert("消息群发最多支持20位好友");
        return "";
    }
    // A conversation without anybody to send to would be an empty shell.
    if (numbers.empty())
        return "";
    std::vector<std::string> users, sms;
    // Each list keeps the caller's order, and a number given twice stays twice.
    for (const auto& number : numbers)
        (services_->isVeskoUserForMobile(number) ? users : sms).push_back(number);
    // Decided before the engine is looked up, so this answer does not depend on a live engine or
    // store.
    if (users.empty())
        return kAllSmsFriends;
    auto engine = engine_.lock();
    auto store = engine ? engine->store() : nullptr;
    if (!store)
        return "";

    const std::string jid = createNewGSJid();
    // Users go first so that they take the title's places ahead of SMS numbers.
    std::vector<std::string> ordered = users;
    ordered.insert(ordered.end(), sms.begin(), sms.end());
    std::string title;
    // At most four names. With two users and three SMS numbers the title holds both users and the
    // first two SMS numbers, while the stored count is still 5.
    for (std::size_t i = 0; i < ordered.size() && i < 4; ++i)
        title += (i ? "," : "") + services_->nameFromDBMobile(ordered[i]);

    // A failed write does not stop the ones after it.
    store->insertMessageListandMode(
        std::string("gs"), jid, title, std::string(),
        foundation::formatDate(foundation::Date::now(), "yyyy-MM-dd HH:mm:ss"), std::string("0"),
        std::string("1"), std::to_string(numbers.size()));
    // The role text written here is what sendGSMessageByJID filters on; changing it in one place
    // only would leave the recipient list empty.
    for (const auto& number : users) {
        store->insertNewMember(jid, std::string("member"), services_->getJIDWithCountryCode(number),
                               std::string("vesko"));
    }
    for (const auto& number : sms) {
        store->insertNewMember(jid, std::string("member"), services_->getJIDWithCountryCode(number),
                               std::string("sms"));
    }
    // The title is also stored under "subject", with a role that the recipient filter does not
    // accept.
    store->insertNewMember(jid, std::string("subject"), title, std::string("temp"));
    store->insertTable4NewMode(std::string("gs"), jid, std::string("no"), std::string("yes"),
                               std::string("yes"), std::string("no"), gsRecordsCreateing(),
                               std::string(kPlaceholder), std::string(kPlaceholder));
    return jid;
}

void GroupSend::sendGSMessageByJID(const std::string& jid, const std::string& messageId,
                                   const std::string& body) {
    auto engine = engine_.lock();
    auto store = engine ? engine->store() : nullptr;
    if (!store)
        return;
    // Used both as the sender and to keep the user's own number out of the recipients.
    const std::string own = engine->services().getUserMobile();
    std::string to;
    const Json members = store->getRoomMemberAndRole(jid);
    if (members.is_array()) {
        for (const Json& member : members) {
            // A member with no role also compares unequal and is skipped, as SMS members are.
            if (foundation::jsonMemberText(member, "memberRole") != "vesko")
                continue;
            const std::string value = foundation::jsonMemberTextOr(member, "memberJid");
            if (value.empty() || value == own)
                continue;
            // The comma is added only before a second or later value, so skipped members leave no
            // gaps: two users give "a,b".
            to += (to.empty() ? "" : ",") + value;
        }
    }
    // The id is drawn fresh for each request and is not used to match the reply; the callback
    // carries messageId for that.
    const Json request = {{"version", "2.0"}, {"id", sixDigits()},
                          {"type", kMethod},  {"action", "request"},
                          {"from_user", own}, {"to_user", to},
                          {"body", body},     {"device_code", engine->xmppCurrentMachineType()}};
    // By default dump throws on invalid UTF-8. The replace handler substitutes the bad bytes, so a
    // damaged message text still goes out.
    services_->postContacts(
        kMethod, request.dump(-1, ' ', false, Json::error_handler_t::replace),
        [weak = engine_, messageId](const Json& reply, const Status& error) {
            auto engine = weak.lock();
            const auto status = foundation::jsonMemberText(reply, "status");
            // Without a clear verdict the message stays in the waiting list with its status
            // unchanged. The status is tested here because it is dereferenced just below.
            if (!engine || !error.isOk() || !status)
                return;  // the send watcher settles it
            // Only the exact text "0" counts as success: "0" gives status 2, while "1" or other
            // text gives 4.
            const bool ok = *status == "0";
            engine->deleteIDInWaitSendArray(messageId);
            engine->changeImStatus(ok ? 2 : 4, messageId);
        });
}

}  // namespace messaging::groupsend
