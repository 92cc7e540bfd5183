/*
 * Opens documents from file rows and sends documents the user picked. A tap reads the stored row
 * and then opens the local copy or starts a fetch whose callbacks open it later. A send imports
 * the file, stores a row whose body still lacks the file id, and passes the message id on to the
 * uploads. The two paths share the collaborators in Parts; the conversation pointer is
 * dereferenced without a check, so it must be set.
 */
#include "chat/screen/core/ChatDocuments.h"

#include "app/MySingleton.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatFileService.h"
#include "chat/screen/core/ChatStoredRow.h"
#include "chat/screen/core/ChatUploads.h"
#include "messaging/body/MessageBody.h"
#include "platform/foundation/Date.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

namespace {
constexpr const char* kPlaceholder = "kovara";
}

ChatDocuments::ChatDocuments(Parts parts) : parts_(std::move(parts)) {}

ChatDocuments::~ChatDocuments() {
    // Ended before the members are destroyed, so a fetch that finishes later finds the chat no
    // longer alive.
    lifetime_.end();
}

MessageInfo ChatDocuments::readRow(const std::string& messageId) const {
    return storedRow(*parts_.conversation, parts_.store, messageId);
}

void ChatDocuments::clickDownFile(const std::string& messageId) {
    if (!parts_.files)
        return;
    const MessageInfo row = readRow(messageId);
    // A row that comes back under a different id ends the tap silently, before anything is opened
    // or fetched.
    if (row.mMessageID.value_or("") != messageId)
        return;
    if (auto path = parts_.files->documentPath(row)) {
        parts_.files->openDocument(*path);
        return;
    }
    // The callbacks hold copies and never touch `this`, since a fetch may outlast this object. The
    // alive check runs before inChat, so inChat is not called once the chat is gone.
    const auto alive = lifetime_.of(this);
    auto files = parts_.files;
    auto waiting = parts_.waiting;
    auto alert = parts_.alert;
    auto inChat = parts_.inChat;
    const auto stillInChat = [alive, inChat] { return alive.isAlive() && (!inChat || inChat()); };
    const bool started = files->downloadDocument(
        row,
        [files, waiting, stillInChat](const std::string& path) {
            // The waiting view goes whatever became of the chat.
            if (waiting)
                waiting(false);
            if (stillInChat())
                files->openDocument(path);
        },
        [waiting, alert, stillInChat] {
            if (waiting)
                waiting(false);
            if (stillInChat() && alert)
                alert("提示", "下载失败");
        });
    if (!started) {
        // A row without a file id: nothing can be fetched for it.
        if (alert)
            alert("提示", "下载失败");
        return;
    }
    // Shown only for a download that started: a refused one makes no call back, so nothing would
    // take the view down again.
    if (waiting)
        waiting(true);
}

bool ChatDocuments::sendDocument(const std::string& path) {
    if (!parts_.files || !parts_.uploads || !parts_.app)
        return false;
    auto picked = parts_.files->importDocument(path);
    auto db = parts_.store ? parts_.store() : nullptr;
    const ChatConversation& c = *parts_.conversation;
    auto columns = parts_.engine ? parts_.engine->xmppMessageParamByMode(c.mode, c.jid)
                                 : std::map<std::string, std::string>{};
    if (!picked || !db || columns.empty())
        return false;
    // The body waits for the file id; the upload fills it in.
    auto body = messaging::body::documentBody("[FILE_URL]", picked->name,
                                              std::to_string(static_cast<std::int32_t>(picked->size)));
    if (!body.isOk())
        return false;
    const std::string id = parts_.app->createUUIDForMessage();
    const std::string date = parts_.app->xmppCurrentTime(foundation::Date::now());
    // Non-zero means the row was not stored; stopping here keeps a message without a row from
    // being uploaded.
    if (db->receivedIMToDBandMode(c.mode, columns["roomJID"], columns["phoneJID"], id, *body,
                                  std::string("0"), date, std::string("11"), std::string("1"),
                                  std::string("0"), std::string(kPlaceholder),
                                  std::string(kPlaceholder), std::string(kPlaceholder),
                                  picked->name, std::string(kPlaceholder)) != 0)
        return false;
    if (c.isRoom())
        db->insertnewMode(std::string("room"), columns["roomJID"], columns["phoneJID"], id,
                          std::string(kPlaceholder), std::string(kPlaceholder),
                          std::string(kPlaceholder));
    if (parts_.stored)
        parts_.stored(id);
    // The uploads get nothing but the id, so the row has to be stored first. True therefore means
    // stored and handed over, not delivered.
    parts_.uploads->completeAndSend(id);
    return true;
}

}  // namespace chatcore
