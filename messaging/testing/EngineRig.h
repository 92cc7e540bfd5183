#pragma once
// One messaging engine with everything around it for a test: a message store
// on a real database file in a private folder, fake services, a recording
// sound player and notification center, and a notification center of its
// own whose posts the rig collects. Stanzas are fed on the engine's queue,
// as the stream feeds them.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/session/XMPPDelegate.h"
#include "messaging/testing/FakeEngineServices.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "store/messages/IMDBAction.h"

namespace messaging::testing {

inline const std::vector<std::string>& engineNotificationNames() {
    static const std::vector<std::string> names = {
        "ListXMPPStatus",    "IMchangeMessageStatus",           "IMchangeMessageDate",
        "ListNewMessage",
        "IMInfoNewMessage",  "IMListTableViewReloadDataNotice", "TDmessageNoReadNotice",
        "createRoomComplete"};
    return names;
}

class EngineRig {
  public:
    struct Posted {
        std::string name;
        foundation::Json object;
    };

    explicit EngineRig(const std::string& mobile = "13800000001",
                       std::shared_ptr<EngineExtensions> extensions = nullptr)
        : services_(std::make_shared<FakeEngineServices>()),
          sounds_(std::make_shared<RecordingSoundPlayer>()),
          notices_(std::make_shared<RecordingLocalNotificationCenter>()) {
        services_->mobile = mobile;
        services_->dataFolder = dir_.path().string();
        services_->settings.fileServerBase = "http://files.test/";
        imdbServices_ =
            std::make_shared<FakeIMDBServices>("user" + mobile, mobile, dir_.path().string());
        auto opened = IMDBAction::openFile(storeFile(), imdbServices_);
        if (opened.isOk())
            storeHolder_->store = *opened;
        XMPPDelegate::Dependencies deps;
        deps.services = services_;
        deps.store = [holder = storeHolder_, open = storeOpen_] {
            return open->load() ? holder->get() : nullptr;
        };
        deps.soundPlayer = sounds_;
        deps.localNotifications = notices_;
        deps.extensions = std::move(extensions);
        deps.notificationCenter = &center_;
        deps.storageHasRoom = [room = storageRoom_] { return room->load(); };
        engine_ = XMPPDelegate::create(std::move(deps));
        for (const auto& name : engineNotificationNames()) {
            center_.addObserver(this, name, [this](const foundation::Notification& n) {
                std::lock_guard lock(mutex_);
                posted_.push_back({n.name, n.object});
            });
        }
    }
    ~EngineRig() {
        center_.removeObserver(this);
        const foundation::QueuePtr queue = engine_->xmppQueue();
        engine_.reset();
        // A block still running on the engine's queue keeps the engine alive
        // and may post to this rig's centre: let it finish before the members go.
        queue->sync([] {});
    }

    XMPPDelegate& engine() { return *engine_; }
    std::shared_ptr<XMPPDelegate> enginePtr() { return engine_; }
    IMDBAction& store() { return *storeHolder_->get(); }
    bool hasStore() const { return storeHolder_->get() != nullptr; }
    std::filesystem::path storeFile() const { return dir_ / ("IM_user" + services_->mobile + ".db"); }
    // Opens the store's file again (a new one when it is gone) and gives the
    // engine that store from now on, as the app's provider does once the
    // old one's file left its path.
    bool reopenStore() {
        auto opened = IMDBAction::openFile(storeFile(), imdbServices_);
        if (!opened.isOk())
            return false;
        std::lock_guard lock(storeHolder_->mutex);
        storeHolder_->store = *opened;
        return true;
    }
    // From now on a damaged store is replaced at the next ask for the store,
    // as the app's provider sets a damaged file aside and opens a new one in
    // its place (here a new file beside it). The new store carries nothing.
    void replaceDamagedStores() {
        std::lock_guard lock(storeHolder_->mutex);
        storeHolder_->successor = [dir = dir_.path(), mobile = services_->mobile,
                                   services = imdbServices_,
                                   n = 0]() mutable -> std::shared_ptr<IMDBAction> {
            auto opened = IMDBAction::openFile(
                dir / ("IM_user" + mobile + "-next" + std::to_string(++n) + ".db"), services);
            return opened.isOk() ? *opened : nullptr;
        };
    }
    FakeEngineServices& services() { return *services_; }
    RecordingSoundPlayer& sounds() { return *sounds_; }
    RecordingLocalNotificationCenter& notices() { return *notices_; }
    foundation::NotificationCenter& center() { return center_; }
    const foundation::testing::TemporaryDirectory& folder() const { return dir_; }
    // What the engine's look at the store's free space finds (default: room).
    void setStorageHasRoom(bool room) { storageRoom_->store(room); }
    // Whether the engine finds a store (default: yes); store() stays the same.
    void setStoreOpen(bool open) { storeOpen_->store(open); }

