// A store that cannot keep a message: none at all (it could not be opened,
// or the user signed out meanwhile), a full one, one that cannot be written,
// one another program keeps locked, one whose file is gone from its path,
// or a damaged one. The server is the safe place for such a message: it is
// not acknowledged, the session ends (what a session never acknowledged goes
// to the server's offline storage, which does not overflow as the session's
// queue would), and the engine connects again once there is a store that
// can write, when the server hands it all over.

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/DebugTrace.h"
#include "messaging/session/XMPPDelegate.h"
#include "store/messages/IMDBAction.h"

namespace messaging {

namespace {

constexpr const char* kStorageTitle = "提示";
constexpr const char* kStorageFullText =
    "手机存储空间已满，新消息暂存在服务器上。请清理存储空间，空间足够后将自动接收。";
constexpr const char* kStorageUnusableText =
    "聊天记录无法读写，新消息暂存在服务器上。请检查手机存储空间和应用文件夹的写入权限，"
    "恢复后将自动接收。";
constexpr const char* kStorageBusyText =
    "聊天记录正被其他程序占用，新消息暂存在服务器上。其他程序释放聊天记录后将自动接收。";
constexpr const char* kStorageButton = "确定";

// A damaged store is set aside by whoever provides it, at the next ask: the
// first look comes soon.
constexpr auto kDamagedStoreProbeDelay = std::chrono::seconds(1);

bool isWritable(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

XMPPDelegate::StorageTrouble XMPPDelegate::storageTrouble() const {
    const auto password = services_->getIMPassword();
    if (!password || password->empty())
        return StorageTrouble::kSignedOut;
    const auto db = store();
    if (db && db->dbQueue().damaged())
        return StorageTrouble::kDamaged;
    if (db && db->dbQueue().fileMoved())
        return StorageTrouble::kUnusable;
    if (!storageHasRoom())
        return StorageTrouble::kNoRoom;
    if (db && !db->dbQueue().isClosed() && !db->dbQueue().canTakeWriteLock())
        return StorageTrouble::kBusy;
    return StorageTrouble::kUnusable;
}

void XMPPDelegate::tellStorageTrouble(StorageTrouble trouble) {
    // A damaged store's provider tells the user where it set the file aside;
    // nobody is signed in to be told after a sign-out.
    if (trouble == StorageTrouble::kDamaged || trouble == StorageTrouble::kSignedOut)
        return;
    if (storageFullTold_.exchange(true))
        return;
    const char* text = kStorageUnusableText;
    if (trouble == StorageTrouble::kNoRoom)
        text = kStorageFullText;
    else if (trouble == StorageTrouble::kBusy)
        text = kStorageBusyText;
    busyTold_.store(trouble == StorageTrouble::kBusy);
    services_->showAlert(kStorageTitle, text, kStorageButton);
}

void XMPPDelegate::messageNotStored() {
    ++storageFailures_;
    leaveMessagesWithServer();
}

void XMPPDelegate::leaveMessagesWithServer(bool foundDamaged) {
    // This stanza and everything after it on this connection stay the server's.
    stream_->holdAcknowledgements();
    StorageTrouble trouble = storageTrouble();
    // The store now may be the one that took the damaged one's place: its
    // provider told the user, and the wait is a short one.
    if (foundDamaged && trouble != StorageTrouble::kSignedOut)
        trouble = StorageTrouble::kDamaged;
    if (trouble == StorageTrouble::kSignedOut) {
        // The session is the signed-out account's: it ends, and the next
        // sign-in's session brings what it left.
        debugTrace("xmpp: a received message has no store after a sign-out");
        closeStream();
        return;
    }
    tellStorageTrouble(trouble);
    {
        std::lock_guard lock(sessionMutex_);
        if (waitingForStorage_)
            return;
        debugTrace("xmpp: a received message could not be stored; waiting for a store");
        waitingForStorage_ = true;
        reconnecting_ = false;
        connectWhenClosed_ = false;
        cancelReconnect();
        auto probe = foundation::DispatchTimer::create(queue_);
        probe->setEventHandler([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->probeStorage();
        });
        if (trouble == StorageTrouble::kBusy)
            probe->schedule(kBusyStoreProbeInterval, kBusyStoreProbeInterval);
        else
            probe->schedule(trouble == StorageTrouble::kDamaged ? kDamagedStoreProbeDelay
                                                                : kStorageProbeInterval,
                            kStorageProbeInterval);
        probe->resume();
        storageProbe_ = std::move(probe);
    }
    closeStream();
}

void XMPPDelegate::messageStored() {
    storageFullTold_.store(false, std::memory_order_relaxed);
}

std::uint64_t XMPPDelegate::storeFailuresOf(IMDBAction& store) {
    return store.dbQueue().storageFailures();
}

bool XMPPDelegate::rowKept(IMDBAction& store, int result, std::uint64_t storeFailuresBefore) {
    if (result == 0) {
        messageStored();
        return true;
    }
    if (storeFailuresOf(store) == storeFailuresBefore) {
        debugTrace("xmpp: a received row was refused by the store; dropped");
        return false;
    }
    ++storageFailures_;
    leaveMessagesWithServer(store.dbQueue().damaged());
    return false;
}

bool XMPPDelegate::isWaitingForStorage() const {
    std::lock_guard lock(sessionMutex_);
    return waitingForStorage_;
}

bool XMPPDelegate::storeTakesMessages() const {
    const auto db = store();
    if (!db || db->dbQueue().fileMoved())
        return false;
    return !isWaitingForStorage() || storeCanKeepMessages();
}

bool XMPPDelegate::storageHasRoom() const {
    if (storageHasRoom_)
        return storageHasRoom_();
    const auto db = store();
    const std::filesystem::path folder = db ? db->dbQueue().file().parent_path()
                                            : std::filesystem::path(services_->userDataFolder());
    std::error_code error;
    const auto space = std::filesystem::space(folder, error);
    return !error && space.available >= kStorageHeadroom;
}

bool XMPPDelegate::storeCanKeepMessages() const {
    // Asking for the store is what lets its provider set a damaged one aside.
    const auto db = store();
    if (!db || db->dbQueue().damaged() || db->dbQueue().isClosed() || db->dbQueue().fileMoved() ||
        !db->dbQueue().canTakeWriteLock())
        return false;
    if (storageHasRoom_)
        return storageHasRoom_();
    const auto& file = db->dbQueue().file();
    std::error_code error;
    if (!isWritable(file.parent_path()) ||
        (std::filesystem::exists(file, error) && !isWritable(file)))
        return false;
    return storageHasRoom();
}

void XMPPDelegate::probeStorage() {
    if (!storeCanKeepMessages()) {
        // What the user was not told yet (a damaged store that could not be
        // set aside leaves no store at all).
        tellStorageTrouble(storageTrouble());
        return;
    }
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
    // The other program let the store go: its alert goes by itself, and a
    // lock that comes back is told again.
    if (busyTold_.exchange(false)) {
        services_->dismissAlert(kStorageTitle, kStorageBusyText);
        storageFullTold_.store(false);
    }
    debugTrace("xmpp: the store can keep messages again; connecting");
    connect();
}

}  // namespace messaging
