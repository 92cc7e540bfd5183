/*
 * Gets messages with files ready to leave: it reads the stored row, uploads the files whose ids
 * its columns still lack, writes each id back and sends once the last answer is in. The body is
 * built from the row as read again after the uploads, so the store is the link between the two
 * halves. Upload answers hold a shared state that outlives the screen's object, so a message can
 * still go out after the chat closes. An optional send order keeps several messages in the order
 * they were added, whichever upload ends first.
 */
#include "chat/screen/core/ChatUploads.h"

#include <cstdlib>
#include <deque>
#include <map>

#include "chat/screen/core/ChatStoredRow.h"
#include "messaging/body/MessageBody.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

namespace {

// The same word ChatSender writes into columns that have no value, so the two must stay equal;
// otherwise an unfilled column would pass for a file id.
constexpr const char* kPlaceholder = "kovara";

enum class Kind { None, Picture, Voice, Video, Document };

std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

// Absent, empty and placeholder columns all mean that the file has no id yet.
bool missing(const std::optional<std::string>& column) {
    return !column || column->empty() || *column == kPlaceholder;
}

// A video row keeps its exported file's own name in the big URL until the
// film's id replaces it. That name is one plain file name; a file id always
// carries the server's storage path ("group1/M00/…").
bool filmMissing(const std::optional<std::string>& bigURL) {
    // "clip.mov" has no slash and still needs its upload; "group1/M00/x" is an id. The first test
    // also guards the dereference in the second.
    return missing(bigURL) || bigURL->find('/') == std::string::npos;
}

// Both conditions are needed. A "1001" row without a question id is no question row, and since
// "1001" is not among the plain styles either, kindOf gives None for it.
bool isQuestionRow(const MessageInfo& row) {
    return row.mStyle == std::optional<std::string>("1001") && !text(row.mQueId).empty();
}

Kind kindOf(const MessageInfo& row) {
    const std::string style = text(row.mStyle);
    // Question rows are decided by their subtype alone and never reach the plain styles below.
    if (isQuestionRow(row)) {
        const std::string subtype = text(row.mQueSubtype);
        if (subtype == "3")
            return Kind::Picture;
        if (subtype == "4")
            return Kind::Voice;
        if (subtype == "5")
            return Kind::Video;
        return Kind::None;
    }
    if (style == "2")
        return Kind::Picture;
    if (style == "3")
        return Kind::Voice;
    if (style == "0005")
        return Kind::Video;
    if (style == "11")
        return Kind::Document;
    return Kind::None;
}

}  // namespace

// Releases sends in the order the ids were added. With a and b added, done(b) only parks b's send;
// done(a) then runs a's and b's. An id has to be added before it is done, or its entry stays
// parked.
class ChatUploads::SendOrder {
  public:
    void add(const std::string& messageId) { waiting_.push_back(messageId); }
    // `send` empty: the message failed and holds nobody up.
    void done(const std::string& messageId, std::function<void()> send) {
        // A failed message gets a send that does nothing, so the loop below can pass over it like
        // a finished one. Calling an empty function would throw.
        ready_[messageId] = send ? std::move(send) : [] {};
        while (!waiting_.empty()) {
            auto it = ready_.find(waiting_.front());
            if (it == ready_.end())
                break;
            // Taken out of both containers before it is called, so a send that adds or finishes
            // another message finds the order consistent.
            auto next = std::move(it->second);
            ready_.erase(it);
            waiting_.pop_front();
            next();
        }
    }

  private:
    std::deque<std::string> waiting_;
    std::map<std::string, std::function<void()>> ready_;
};

std::shared_ptr<ChatUploads::SendOrder> ChatUploads::newSendOrder() {
    return std::make_shared<SendOrder>();
}

void ChatUploads::addToOrder(SendOrder& order, const std::string& messageId) { order.add(messageId); }

// What the upload answers need; they hold it past this object's life. The
// transfer is not in it: a transfer that keeps its pending answers would
// otherwise keep itself alive.
struct ChatUploads::State {
    // A copy, since answers can arrive after the screen and its conversation are gone.
    ChatConversation conversation;
    std::function<std::shared_ptr<IMDBAction>()> store;
    std::shared_ptr<ChatFileService> folders;
    std::shared_ptr<ChatEngine> engine;
    std::function<void(const std::string&, const std::string&)> statusChanged;  // main thread

