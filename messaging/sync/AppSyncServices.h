#pragma once
// The sync services of the app: the server client's history, room-control
// and download calls, the services singleton's prompts, folders, names,
// cache and row heights. Joining a room belongs to the room operations of
// the engine's extensions; whoever builds the app hands it over.

#include <atomic>
#include <functional>
#include <memory>

#include "messaging/sync/SyncServices.h"

class MySingleton;
class JsonRpcMethods;

namespace messaging::sync {

class AppSyncServices : public SyncServices {
  public:
    using ClientProvider = std::function<std::shared_ptr<JsonRpcMethods>()>;
    using JoinRoom = std::function<void(const std::string& room)>;

    // `client` empty: the process's shared server client.
    AppSyncServices(MySingleton& app, JoinRoom joinRoom, ClientProvider client = {});

    void requestRoomHistory(const std::string& room, Reply reply) override;
    void requestChatHistory(const std::string& peer, Reply reply) override;
    void requestAllHistory(Reply reply) override;
    void postRoomControl(const std::string& method, const std::string& body, Reply reply) override;
    void download(const std::string& url, const std::string& folder, const std::string& fileName,
                  std::function<void()> success,
                  std::function<void(const foundation::Status&)> failure) override;

    void showWaitingView(const std::string& text) override;
    void removeWaitingView() override;
    void showAlert(const std::string& message) override;

    std::string synMessageZipPath() override;
    std::string getCurrAppVersion() override;
    std::string nameFromDBMobile(const std::string& mobile) override;
    std::string localizedString(const std::string& key) override;
    void cacheValue(const std::string& category, const std::string& key,
                    const foundation::Json& value) override;
    void saveCacheCategory(const std::string& category) override;

    void joinRoom(const std::string& room) override;
    void deleteMessageFiles(const MessageInfo& message) override;

    double rowHeight(const std::string& text, const std::string& messageId,
                     const std::string& style) override;
    void setChatNewsName(const std::string& name, const std::string& jid) override;
    // The preview from the app's picture cache (memory or disk), written as
    // JPEG into the chat-picture folder; one not cached yet is fetched and
    // written when it arrives, but not named to the row.
    std::optional<std::string> cachedVideoPreview(const std::string& smallFileId) override;

  private:
    std::shared_ptr<JsonRpcMethods> client();

    // Video previews being fetched for the history import, at most this many.
    static constexpr int kMaxPreviewFetches = 8;

    MySingleton& app_;
    JoinRoom joinRoom_;
    ClientProvider client_;
    std::shared_ptr<std::atomic<int>> previewFetches_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace messaging::sync
