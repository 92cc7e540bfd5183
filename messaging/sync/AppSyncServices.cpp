/*
 * Connects the sync to the running app: history requests, room control and downloads go to the
 * JSON-RPC client, while names, caches, row heights and file deletion go to the app's shared
 * objects. Server answers come back through callbacks, and whatever touches the user's prompts is
 * posted to the main queue, so those calls return before anything is shown. The one piece of real
 * logic is the video preview, which is taken from the image cache or fetched for later, with a
 * shared counter limiting the fetches under way.
 */
#include "messaging/sync/AppSyncServices.h"

#include <filesystem>

#include "app/GlobalCache.h"
#include "app/MySingleton.h"
#include "messaging/reception/XMPPDelegateReceive.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/http/Headers.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"

using foundation::Json;
using foundation::Status;

namespace messaging::sync {

namespace {

// Hands a JSON-RPC completion to the callback style of the sync.
JsonRpcMethods::RpcCompletion replyOf(SyncServices::Reply reply) {
    // On an error the caller gets an empty Json with the status, whatever result came along, so it
    // must look at the status first. An empty reply is allowed and drops the answer.
    return [reply = std::move(reply)](const std::string&, int, const Json& result,
                                      const Status& error) {
        if (reply)
            reply(error.isOk() ? result : Json(), error);
    };
}

// Returns at once and the block runs later, so a block must hold copies of the caller's strings,
// not references.
void onMain(std::function<void()> block) {
    foundation::DispatchQueue::main()->async(std::move(block));
}

// A video preview's file: the time and a digest of the picture's id, so two
// videos of the same second never share one.
std::string previewName(const std::string& smallFileId) {
    // The name holds fourteen digits of time and the first eight hex digits of the digest. Because
    // of the time, a second call for the same picture may give another name.
    return "previewImage_" + foundation::formatDate(foundation::Date::now(), "yyyyMMddHHmmss") +
           "_" + foundation::md5Hex(smallFileId).substr(0, 8) + ".jpg";
}

// Writes the picture as the chat keeps a video's preview: JPEG at 0.8.
bool writePreview(const media::Image& image, const std::filesystem::path& file) {
    // Nothing is written when the encoding fails, and the atomic write keeps a half-written
    // picture from appearing under the final name.
    auto jpeg = media::jpegRepresentation(image, 0.8);
    return jpeg.isOk() && foundation::files::writeAtomically(file, *jpeg).isOk();
}

}  // namespace

// Both functions may be empty: without a client provider the shared client is used, and without
// joinRoom joining does nothing.
AppSyncServices::AppSyncServices(MySingleton& app, JoinRoom joinRoom, ClientProvider client)
    : app_(app), joinRoom_(std::move(joinRoom)), client_(std::move(client)) {}

// Asked again for each request and not kept, so the provider may hand out a different client
// later. Callers use the result without a check, so a provider must return one.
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
    // Held in one variable so that the call and the address it goes to come from the same client.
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
    // The text is copied, but the app is held by reference and must still exist when the block
    // runs. The prompts are looked up only then; without any, nothing is shown.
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
    // The arguments go in the opposite order here. Key and category are both strings, so the
    // compiler would not notice them swapped.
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

// Returns a file name, relative to the image folder, only when the preview has been written there.
// In the other cases, a fetch just started among them, it returns nothing and the caller has to do
// without.
std::optional<std::string> AppSyncServices::cachedVideoPreview(const std::string& smallFileId) {
    auto cache = media::ImageDownloadCache::shared();
    if (!cache)
        return std::nullopt;
    // The address the chat's video cell loads the preview from, so that the
    // picture it already showed is the one found here.
    const auto url =
        XMPPDelegateReceive::downloadURLForFileId(client()->addresses().businessBase, smallFileId);
    if (!url)
        return std::nullopt;
    const std::filesystem::path folder = app_.getImageInfoPath();
    media::Image image = cache->cachedImage(*url);
    // Memory is tried first, then the cache's file, read with a bound of 20 MiB. A file that
    // cannot be read or decoded leaves the image null, and the code goes on to the fetch below.
    if (image.isNull() && cache->isOnDisk(*url)) {
        if (auto bytes = foundation::files::readFile(cache->diskPath(*url), 20u << 20)) {
            if (auto decoded = media::decodeImage(*bytes))
                image = *decoded;
        }
    }
    if (!image.isNull()) {
        // Made once and kept, since the name returned must be the one written and a second call
        // could fall in the next second.
        const std::string name = previewName(smallFileId);
        if (writePreview(image, folder / name))
            return name;
        return std::nullopt;
    }
    // Not there yet: the cache fetches it, and it is kept under a preview
    // name of its own when it arrives; the row keeps the server's picture.
    // An archive of many videos starts a few fetches at a time, not one per
    // line: the chat fetches the rest when it draws them.
    if (previewFetches_->load() >= kMaxPreviewFetches)
        return std::nullopt;
    ++*previewFetches_;
    // Its address serves as the owner passed to the cache. The callback holds the pointer too, so
    // the address stays valid and distinct while the callback exists.
    auto owner = std::make_shared<int>(0);
    // The callback captures copies and not this, so it does not need this object when the picture
    // arrives.
    cache->load(owner.get(), *url,
                [owner, folder, smallFileId, fetches = previewFetches_](
                    foundation::Result<media::Image> loaded) {
                    // Given back before the result is looked at, so a failed fetch frees its place
                    // too.
                    --*fetches;
                    if (loaded.isOk() && !loaded->isNull())
                        writePreview(*loaded, folder / previewName(smallFileId));
                });
    return std::nullopt;
}

}  // namespace messaging::sync