    std::shared_ptr<IMDBAction> db() const { return store ? store() : nullptr; }
    MessageInfo row(const std::string& messageId) const {
        return storedRow(conversation, store, messageId);
    }

    // The store is updated before the screen is told, so a screen that reads the row again finds
    // status 4. After the screen has gone only the store part remains.
    void fail(const std::string& messageId) const {
        if (auto db = this->db())
            db->changeStatus(4, messageId);
        if (statusChanged)
            statusChanged(messageId, "4");
    }

    // Lists only the files still without an id, so sending a message again repeats no finished
    // upload. An empty list can also mean that there are no folders, so callers have to check for
    // those separately.
    std::vector<ChatUploadPart> missingParts(const MessageInfo& row) const {
        std::vector<ChatUploadPart> parts;
        auto* files = folders.get();
        if (!files)
            return parts;
        switch (kindOf(row)) {
            case Kind::Picture:
                // Each size is judged on its own: with an id in the big column and "kovara" in the
                // small one, only the small picture is listed.
                if (missing(row.mBigImageOrRecordURL))
                    parts.push_back({files->pictureFolder(), text(row.mBigImaggOrRecordName), kBigTag});
                if (missing(row.mSmallImageURL))
                    parts.push_back({files->pictureFolder(), text(row.mSmallImageNameOrRecordTime), kSmallTag});
                break;
            case Kind::Voice:
                if (missing(row.mBigImageOrRecordURL))
                    parts.push_back({files->voiceFolder(), text(row.mBigImaggOrRecordName), kRecordTag});
                break;
            case Kind::Video:
                // The preview first, then the film; each only while it lacks its id.
                if (missing(row.mSmallImageURL))
                    parts.push_back({files->pictureFolder(), text(row.mSmallImageNameOrRecordTime), kSmallTag});
                // The film's file name comes from the URL column, unlike the other kinds, because
                // a video row's big name holds the film's size.
                if (filmMissing(row.mBigImageOrRecordURL))
                    parts.push_back({files->videoFolder(), text(row.mBigImageOrRecordURL), kVideoTag});
                break;
            case Kind::Document:
                if (missing(row.mBigImageOrRecordURL)) {
                    const std::string name = text(row.mBigImaggOrRecordName);
                    parts.push_back({files->documentFolderFor(name), name, ""});
                }
                break;
            case Kind::None:
                break;
        }
        return parts;
    }

