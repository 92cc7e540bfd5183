#pragma once
// Group send: one message to several people at once as separate one-to-one
// messages, without a room. startGS creates the group-send conversation for
// the chosen numbers; each message of that conversation goes in one request
// to the contacts service, which fans it out to the messaging users among
// them (the others can only be reached by SMS).
//
// Threads: startGS runs on the caller's thread (the main thread) and writes
// through the store's queue; sendGSMessageByJID may be called on any thread,
// its reply arrives on the main queue and the status changes go through the
// engine, which posts them on the main queue.

#include <memory>
#include <string>
#include <vector>

namespace messaging {
class XMPPDelegate;
}

namespace messaging::groupsend {

class GroupSendServices;

inline constexpr const char* kAllSmsFriends = "all_sms_friends";
inline constexpr std::size_t kMaxGroupSendRecipients = 20;

class GroupSend : public std::enable_shared_from_this<GroupSend> {
  public:
    static std::shared_ptr<GroupSend> create(std::shared_ptr<GroupSendServices> services,
                                             std::weak_ptr<XMPPDelegate> engine);

    // The new conversation's JID; "all_sms_friends" when no number is a
    // messaging user; "" when refused (more than 20 numbers, or none).
    std::string startGS(const std::vector<std::string>& numbers);
    std::string createNewGSJid();
    std::string gsRecordsCreateing();
    void sendGSMessageByJID(const std::string& jid, const std::string& messageId,
                            const std::string& body);

  private:
    GroupSend(std::shared_ptr<GroupSendServices> services, std::weak_ptr<XMPPDelegate> engine)
        : services_(std::move(services)), engine_(std::move(engine)) {}

    std::shared_ptr<GroupSendServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
};

}  // namespace messaging::groupsend