    // Hands a stanza to the engine on its queue and waits until it was handled.
    void receive(const xmpp::Element& stanza) {
        engine_->xmppQueue()->sync([&] { engine_->didReceiveMessage(stanza); });
    }
    void receiveXml(const std::string& xml) {
        auto parsed = xmpp::Element::parse(xml);
        if (parsed.isOk())
            receive(*parsed);
    }

    // Everything posted on the main queue so far (runs the main queue first).
    std::vector<Posted> posted(const std::string& name = {}) {
        foundation::work_tracker::waitIdle();
        foundation::RunLoop::main().runUntilIdle();
        std::lock_guard lock(mutex_);
        std::vector<Posted> result;
        for (const auto& p : posted_) {
            if (name.empty() || p.name == name)
                result.push_back(p);
        }
        return result;
    }
    void clearPosted() {
        posted();
        std::lock_guard lock(mutex_);
        posted_.clear();
    }

    // An own message as the chat screen stores it before sending: status "0".
    int storeOwnMessage(const std::string& id, const std::string& peer,
                        const std::string& body = "hello", const std::string& mode = "chat",
                        const std::string& date = "2026-01-05 17:30:00") {
        const std::string roomJid = mode == "room" ? peer : "XMPP_MODE_IS_CHAT";
        const std::string phoneJid = mode == "room" ? services_->mobile : peer;
        return store().receivedIMToDBandMode(mode, roomJid, phoneJid, id, body, "0", date, "1", "1",
                                             "0", "kovara", "kovara", "0", "kovara", "kovara");
    }
    std::string statusOf(const std::string& id) {
        return store().GetOneMessageInfoByID(id).mMessageStatus.value_or("<none>");
    }

  private:
    foundation::testing::TemporaryDirectory dir_;
    std::shared_ptr<FakeEngineServices> services_;
    std::shared_ptr<std::atomic<bool>> storageRoom_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> storeOpen_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<RecordingSoundPlayer> sounds_;
    std::shared_ptr<RecordingLocalNotificationCenter> notices_;
    std::shared_ptr<FakeIMDBServices> imdbServices_;
    struct StoreHolder {
        std::mutex mutex;
        std::shared_ptr<IMDBAction> store;  // guarded by mutex
        // Opens the store that takes a damaged one's place; empty: none does.
        std::function<std::shared_ptr<IMDBAction>()> successor;  // guarded by mutex
        std::shared_ptr<IMDBAction> get() {
            std::lock_guard lock(mutex);
            if (successor && store && store->dbQueue().damaged() && !store->dbQueue().isCurrent()) {
                if (auto next = successor())
                    store = std::move(next);
            }
            return store;
        }
    };
    std::shared_ptr<StoreHolder> storeHolder_ = std::make_shared<StoreHolder>();
    foundation::NotificationCenter center_;
    std::shared_ptr<XMPPDelegate> engine_;
    std::mutex mutex_;
    std::vector<Posted> posted_;
};

}  // namespace messaging::testing