    // Gives no body while any part lacks its id, so a message cannot leave pointing at a file that
    // was not uploaded.
    std::optional<std::string> bodyFor(const MessageInfo& row) const {
        using namespace messaging::body;
        auto* files = folders.get();
        const Kind kind = kindOf(row);
        if (kind == Kind::None || !files || !missingParts(row).empty())
            return std::nullopt;
        const std::string big = text(row.mBigImageOrRecordURL);
        const std::string small = text(row.mSmallImageURL);
        const bool question = isQuestionRow(row);
        const std::string queId = text(row.mQueId);
        // Starts as an error, so a path that sets no body ends in the empty result below.
        foundation::Result<std::string> body = foundation::Status::error("no body");
        switch (kind) {
            case Kind::Picture: {
                // The size is read from the local file, so the big picture has to be in its folder
                // still when the body is built.
                const auto size = files->fileSize(files->pictureFolder(), text(row.mBigImaggOrRecordName));
                if (question)
                    body = extensionBody("1001", {{"subtype", "3"}, {"bizid", queId}, {"fileid", big},
                                                  {"smallfileid", small}, {"filename", "iphone_image_file"},
                                                  {"filesize", std::to_string(size)}, {"filetype", "pic"}});
                else
                    body = pictureBody(big, small, size);
                break;
            }
            case Kind::Voice:
                if (question)
                    body = extensionBody("1001", {{"subtype", "4"}, {"bizid", queId}, {"fileid", big},
                                                  {"filename", "iphone_recorder_file"},
                                                  {"filesize", "2012"}, {"filetype", "call"}});
                else
                    body = voiceBody(big);
                break;
            case Kind::Video: {
                // The film's size travels in the row's big name (its bytes as text).
                const std::string size = text(row.mBigImaggOrRecordName);
                // A question body carries the size as text in both the name and the size field.
                // The plain body also takes it as a number, which is 0 when the text does not
                // begin with one.
                if (question)
                    body = extensionBody("1001", {{"subtype", "5"}, {"bizid", queId}, {"fileid", big},
                                                  {"smallfileid", small}, {"filename", size},
                                                  {"filesize", size}, {"filetype", "video"}});
                else
                    body = videoBody(big, small, size, std::strtoll(size.c_str(), nullptr, 10));
                break;
            }
            case Kind::Document: {
                const std::string stored = text(row.mMessage);
                // A message containing the marker is a ready-made template: only the marker is
                // replaced and the rest goes out as stored.
                if (stored.find("[FILE_URL]") != std::string::npos) {
                    std::string filled = stored;
                    // The marker is 10 characters long. The search goes on behind the inserted id:
                    // with a 12-character id put at position 5, it resumes at 17, so the inserted
                    // text is never searched itself.
                    for (auto at = filled.find("[FILE_URL]"); at != std::string::npos;
                         at = filled.find("[FILE_URL]", at + big.size()))
                        filled.replace(at, 10, big);
                    return filled;
                }
                const std::string name = text(row.mBigImaggOrRecordName);
                const auto size = files->fileSize(files->documentFolderFor(name), name);
                body = documentBody(big, name, std::to_string(static_cast<std::int32_t>(size)));
                break;
            }
            case Kind::None:
                break;
        }
        if (!body.isOk())
            return std::nullopt;
        return std::move(body).value();
    }

    // The send of a row whose parts all have their ids: the body is built
    // now and goes out when the row's turn comes. Empty, with the row
    // failed, when no body can be built (an id the store did not take).
    // With `storedBody`, a body already written into the row goes out as it
    // stands (a document's filled template is no longer a template).
    std::function<void()> sendOf(const std::shared_ptr<State>& self, const std::string& messageId,
                                 bool storedBody = false) const {
        // Read again from the store, because the ids of the uploads were written there and a
        // record taken earlier would still lack them.
        const MessageInfo stored = row(messageId);
        const std::string message = text(stored.mMessage);
        // The stored text is used as the body only if all files have ids and it is neither empty,
        // the placeholder nor an unfilled template. Otherwise the body is built anew from the
        // columns.
        const bool built = storedBody && missingParts(stored).empty() && !message.empty() &&
                           message != kPlaceholder && message.find("[FILE_URL]") == std::string::npos;
        const auto body = built ? std::optional<std::string>(message) : bodyFor(stored);
        if (!body || !engine) {
            fail(messageId);
            return {};
        }
        // The row's own conversation: an upload may end after the screen is gone.
        const std::string mode = text(stored.mMode).empty() ? conversation.mode : text(stored.mMode);
        // Room messages are addressed by the room's id, others by the phone id; a row without one
        // falls back to the conversation this object was made for.
        std::string to = mode == "room" ? text(stored.mRoomJID) : text(stored.mPhoneJID);
        if (to.empty())
            to = conversation.jid;
        // Captures values and the shared state, so the send can wait for its turn after the
        // uploader is gone. The engine was checked above, before this function was made.
        return [self, messageId, body = *body, to, mode] {
            // The body is written into the row as it leaves, so that a later attempt finds it
            // there and can send the same text.
            if (auto db = self->db())
                db->updateMessage(body, messageId);
            self->engine->sendMessageTo(to, body, messageId, mode);
            self->engine->addIDInWaitSendArray(messageId);
            self->engine->startWaitSendOperation(messageId, kSendWaitSeconds);
        };
    }

    // Only the small picture goes to the small column; big pictures, recordings, films and
    // documents all go to the big one. For a film this replaces the file name kept there. Without
    // a store the id is lost, and sendOf then fails the message.
    void storeAnswer(const ChatUploadPart& part, const std::string& fileId,
                     const std::string& messageId) const {
        auto db = this->db();
        if (!db)
            return;
        if (part.tag == kSmallTag)
            db->changeSmallPicURL(fileId, messageId);
        else
            db->changeBigPicURL(fileId, messageId);
    }
};

