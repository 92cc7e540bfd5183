#include "chat/screen/core/ChatPictureSender.h"

#include <deque>
#include <filesystem>
#include <map>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/ChatSender.h"
#include "messaging/body/MessageBody.h"
#include "net/UploadObject.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/SafeName.h"
#include "platform/ui/Screen.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;

namespace {

constexpr const char* kPlaceholder = "kovara";
// The small picture is at most 130 pixels on a side: a decoding this large
// covers it, whatever the picked file's size.
constexpr int kSmallDecodePixels = 260;

// What the upload answers need after the screen may have gone: an upload
// that ends after the user left the chat still stores its ids and sends.
struct UploadContext {
    ChatConversation conversation;
    std::function<std::shared_ptr<IMDBAction>()> store;
    std::shared_ptr<ChatEngine> engine;
    std::filesystem::path folder;

    std::shared_ptr<IMDBAction> db() const { return store ? store() : nullptr; }
    void fail(const std::string& messageId) const { engine->changeImStatus(4, messageId); }
};

// The file server's answer is the file id; anything of 10 characters or
// fewer is no id.
bool isFileId(const std::optional<std::string>& answer) { return answer && answer->size() > 10; }

// The send of a picture whose files are all on the server; empty when the
// row lacks an id (a refused answer already failed it; it waits for a resend).
std::function<void()> finishPicture(const UploadContext& ctx, const std::string& messageId) {
    auto db = ctx.db();
    if (!db)
        return {};
    const MessageInfo row = ctx.conversation.isQuestion()
                                ? db->TDGetOneMessageInfoByID(messageId, ctx.conversation.queId)
                                : db->GetOneMessageInfoByID(messageId);
    const std::string big = textOf(row.mBigImageOrRecordURL);
    const std::string small = textOf(row.mSmallImageURL);
    if (big.empty() || small.empty() || big == kPlaceholder || small == kPlaceholder)
        return {};
    std::error_code ec;
    const auto size = std::filesystem::file_size(ctx.folder / textOf(row.mBigImaggOrRecordName), ec);
    const auto bytes = ec ? 0 : static_cast<std::int64_t>(size);
    foundation::Result<std::string> body = foundation::Status::error("unset");
    if (ctx.conversation.isQuestion()) {
        const std::string sizeText = std::to_string(bytes);
        body = messaging::body::extensionBody(
            "1001", {{"subtype", "3"},
                     {"bizid", ctx.conversation.queId},
                     {"fileid", big},
                     {"smallfileid", small},
                     {"filename", "iphone_image_file"},
                     {"filesize", sizeText},
                     {"filetype", "pic"}});
    } else {
        body = messaging::body::pictureBody(big, small, bytes);
    }
    if (!body.isOk()) {
        ctx.fail(messageId);
        return {};
    }
    const std::string mode = textOf(row.mMode);
    const std::string to = mode == "room" ? textOf(row.mRoomJID) : textOf(row.mPhoneJID);
    return [ctx, messageId, body = *body, to = to.empty() ? ctx.conversation.jid : to,
            mode = mode.empty() ? ctx.conversation.mode : mode] {
        if (auto db = ctx.db())
            db->updateMessage(body, messageId);
        ctx.engine->sendMessageTo(to, body, messageId, mode);
        ctx.engine->addIDInWaitSendArray(messageId);
        ctx.engine->startWaitSendOperation(messageId, 15);
    };
}

}  // namespace

// The pictures of one choice go out in the order picked, whichever upload
// ends first: a picture whose files are up waits for those before it to go
// or fail.
struct ChatPictureSender::SendOrder {
    std::deque<std::string> waiting;
    std::map<std::string, std::function<void()>> ready;

    void add(const std::string& messageId) { waiting.push_back(messageId); }
    // `send` empty: the picture failed and holds nobody up.
    void done(const std::string& messageId, std::function<void()> send) {
        ready[messageId] = send ? std::move(send) : [] {};
        while (!waiting.empty()) {
            auto it = ready.find(waiting.front());
            if (it == ready.end())
                break;
            auto next = std::move(it->second);
            ready.erase(it);
            waiting.pop_front();
            next();
        }
    }
};

