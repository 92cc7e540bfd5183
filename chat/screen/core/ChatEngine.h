#pragma once
// What a chat core asks of the messaging engine: the body out, the waiting
// list with its time-out, the active conversation key, the store columns of
// a new own message and the status line under a bubble. The app's engine is
// adapted by engineOf(); tests may hand in their own.

#include <map>
#include <memory>
#include <string>

namespace messaging {
class XMPPDelegate;
}

namespace chatcore {

class ChatEngine {
  public:
    virtual ~ChatEngine() = default;
    virtual void sendMessageTo(const std::string& to, const std::string& body,
                               const std::string& messageId, const std::string& mode) = 0;
    virtual void addIDInWaitSendArray(const std::string& messageId) = 0;
    virtual void startWaitSendOperation(const std::string& messageId, int seconds) = 0;
    virtual void setActiveJIDByValue(const std::string& key) = 0;
    virtual void removeActiveJIDByValue(const std::string& key) = 0;
    virtual bool isActiveJIDByKey(const std::string& key) const = 0;
    // {"roomJID", "phoneJID"} of a new own message; empty for an unknown mode.
    virtual std::map<std::string, std::string> xmppMessageParamByMode(
        const std::string& mode, const std::string& jid) const = 0;
    // A new delivery status of an own message ("4" when its upload failed):
    // stored, and announced to the open chat and the list.
    virtual void changeImStatus(int status, const std::string& messageId) = 0;
    virtual std::string getDescStringByIMStatus(const std::string& status,
                                                const std::string& mode,
                                                const std::string& from) const = 0;

    // --- What a resend makes sure of first ---
    static constexpr int kStatusFailed = 5;
    // The session's status; kStatusFailed when its connection failed.
    virtual int isXmppStatus() const { return 0; }
    // Sets the stream up and connects again.
    virtual void xmppInit() {}
    virtual void leaveRoom(const std::string& roomJid) { (void)roomJid; }
    virtual void joinRoom(const std::string& roomJid) { (void)roomJid; }
};

// The app's engine behind the chat core's seam.
std::shared_ptr<ChatEngine> engineOf(std::shared_ptr<messaging::XMPPDelegate> engine);

}  // namespace chatcore