namespace {

// With an order, a failure must be reported as well, or every message added after it would wait
// for good. Without an order the send runs at once and a failure needs nothing more.
void ended(const std::shared_ptr<ChatUploads::SendOrder>& order, const std::string& messageId,
           std::function<void()> send) {
    if (order)
        order->done(messageId, std::move(send));
    else if (send)
        send();
}

}  // namespace

ChatUploads::ChatUploads(const ChatConversation& conversation,
                         std::function<std::shared_ptr<IMDBAction>()> store,
                         std::shared_ptr<ChatFileService> folders,
                         std::shared_ptr<ChatFileTransfer> transfer, std::shared_ptr<ChatEngine> engine,
                         std::function<void(const std::string&, const std::string&)> statusChanged)
    : state_(std::make_shared<State>(State{conversation, std::move(store), std::move(folders),
                                           std::move(engine), std::move(statusChanged)})),
      transfer_(std::move(transfer)) {}

// Uploads still under way keep the state and finish storing and sending; only the callback into
// the screen is cut.
ChatUploads::~ChatUploads() { state_->statusChanged = nullptr; }

ChatFileService* ChatUploads::files() const { return state_->folders.get(); }

// The engine is not part of this test; a missing one makes the message fail later, in sendOf.
bool ChatUploads::canUpload() const { return state_->folders && transfer_; }

bool ChatUploads::carriesFiles(const MessageInfo& row) { return kindOf(row) != Kind::None; }

std::vector<ChatUploadPart> ChatUploads::missingParts(const MessageInfo& row) const {
    return state_->missingParts(row);
}

std::optional<std::string> ChatUploads::bodyFor(const MessageInfo& row) const {
    return state_->bodyFor(row);
}

// Serves first attempts and repeated ones alike, since the stored row alone decides what is left
// to upload. Every way out ends in one call of ended, so a message in an order always gives up its
// place.
void ChatUploads::completeAndSend(const std::string& messageId, std::shared_ptr<SendOrder> order) {
    auto state = state_;
    const MessageInfo row = state->row(messageId);
    if (!carriesFiles(row) || !canUpload()) {
        state->fail(messageId);
        ended(order, messageId, {});
        return;
    }
    auto parts = state->missingParts(row);
    if (parts.empty()) {
        // Nothing is left to upload, so a body already stored in the row may be used again. A
        // document's filled text no longer has the marker and could not be filled a second time.
        ended(order, messageId, state->sendOf(state, messageId, /*storedBody=*/true));
        return;
    }
    // Reserved on the waiting list while the files travel; the watcher
    // starts once the body leaves.
    if (state->engine)
        state->engine->addIDInWaitSendArray(messageId);
    struct Pending {
        std::size_t left = 0;
        bool failed = false;
    };
    auto pending = std::make_shared<Pending>();
    // Set to the full number before the first upload starts. If it were counted up in the loop, a
    // transfer that answers at once could bring it to zero after the first of two parts.
    pending->left = parts.size();
    for (const auto& part : parts) {
        transfer_->upload(
            part.folder, part.name,
            [state, part, messageId, order, pending](const std::optional<std::string>& answer) {
                // An answer shorter than the shortest possible id is treated like a transfer
                // error, so that it is not written into the row as an id.
                if (!answer || answer->size() < kShortestFileId) {
                    // A transfer error or an answer that is no id: failed at once.
                    if (!pending->failed)
                        state->fail(messageId);
                    // Set after the check above, so two failed parts mark the message as failed
                    // only once.
                    pending->failed = true;
                } else {
                    // Stored even if another part has failed, so the next attempt uploads just the
                    // missing file.
                    state->storeAnswer(part, *answer, messageId);
                }
                // Only the last answer goes further. For a video with both parts missing the count
                // goes from 2 to 1 and returns, then to 0 and ends the message.
                if (--pending->left > 0)
                    return;
                // One failed part is enough to hold the body back; the empty send then lets the
                // messages behind it move up.
                ended(order, messageId,
                      pending->failed ? std::function<void()>() : state->sendOf(state, messageId));
            });
    }
}

}  // namespace chatcore
