#include "chat/screen/core/ChatUploads.h"

#include <cstdlib>

#include "chat/screen/core/ChatStoredRow.h"
#include "messaging/body/MessageBody.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

namespace {

constexpr const char* kPlaceholder = "kovara";

enum class Kind { None, Picture, Voice, Video, Document };

std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

bool missing(const std::optional<std::string>& column) {
    return !column || column->empty() || *column == kPlaceholder;
}

bool isQuestionRow(const MessageInfo& row) {
    return row.mStyle == std::optional<std::string>("1001") && !text(row.mQueId).empty();
}

Kind kindOf(const MessageInfo& row) {
    const std::string style = text(row.mStyle);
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

struct ChatUploads::State {
    ChatConversation conversation;
    std::function<std::shared_ptr<IMDBAction>()> store;
    std::shared_ptr<ChatFileService> files;
    std::shared_ptr<ChatEngine> engine;
    std::function<void(const std::string&, const std::string&)> statusChanged;  // main thread
};

ChatUploads::ChatUploads(const ChatConversation& conversation,
                         std::function<std::shared_ptr<IMDBAction>()> store,
                         std::shared_ptr<ChatFileService> files, std::shared_ptr<ChatEngine> engine,
                         std::function<void(const std::string&, const std::string&)> statusChanged)
    : state_(std::make_shared<State>(State{conversation, std::move(store), std::move(files),
                                           std::move(engine), std::move(statusChanged)})) {}

ChatUploads::~ChatUploads() { state_->statusChanged = nullptr; }

ChatFileService* ChatUploads::files() const { return state_->files.get(); }

std::vector<ChatUploadPart> ChatUploads::missingParts(const MessageInfo& row) const {
    return missingParts(*state_, row);
}

std::optional<std::string> ChatUploads::bodyFor(const MessageInfo& row) const {
    return bodyFor(*state_, row);
}

bool ChatUploads::carriesFiles(const MessageInfo& row) { return kindOf(row) != Kind::None; }

std::vector<ChatUploadPart> ChatUploads::missingParts(const State& state, const MessageInfo& row) {
    std::vector<ChatUploadPart> parts;
    auto* files_ = state.files.get();
    if (!files_)
        return parts;
    switch (kindOf(row)) {
        case Kind::Picture:
            if (missing(row.mBigImageOrRecordURL))
                parts.push_back({files_->pictureFolder(), text(row.mBigImaggOrRecordName), "bigPic"});
            if (missing(row.mSmallImageURL))
                parts.push_back(
                    {files_->pictureFolder(), text(row.mSmallImageNameOrRecordTime), "smallPic"});
            break;
        case Kind::Voice:
            if (missing(row.mBigImageOrRecordURL))
                parts.push_back({files_->voiceFolder(), text(row.mBigImaggOrRecordName), "recordFile"});
            break;
        case Kind::Video:
            // The big URL holds the local film's name until its id replaces it.
            if (missing(row.mSmallImageURL)) {
                parts.push_back(
                    {files_->pictureFolder(), text(row.mSmallImageNameOrRecordTime), "smallPic"});
                parts.push_back({files_->videoFolder(), text(row.mBigImageOrRecordURL), "camera_video"});
            }
            break;
        case Kind::Document:
            if (missing(row.mBigImageOrRecordURL)) {
                const std::string name = text(row.mBigImaggOrRecordName);
                parts.push_back({files_->documentFolderFor(name), name, ""});
            }
            break;
        case Kind::None:
            break;
    }
    return parts;
}

std::optional<std::string> ChatUploads::bodyFor(const State& state, const MessageInfo& row) {
    using namespace messaging::body;
    auto* files_ = state.files.get();
    const std::string big = text(row.mBigImageOrRecordURL);
    const std::string small = text(row.mSmallImageURL);
    const Kind kind = kindOf(row);
    if (kind == Kind::None || !files_)
        return std::nullopt;
    if (!missingParts(state, row).empty() || (kind != Kind::Document && missing(row.mBigImageOrRecordURL)))
        return std::nullopt;
    const bool question = isQuestionRow(row);
    const std::string queId = text(row.mQueId);
    foundation::Result<std::string> body = foundation::Status::error("no body");
    switch (kind) {
        case Kind::Picture: {
            const auto size = files_->fileSize(files_->pictureFolder(), text(row.mBigImaggOrRecordName));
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
            if (stored.find("[FILE_URL]") != std::string::npos) {
                std::string filled = stored;
                for (auto at = filled.find("[FILE_URL]"); at != std::string::npos;
                     at = filled.find("[FILE_URL]", at + big.size()))
                    filled.replace(at, 10, big);
                return filled;
            }
            const std::string name = text(row.mBigImaggOrRecordName);
            const auto size = files_->fileSize(files_->documentFolderFor(name), name);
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

MessageInfo ChatUploads::readRow(const State& state, const std::string& messageId) {
    return storedRow(state.conversation, state.store, messageId);
}

void ChatUploads::fail(const State& state, const std::string& messageId) {
    if (auto db = state.store ? state.store() : nullptr)
        db->changeStatus(4, messageId);
    if (state.statusChanged)
        state.statusChanged(messageId, "4");
}

void ChatUploads::sendIfComplete(const State& state, const std::string& messageId) {
    const MessageInfo row = readRow(state, messageId);
    const auto body = bodyFor(state, row);
    if (!body || !state.engine)
        return;
    if (auto db = state.store ? state.store() : nullptr)
        db->updateMessage(*body, messageId);
    // The row's own conversation: an upload may end after the screen is gone.
    state.engine->sendMessageTo(state.conversation.jid, *body, messageId, state.conversation.mode);
    state.engine->addIDInWaitSendArray(messageId);
    state.engine->startWaitSendOperation(messageId, kSendWaitSeconds);
}

void ChatUploads::completeAndSend(const std::string& messageId) {
    const MessageInfo row = readRow(*state_, messageId);
    auto parts = missingParts(*state_, row);
    if (parts.empty()) {
        sendIfComplete(*state_, messageId);
        return;
    }
    // Reserved on the waiting list while the files travel; the watcher starts
    // once the body leaves.
    if (state_->engine)
        state_->engine->addIDInWaitSendArray(messageId);
    auto state = state_;
    auto refused = std::make_shared<bool>(false);
    state->files->upload(
        std::move(parts),
        [state, messageId, refused](const ChatUploadPart& part, const std::string& answer) {
            auto db = state->store ? state->store() : nullptr;
            if (answer.size() < kShortestFileId || !db) {
                *refused = true;
                return;
            }
            if (part.tag == "smallPic")
                db->changeSmallPicURL(answer, messageId);
            else
                db->changeBigPicURL(answer, messageId);
        },
        [state, messageId, refused](bool ok) {
            if (!ok || *refused) {
                fail(*state, messageId);
                return;
            }
            sendIfComplete(*state, messageId);
        });
}

}  // namespace chatcore
