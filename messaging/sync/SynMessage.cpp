/*
 * Runs a history sync from the server's reply to stored messages. Each entry point shows the
 * waiting view and sends a request whose answer goes to onReply, which checks it step by step and
 * passes a web address to downLoadMessageZipByUrl. A finished download moves to the engine's
 * queue, where importArchive unpacks, reads and imports, and replay turns business lines back into
 * stanzas. Failures reported here go through one alert helper that also takes down the waiting
 * view. beginFolder and endFolder belong together, because a process-wide set of running folders
 * decides what the next start may delete.
 */
#include "messaging/sync/SynMessage.h"

#include <mutex>
#include <set>

#include "messaging/session/XMPPDelegate.h"
#include "messaging/sync/HistoryImport.h"
#include "messaging/sync/SyncServices.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/SafeName.h"
#include "platform/foundation/Uuid.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using foundation::Json;
using foundation::Status;

namespace messaging::sync {

namespace {

constexpr const char* kWaitingText = "消息同步中...";
constexpr const char* kRequestError = "连接失败,请检查你的网络设置.";
constexpr const char* kNoReply = "当前服务器繁忙或网络异常,请稍后再试!";
// The server answered, but with an error of its own (an HTTP 500, a reply
// that is no JSON): the network is fine, so the alert must not blame it.
constexpr const char* kServerError = "同步消息失败,服务器出错,请稍后再试.";
constexpr const char* kUrlError = "同步消息失败,URL错误.";
constexpr const char* kUnzipError = "同步消息失败,解压错误.";
constexpr const char* kReadError = "同步消息失败,读取错误.";
constexpr const char* kDownloadError = "同步消息失败,下载错误.";

// A member the server sends as a text; one of another type counts as absent.
std::string textOf(const Json& object, const char* key) {
    // Missing and wrongly typed members both become "", so callers need one emptiness test: a
    // status sent as the number 0 reads as absent, not as success.
    return foundation::jsonMemberString(object, key).value_or("");
}

// The last path component of an address, without query or fragment.
std::string lastPathComponent(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The working folders of the syncs running in this process.
struct RunningFolders {
    // Folders are released on the main queue after a failed download but on the engine's queue
    // after an import, hence the lock.
    std::mutex mutex;
    std::set<fs::path> folders;  // guarded by mutex
};
RunningFolders& runningFolders() {
    static RunningFolders running;
    return running;
}

}  // namespace

std::shared_ptr<SynMessage> SynMessage::create(std::shared_ptr<SyncServices> services,
                                               std::weak_ptr<XMPPDelegate> engine) {
    // The constructor is private, so make_shared cannot reach it. A shared_ptr has to own the
    // object, because the callbacks depend on weak_from_this.
    return std::shared_ptr<SynMessage>(new SynMessage(std::move(services), std::move(engine)));
}

void SynMessage::synRoomMessageByJID(const std::string& room) {
    services_->showWaitingView(kWaitingText);
    // The weak pointer keeps a pending request from holding the sync alive. The room is captured
    // by value, since the caller's string may be gone when the answer comes.
    services_->requestRoomHistory(
        room, [weak = weak_from_this(), room](const Json& reply, const Status& error) {
            if (auto self = weak.lock())
                self->onReply(room, std::string(kSynGroup), reply, error);
        });
}

void SynMessage::synChatMessageByJID(const std::string& peer) {
    services_->showWaitingView(kWaitingText);
    services_->requestChatHistory(
        peer, [weak = weak_from_this(), peer](const Json& reply, const Status& error) {
            if (auto self = weak.lock())
                self->onReply(peer, std::string(kSynChat), reply, error);
        });
}

void SynMessage::synAllMessage() {
    services_->showWaitingView(kWaitingText);
    services_->requestAllHistory([weak = weak_from_this()](const Json& reply, const Status& error) {
        // No single conversation is meant here, so the JID is empty, and the reload notification
        // later carries that empty text.
        if (auto self = weak.lock())
            self->onReply("", std::string(kSynAll), reply, error);
    });
}

void SynMessage::onReply(const std::string& jid, const std::string& synType, const Json& reply,
                         const Status& error) {
    if (!error.isOk()) {
        showAlertViewWithMessage(net::isNetworkFailure(error) ? kRequestError : kServerError);
        return;
    }
    if (!reply.is_object()) {
        showAlertViewWithMessage(kNoReply);
        return;
    }
    const std::string status = textOf(reply, "status");
    if (status.empty()) {
        showAlertViewWithMessage(kNoReply);
        return;
    }
    if (status != "0") {
        showAlertViewWithMessage("同步消息失败,错误码:" + status + "--" + textOf(reply, "desc"));
        return;
    }
    // A missing address is "" here and fails the prefix test below, so it ends in the URL alert
    // without a check of its own.
    const std::string url = textOf(reply, "file_url");
    // The archive is fetched from a web address and nothing else.
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        showAlertViewWithMessage(kUrlError);
        return;
    }
    downLoadMessageZipByUrl(url, jid, synType);
}

void SynMessage::downLoadMessageZipByUrl(const std::string& url, const std::string& jid,
                                         const std::string& synType) {
    // The archive's name comes from the server: one plain file name or nothing.
    const std::string fileName = lastPathComponent(url);
    // Checked before beginFolder, so a refused name leaves no folder behind that would have to be
    // ended.
    if (!foundation::safeFileName(fileName).isOk()) {
        showAlertViewWithMessage(kUrlError);
        return;
    }
    const fs::path folder = beginFolder();
    if (folder.empty()) {
        showAlertViewWithMessage(kReadError);
        return;
    }
    auto weak = weak_from_this();
    services_->download(
        url, folder.string(), fileName,
        [weak, folder, fileName, jid, synType] {
            auto self = weak.lock();
            if (!self)
                return;
            auto engine = self->engine_.lock();
            if (!engine) {
                self->endFolder(folder, true);
                self->showAlertViewWithMessage(kReadError);
                return;
            }
            // The block gets the weak pointer again, because the sync may be released before its
            // turn on the engine's queue comes.
            engine->xmppQueue()->async([weak, folder, fileName, jid, synType] {
                if (auto self = weak.lock())
                    self->importArchive(folder, fileName, jid, synType);
            });
        },
        // The transport's own words ("HTTP 403", "timed out") are no text for the user.
        [weak, folder](const Status&) {
            auto self = weak.lock();
            if (!self)
                return;
            // Passing false leaves on disk whatever arrived and only drops the running mark, which
            // lets the next beginFolder sweep the folder.
            self->endFolder(folder, false);
            self->showAlertViewWithMessage(kDownloadError);
        });
}

void SynMessage::importArchive(const fs::path& folder, const std::string& fileName,
                               const std::string& jid, const std::string& synType) {
    // Held for the whole import, so the engine cannot go away while the importer and its replay
    // callback refer to it.
    auto engine = engine_.lock();
    const auto archiveFiles = archiveFilesFor(synType, archiveBaseName(fileName));
    std::vector<std::string> expected;
    for (const auto& file : archiveFiles)
        expected.push_back(file.name);
    if (!handleInZipPath(folder / fileName, folder, expected, limits_).isOk()) {
        // The folder keeps the archive for a look; the next sync clears it.
        endFolder(folder, false);
        showAlertViewWithMessage(kUnzipError);
        return;
    }
    // A vanished engine and an engine without a store both give a null store, so past this check
    // the engine may be dereferenced.
    auto store = engine ? engine->store() : nullptr;
    if (!store) {
        endFolder(folder, true);
        showAlertViewWithMessage(kReadError);
        return;
    }
    HistoryImport importer(*store, *services_, engine->services().getUserMobile(),
                           [this, &engine](const BusinessLine& line) { replay(*engine, line); });
    for (const auto& file : archiveFiles) {
        auto text = getMessageArrayByPath(folder / file.name, limits_.maxEntryBytes);
        // Files are imported one after the other: if the second cannot be read, what the first
        // brought in stays, and its notifications are already posted.
        if (!text) {
            endFolder(folder, true);
            showAlertViewWithMessage(kReadError);
            return;
        }
        if (text->lines.empty())
            continue;
        const auto outcome = importer.handleMessage(text->lines, jid, file.fileType);
        // The reload notice needs stored rows, while the list notice below goes out for each
        // non-empty file, even one that stored none.
        if (outcome.stored)
            engine->postNotificationName(kIMSynMessageReloadData, jid);
        engine->postNotificationName(kIMListTableViewReloadDataNotice);
    }
    endFolder(folder, true);
    // The block holds the services rather than this, so the waiting view goes away even if the
    // sync is released first.
    foundation::DispatchQueue::main()->async(
        [services = services_] { services->removeWaitingView(); });
}

void SynMessage::replay(XMPPDelegate& engine, const BusinessLine& line) {
    auto& server = engine.services();
    xmpp::Element message("message", "jabber:client");
    message.setAttr("type", "groupchat");
    message.setAttr("from", line.room + "@" + engine.conferenceHost());
    message.setAttr("id", line.messageId);
    if (line.own) {
        message.setAttr(
            "to", line.sender + "@" + server.getIMServer() + "/" + server.getIMResourceName());
    }
    message.addChild(xmpp::Element("body").setText(line.body));
    // The archive's time is the server's, in the server's own form: the
    // phone's rendering of it would be read as China time again, hours off
    // the live rows wherever the phone is not on China time.
    message.addChild(xmpp::Element("delay", "urn:xmpp:delay")
                         .setAttr("from", server.getIMServer())
                         .setAttr("stamp", line.serverTime));
    // Read, so an archived message never counts as unread.
    message.addChild(xmpp::Element("x", "jabber:x:vesko_read").setAttr("value", "1"));
    message.addChild(xmpp::Element("x", "jabber:x:vesko_active").setAttr("value", "0"));

    auto& extensions = engine.extensions();
    const std::string mode = "room";
    // A type without a branch here reaches no receiver, and the stanza built above is dropped. A
    // new business kind needs its own branch.
    if (line.type == "1001") {
        extensions.receiveTDExpand1001Message(message, mode, line.room, line.sender, line.messageId,
                                              line.body);
    } else if (line.type == "1002") {
        extensions.receiveTDExpand1002Message(message, mode, line.room, line.sender, line.messageId,
                                              line.body);
    } else if (line.type == "1003") {
        extensions.receiveTDExpand1003Message(message, mode, line.room, line.sender, line.messageId,
                                              line.body);
    } else if (line.type == "1006") {
        extensions.receiveTDExpand1006Message(message, mode, line.room, line.sender, line.messageId,
                                              line.body);
    }
}

void SynMessage::showAlertViewWithMessage(const std::string& message) {
    // Callers run on the main or the engine's queue. Services and text are captured by value, so
    // the alert does not depend on the sync still existing.
    foundation::DispatchQueue::main()->async([services = services_, message] {
        services->removeWaitingView();
        services->showAlert(message);
    });
}

// Returns an empty path when the base or the new folder cannot be made, in which case nothing is
// registered and endFolder is not needed.
fs::path SynMessage::beginFolder() {
    const fs::path base = services_->synMessageZipPath();
    if (base.empty() || !files::createDirectories(base).isOk())
        return {};
    auto& running = runningFolders();
    // Held from the sweep to the insert: otherwise another sync could list the new folder before
    // it is registered and delete it.
    std::lock_guard lock(running.mutex);
    // What ended syncs left behind goes now; running syncs keep theirs.
    if (auto entries = files::contentsOfDirectory(base)) {
        for (const auto& entry : *entries) {
            // Plain files go as well as folders, so the base path must hold nothing but sync
            // folders. The lookup compares whole paths.
            if (!running.folders.count(entry))
                files::remove(entry);
        }
    }
    const fs::path folder = base / ("sync-" + foundation::newUuidString());
    if (!files::createDirectories(folder).isOk())
        return {};
    running.folders.insert(folder);
    return folder;
}

// Deletes while the folder is still registered, so a sync starting meanwhile leaves it alone. The
// mark is dropped last, and erasing an unregistered path does nothing.
void SynMessage::endFolder(const fs::path& folder, bool remove) {
    if (remove)
        files::remove(folder);
    auto& running = runningFolders();
    std::lock_guard lock(running.mutex);
    running.folders.erase(folder);
}

}  // namespace messaging::sync
