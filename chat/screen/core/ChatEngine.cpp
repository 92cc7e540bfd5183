/*
 * Puts the messaging delegate behind the ChatEngine interface, so chat code can send, track status
 * and manage rooms without depending on the delegate's type. The adapter adds no state of its own:
 * calls go straight to the delegate it shares, and results come back unchanged. Room calls take a
 * longer way, through the delegate's extensions, and depend on their concrete type.
 */
#include "chat/screen/core/ChatEngine.h"

#include "messaging/rooms/RoomOperations.h"
#include "messaging/session/AppEngineExtensions.h"
#include "messaging/session/XMPPDelegate.h"

namespace chatcore {

namespace {

// Shares ownership of the delegate, which therefore lives at least as long as the adapter. The
// pointer is never null here because engineOf filters that case out.
class XMPPChatEngine final : public ChatEngine {
  public:
    explicit XMPPChatEngine(std::shared_ptr<messaging::XMPPDelegate> engine)
        : engine_(std::move(engine)) {}

    void sendMessageTo(const std::string& to, const std::string& body,
                       const std::string& messageId, const std::string& mode) override {
        engine_->sendMessageTo(to, body, messageId, mode);
    }
    void addIDInWaitSendArray(const std::string& messageId) override {
        engine_->addIDInWaitSendArray(messageId);
    }
    void startWaitSendOperation(const std::string& messageId, int seconds) override {
        engine_->startWaitSendOperation(messageId, seconds);
    }
    void setActiveJIDByValue(const std::string& key) override {
        engine_->setActiveJIDByValue(key);
    }
    void removeActiveJIDByValue(const std::string& key) override {
        engine_->removeActiveJIDByValue(key);
    }
    bool isActiveJIDByKey(const std::string& key) const override {
        return engine_->isActiveJIDByKey(key);
    }
    std::map<std::string, std::string> xmppMessageParamByMode(
        const std::string& mode, const std::string& jid) const override {
        return engine_->xmppMessageParamByMode(mode, jid);
    }
    void changeImStatus(int status, const std::string& messageId) override {
        engine_->changeImStatus(status, messageId);
    }
    std::string getDescStringByIMStatus(const std::string& status, const std::string& mode,
                                        const std::string& from) const override {
        return engine_->getDescStringByIMStatus(status, mode, from);
    }
    int isXmppStatus() const override { return engine_->isXmppStatus(); }
    void xmppInit() override { engine_->xmppInit(); }
    void leaveRoom(const std::string& roomJid) override {
        // The pointer form of dynamic_cast yields null when the extensions are of another type;
        // leaving a room is then a silent no-op, and the caller is not told.
        if (auto* app = dynamic_cast<messaging::AppEngineExtensions*>(&engine_->extensions()))
            app->roomOperations().leaveRoom(roomJid);
    }
    void joinRoom(const std::string& roomJid) override {
        if (auto* app = dynamic_cast<messaging::AppEngineExtensions*>(&engine_->extensions()))
            app->roomOperations().joinRoom(roomJid);
    }

  private:
    std::shared_ptr<messaging::XMPPDelegate> engine_;
};

}  // namespace

// A null delegate gives a null engine instead of an adapter that would crash on its first call.
// ChatDocuments takes a null engine as having no columns and refuses to send.
std::shared_ptr<ChatEngine> engineOf(std::shared_ptr<messaging::XMPPDelegate> engine) {
    if (!engine)
        return nullptr;
    return std::make_shared<XMPPChatEngine>(std::move(engine));
}

}  // namespace chatcore