namespace {

void ended(const std::shared_ptr<ChatPictureSender::SendOrder>& order, const std::string& messageId,
           std::function<void()> send) {
    if (order)
        order->done(messageId, std::move(send));
    else if (send)
        send();
}

}  // namespace

ChatPictureSender::ChatPictureSender(const ChatConversation& conversation, ChatSender& sender,
                                     std::function<std::shared_ptr<IMDBAction>()> store,
                                     std::shared_ptr<ChatEngine> engine,
                                     std::shared_ptr<ChatFileTransfer> files, MySingleton& app)
    : conversation_(conversation),
      sender_(sender),
      store_(std::move(store)),
      engine_(std::move(engine)),
      files_(std::move(files)),
      app_(app),
      folder_(app.getImageInfoPath()),
      prepareQueue_(foundation::DispatchQueue::global()),
      compressedWidth_(static_cast<int>(ui::Screen::main().bounds().width() * 2)) {}

ChatPictureSender::~ChatPictureSender() { *alive_ = false; }

std::shared_ptr<IMDBAction> ChatPictureSender::db() const { return store_ ? store_() : nullptr; }

foundation::Json ChatPictureSender::uploadObjects(const PictureFileNames& names) const {
    auto object = [&](const std::string& name, const char* tag) {
        return foundation::Json{{net::kUploadFileDocumentKey, folder_.string()},
                                {net::kUploadFileNameKey, name},
                                {net::kUploadFileTypeKey, tag}};
    };
    return foundation::Json::array({object(names.big, kBigTag), object(names.small, kSmallTag)});
}

PictureFileNames ChatPictureSender::newNames() {
    // One time text per picture: its two names differ in the random number
    // and the style word only.
    const std::string time = app_.getFileNameTimeString(foundation::Date::now());
    std::string owner = conversation_.jid;
    if (!foundation::safeFileName(owner).isOk())
        owner = "picture";
    return {app_.getImageFileName(owner, time, "big"), app_.getImageFileName(owner, time, "small")};
}

void ChatPictureSender::sendAssets(std::shared_ptr<media::PhotoLibrary> library,
                                   std::vector<media::PhotoAsset> assets, bool original,
                                   std::function<void()> done) {
    if (assets.size() > static_cast<std::size_t>(kMaxPictures))
        assets.resize(kMaxPictures);
    std::vector<std::function<foundation::Result<PreparedPicture>()>> steps;
    const int width = compressedWidth_;
    // The full-screen picture the picker shows: the longer side of the screen in pixels.
    const ui::Screen& screen = ui::Screen::main();
    const int fullScreen = static_cast<int>(
        std::max(screen.bounds().width(), screen.bounds().height()) * screen.scale());
    for (const auto& asset : assets) {
        const PictureFileNames names = newNames();
        steps.push_back([library, asset, original, width, fullScreen, names,
                         folder = folder_]() -> foundation::Result<PreparedPicture> {
            if (!library)
                return foundation::Status::error("no library");
            if (original) {
                auto bytes = library->representationBytes(asset);
                if (!bytes.isOk() || bytes->empty())
                    return foundation::Status::error("no bytes");
                auto picture = decodePicked(*bytes, kSmallDecodePixels);
                if (!picture.isOk())
                    return picture.status();
                return prepareOriginalPicture(*picture, *bytes, folder, names);
            }
            auto picture = library->fullScreenImage(asset, fullScreen);
            if (!picture.isOk())
                return picture.status();
            return prepareCompressedPicture(*picture, width, folder, names);
        });
    }
    prepareAll(std::move(steps), std::move(done));
}

void ChatPictureSender::sendPicArray(std::vector<media::Image> pictures, std::function<void()> done) {
    std::vector<std::function<foundation::Result<PreparedPicture>()>> steps;
    for (auto& picture : pictures) {
        steps.push_back([picture = std::move(picture), width = compressedWidth_, names = newNames(),
                         folder = folder_] {
            return prepareCompressedPicture(picture, width, folder, names);
        });
    }
    prepareAll(std::move(steps), std::move(done));
}

