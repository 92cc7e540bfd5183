#pragma once
// What history sync and the room sync ask of the rest of the app: the
// server client's history, room-control and download calls, the waiting
// view and alerts, the working folder, display names, number forms and the
// helpers the import fills its rows with.
//
// AppSyncServices answers from the services singleton and the server
// client; FakeSyncServices (tests, benchmarks, fuzzing) scripts them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "store/messages/MessageInfo.h"

namespace messaging::sync {

class SyncServices {
  public:
    // (reply, ok) or (null, error); delivered on the main queue.
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status&)>;

    virtual ~SyncServices() = default;

    // --- Server client ---
    virtual void requestRoomHistory(const std::string& room, Reply reply) = 0;
    virtual void requestChatHistory(const std::string& peer, Reply reply) = 0;
    virtual void requestAllHistory(Reply reply) = 0;
    // POST of `body` (JSON text) with the room-control headers to the room
    // service, `method` being its label.
    virtual void postRoomControl(const std::string& method, const std::string& body,
                                 Reply reply) = 0;
    // Downloads `url` into folder/fileName (resuming a partial one); one of
    // the blocks runs afterwards, on the main queue.
    virtual void download(const std::string& url, const std::string& folder,
                          const std::string& fileName, std::function<void()> success,
                          std::function<void(const foundation::Status&)> failure) = 0;

    // --- Screen (any thread; shown on the main thread) ---
    virtual void showWaitingView(const std::string& text) = 0;
    virtual void removeWaitingView() = 0;
    // An alert without title, with `message` and the button "确定".
    virtual void showAlert(const std::string& message) = 0;

    // --- Application ---
    // "Temp-SynMessagePath" under the documents folder, made when missing.
    virtual std::string synMessageZipPath() = 0;
    virtual std::string getCurrAppVersion() = 0;
    virtual std::string nameFromDBMobile(const std::string& mobile) = 0;
    virtual std::string localizedString(const std::string& key) = 0;
    // The categorised cache: stores `value` under `key` of `category`, and
    // writes the category to its file.
    virtual void cacheValue(const std::string& category, const std::string& key,
                            const foundation::Json& value) = 0;
    virtual void saveCacheCategory(const std::string& category) = 0;

    // --- Rooms ---
    // Enters the room (its presence), any thread.
    virtual void joinRoom(const std::string& room) = 0;
    // Deletes the local files a message points to.
    virtual void deleteMessageFiles(const MessageInfo& message) = 0;

    // --- What the import fills rows with ---
    // The row height of a text for a style, cached per message id.
    virtual double rowHeight(const std::string& text, const std::string& messageId,
                             const std::string& style) = 0;
    // A news item names the peer it came from.
    virtual void setChatNewsName(const std::string& name, const std::string& jid) = 0;
    // The preview picture of a video when the image cache already holds it:
    // written into the chat-picture folder, its file name answered.
    virtual std::optional<std::string> cachedVideoPreview(const std::string& smallFileId) = 0;
};

}  // namespace messaging::sync
