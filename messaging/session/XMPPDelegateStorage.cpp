// A store that cannot write. The server is the safe place for a message the
// store could not keep: it is not acknowledged, the session ends (what a
// session never acknowledged goes to the server's offline storage, which does
// not overflow as the session's queue would), and the engine connects again
// once the store's folder has room, when the server hands it all over.

#include <filesystem>
#include <system_error>

#include "app/DebugTrace.h"
#include "messaging/session/XMPPDelegate.h"
#include "store/messages/IMDBAction.h"

namespace messaging {

namespace {

constexpr const char* kStorageFullTitle = "提示";
constexpr const char* kStorageFullText =
    "手机存储空间已满，新消息暂存在服务器上。请清理存储空间，空间足够后将自动接收。";
constexpr const char* kStorageFullButton = "确定";

}  // namespace

void XMPPDelegate::messageNotStored() {
    ++storageFailures_;
    // This stanza and everything after it on this connection stay the server's.
    stream_->holdAcknowledgements();
    if (!storageFullTold_.exchange(true))
        services_->showAlert(kStorageFullTitle, kStorageFullText, kStorageFullButton);
    {
        std::lock_guard lock(sessionMutex_);
        if (waitingForStorage_)
            return;
        debugTrace("xmpp: a received message could not be stored; waiting for room");
        waitingForStorage_ = true;
        reconnecting_ = false;
        connectWhenClosed_ = false;
        cancelReconnect();
        auto probe = foundation::DispatchTimer::create(queue_);
        probe->setEventHandler([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->probeStorage();
        });
        probe->schedule(kStorageProbeInterval, kStorageProbeInterval);
        probe->resume();
        storageProbe_ = std::move(probe);
    }
    closeStream();
}

void XMPPDelegate::messageStored() {
    storageFullTold_.store(false, std::memory_order_relaxed);
}

std::uint64_t XMPPDelegate::storeFailuresNow() const {
    const auto db = store();
    return db ? db->dbQueue().storageFailures() : 0;
}

bool XMPPDelegate::rowKept(int result, std::uint64_t storeFailuresBefore) {
    if (result == 0) {
        messageStored();
        return true;
    }
    if (storeFailuresNow() != storeFailuresBefore)
        messageNotStored();
    else
        debugTrace("xmpp: a received row was refused by the store; dropped");
    return false;
}

bool XMPPDelegate::isWaitingForStorage() const {
    std::lock_guard lock(sessionMutex_);
    return waitingForStorage_;
}

bool XMPPDelegate::storageHasRoom() const {
    if (storageHasRoom_)
        return storageHasRoom_();
    const auto db = store();
    if (!db)
        return true;
    std::error_code error;
    const auto space = std::filesystem::space(db->dbQueue().file().parent_path(), error);
    return !error && space.available >= kStorageHeadroom;
}

void XMPPDelegate::probeStorage() {
    if (!storageHasRoom())
        return;
    {
        std::lock_guard lock(sessionMutex_);
        if (!waitingForStorage_)
            return;
        waitingForStorage_ = false;
        if (storageProbe_) {
            storageProbe_->cancel();
            storageProbe_.reset();
        }
    }
    debugTrace("xmpp: the store has room again; connecting");
    connect();
}

}  // namespace messaging
