#pragma once
// Control messages of one-to-one chats, most of them from the system account
// "900": avatar pushes, read states, account control, notices, invitations,
// red packets and room operations. Room operations and member notices are
// taken only from the server or the system account, by their full address.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/xmpp/Element.h"

namespace messaging {
class XMPPDelegate;
}

namespace messaging::system {

class SystemServices;

// Alert tags of the delayed system alerts.
inline constexpr int kTagQuestion = 110023;
inline constexpr int kTagNotice = 110024;
inline constexpr int kTagTrash5 = 110027;
inline constexpr int kTagTrash9 = 110028;
inline constexpr int kTagBusiness = 110029;
inline constexpr int kTagInvitation = 110030;
inline constexpr int kTagCircle = 110031;
inline constexpr int kTagRedPacket = 110021;

class SystemMessages {
  public:
    using Stanza = xmpp::Element;

    // One avatar push names a few contacts; what lies beyond this is cut.
    static constexpr std::size_t kMaxAvatarsPerPush = 200;
    // Avatar queries asked of the server at once, and waiting their turn.
    static constexpr std::size_t kAvatarQueriesAtOnce = 4;
    static constexpr std::size_t kMaxAvatarsWaiting = 1000;

    explicit SystemMessages(std::shared_ptr<SystemServices> services);
    void attach(const std::shared_ptr<XMPPDelegate>& engine) { engine_ = engine; }

    void receiveAvatarUpdateMessage(const std::string& body);
    void receiveConversationReadState(const Stanza& message, const std::string& body);
    void receiveReduceBadgeMessage(const std::map<std::string, std::string>& record);
    void receiveAccountControl(const Stanza& message, const std::string& body);
    void receive900ChatType1005Msg(const Stanza& message, const std::string& messageId);
    void receive900ChatType1006Msg(const Stanza& message, const std::string& messageId);
    void receive900ChatType1001Msg(const Stanza& message, const std::string& messageId);
    void receiveGroupOperationMessage(const Stanza& message, const std::string& body);

  private:
    // Fires the alert 0.2 s later on the engine's queue.
    void alertLater(XMPPDelegate& engine, foundation::Json payload, int tag);
    void roomCreated(XMPPDelegate& engine, const Stanza& message, const std::string& body,
                     const std::string& room);
    void roomDissolved(XMPPDelegate& engine, const Stanza& message, const std::string& body,
                       const std::string& room);
    void roleChanged(XMPPDelegate& engine, const Stanza& message, const std::string& body,
                     const std::string& room);

    // The avatar queries: each picture (number and stamp) is asked once,
    // at most kAvatarQueriesAtOnce at a time; the rest wait their turn.
    struct AvatarQueries {
        std::mutex mutex;
        std::deque<std::string> waiting;   // numbers, guarded by mutex
        std::set<std::string> pending;     // numbers waiting or running
        std::set<std::string> asked;       // "number#stamp" asked this session
        std::size_t running = 0;
    };
    static void askNextAvatars(const std::shared_ptr<AvatarQueries>& queries,
                               const std::shared_ptr<SystemServices>& services);

    std::shared_ptr<SystemServices> services_;
    std::weak_ptr<XMPPDelegate> engine_;
    std::shared_ptr<AvatarQueries> avatars_ = std::make_shared<AvatarQueries>();
};

}  // namespace messaging::system