void ChatPictureSender::sendSourceImage(media::Image picture, std::string imageData,
                                        std::function<void()> done) {
    if (picture.isNull()) {
        if (done)
            done();
        return;
    }
    std::vector<std::function<foundation::Result<PreparedPicture>()>> steps;
    steps.push_back([picture = std::move(picture), bytes = std::move(imageData), names = newNames(),
                     folder = folder_] {
        return prepareOriginalPicture(picture, bytes, folder, names);
    });
    prepareAll(std::move(steps), std::move(done));
}

void ChatPictureSender::prepareAll(
    std::vector<std::function<foundation::Result<PreparedPicture>()>> steps,
    std::function<void()> done) {
    if (steps.empty()) {
        if (done)
            done();
        return;
    }
    *pending_ += static_cast<int>(steps.size());
    std::weak_ptr<bool> alive = alive_;
    auto order = std::make_shared<SendOrder>();
    auto main = foundation::DispatchQueue::main();
    // One block for the whole choice keeps the pictures in the order picked;
    // each goes to the main thread as soon as its files are written.
    prepareQueue_->async([this, alive, main, steps = std::move(steps), done = std::move(done),
                          pending = pending_, order, folder = folder_]() mutable {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            auto prepared = steps[i]();
            const bool last = i + 1 == steps.size();
            main->async([this, alive, pending, order, folder, prepared = std::move(prepared), last,
                         done = last ? done : std::function<void()>()] {
                --*pending;
                if (alive.expired()) {
                    // The chat went away meanwhile: nothing is stored or sent,
                    // the files go, and whoever waits still hears the end.
                    if (prepared.isOk()) {
                        std::error_code ec;
                        std::filesystem::remove(folder / prepared->names.big, ec);
                        std::filesystem::remove(folder / prepared->names.small, ec);
                    }
                    if (last && done)
                        done();
                    return;
                }
                // A picture that cannot be read or written is skipped; the
                // others still go.
                if (prepared.isOk())
                    storeAndUpload(*prepared, order);
                if (last && done)
                    done();
            });
        }
    });
}

void ChatPictureSender::storeAndUpload(const PreparedPicture& picture,
                                       const std::shared_ptr<SendOrder>& order) {
    ChatSender::Row row;
    row.style = "2";
    row.queSubtype = "3";
    row.message = kPlaceholder;
    row.bigName = picture.names.big;
    row.smallName = picture.names.small;
    const auto stored = sender_.storeRow(row);
    if (stored.outcome != ChatSender::Outcome::Sent) {
        std::error_code ec;
        std::filesystem::remove(folder_ / picture.names.big, ec);
        std::filesystem::remove(folder_ / picture.names.small, ec);
        if (onNotStored)
            onNotStored();
        return;
    }
    sender_.messageStartSending(stored.messageId, 0);
    order->add(stored.messageId);
    sendPicMessage(uploadObjects(picture.names), stored.messageId, order);
}

void ChatPictureSender::sendPicMessage(const foundation::Json& objects,
                                       const std::string& messageId,
                                       std::shared_ptr<SendOrder> order) {
    if (!files_ || !objects.is_array() || objects.empty()) {
        ended(order, messageId, {});
        return;
    }
    auto ctx = std::make_shared<UploadContext>(
        UploadContext{conversation_, store_, engine_, folder_});
    // The files go up side by side; the picture is done when every one of
    // them answered, and sent when every answer was a file id.
    struct Pending {
        std::size_t left = 0;
        bool failed = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = objects.size();
    for (const auto& object : objects) {
        const std::string tag = object.value(net::kUploadFileTypeKey, std::string());
        files_->upload(
            object.value(net::kUploadFileDocumentKey, std::string()),
            object.value(net::kUploadFileNameKey, std::string()),
            [ctx, messageId, order, pending, tag](const std::optional<std::string>& answer) {
                if (!isFileId(answer)) {
                    // A transfer error or an answer that is no id: failed at once.
                    if (!pending->failed)
                        ctx->fail(messageId);
                    pending->failed = true;
                } else if (auto db = ctx->db()) {
                    if (tag == kBigTag)
                        db->changeBigPicURL(*answer, messageId);
                    else if (tag == kSmallTag)
                        db->changeSmallPicURL(*answer, messageId);
                }
                if (--pending->left > 0)
                    return;
                ended(order, messageId,
                      pending->failed ? std::function<void()>() : finishPicture(*ctx, messageId));
            });
    }
}

}  // namespace chatcore
