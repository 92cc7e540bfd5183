#include "messaging/sync/AppSyncServices.h"

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/http/Headers.h"

using foundation::Json;
using foundation::Status;

namespace messaging::sync {

namespace {

// Hands a JSON-RPC completion to the callback style of the sync.
JsonRpcMethods::RpcCompletion replyOf(SyncServices::Reply reply) {
    return [reply = std::move(reply)](const std::string&, int, const Json& result,
                                      const Status& error) {
        if (reply)
            reply(error.isOk() ? result : Json(), error);
    };
}

void onMain(std::function<void()> block) {
    foundation::DispatchQueue::main()->async(std::move(block));
}

}  // namespace

AppSyncServices::AppSyncServices(MySingleton& app, JoinRoom joinRoom, ClientProvider client)
    : app_(app), joinRoom_(std::move(joinRoom)), client_(std::move(client)) {}

std::shared_ptr<JsonRpcMethods> AppSyncServices::client() {
    return client_ ? client_() : JsonRpcMethods::sharedInstance();
}

void AppSyncServices::requestRoomHistory(const std::string& room, Reply reply) {
    client()->JsonSynRoomMessageByJID(room, std::move(reply));
}

void AppSyncServices::requestChatHistory(const std::string& peer, Reply reply) {
    client()->JsonSynChatMessageByJID(peer, std::move(reply));
}

void AppSyncServices::requestAllHistory(Reply reply) {
    client()->JsonSynAllMessageAndCallBack(std::move(reply));
}

void AppSyncServices::postRoomControl(const std::string& method, const std::string& body,
                                      Reply reply) {
    auto server = client();
    server->callMethodWithHeaders(
        method,
        http::Headers{{"Content-Type", "application/json"}, {"User-Agent", "DSJSONRPC/1.0"}}, body,
        server->addresses().roomControl(), replyOf(std::move(reply)));
}

void AppSyncServices::download(const std::string& url, const std::string& folder,
                               const std::string& fileName, std::function<void()> success,
                               std::function<void(const Status&)> failure) {
    client()->setDownloadWithURL(url, folder, fileName, nullptr, std::move(success),
                                 std::move(failure));
}

void AppSyncServices::showWaitingView(const std::string& text) {
    onMain([&app = app_, text] {
        if (auto prompts = app.userPrompts())
            prompts->appWaitingStart(text);
    });
}

void AppSyncServices::removeWaitingView() {
    onMain([&app = app_] {
        if (auto prompts = app.userPrompts())
            prompts->appWaitingEnd();
    });
}

void AppSyncServices::showAlert(const std::string& message) {
    onMain([&app = app_, message] {
        if (auto prompts = app.userPrompts())
            prompts->showAlert(AlertRequest{"", message, std::string("确定"), {}, 0}, nullptr);
    });
}

std::string AppSyncServices::synMessageZipPath() {
    return app_.getSynMessageZipPath();
}

std::string AppSyncServices::getCurrAppVersion() {
    return app_.getCurrAppVersion();
}

std::string AppSyncServices::nameFromDBMobile(const std::string& mobile) {
    return app_.nameFromDBMobile(mobile);
}

std::string AppSyncServices::localizedString(const std::string& key) {
    return foundation::LocalizedStrings::shared().localizedString(key);
}

void AppSyncServices::cacheValue(const std::string& category, const std::string& key,
                                 const Json& value) {
    GlobalCache::cacheObject(value, key, category);
}

void AppSyncServices::saveCacheCategory(const std::string& category) {
    GlobalCache::writeToLocalForCategory(category);
}

void AppSyncServices::joinRoom(const std::string& room) {
    if (joinRoom_)
        joinRoom_(room);
}

void AppSyncServices::deleteMessageFiles(const MessageInfo& message) {
    app_.deleteFileFromSandBox(kDeleteMessageFileAction, MessageFileFields::of(message));
}

double AppSyncServices::rowHeight(const std::string& text, const std::string& messageId,
                                  const std::string& style) {
    return app_.getAndCacheIMCellHeightForMessage(text, messageId, style, std::string());
}

void AppSyncServices::setChatNewsName(const std::string& name, const std::string& jid) {
    app_.setChatNewsName(name, jid);
}

std::optional<std::string> AppSyncServices::cachedVideoPreview(const std::string&) {
    return std::nullopt;
}

}  // namespace messaging::sync
