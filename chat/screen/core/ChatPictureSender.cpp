/*
 * Turns chosen pictures into stored messages whose files are then uploaded. Each public send
 * method makes one step per picture, a function that writes its two files, and gives the list to
 * prepareAll. That runs the steps in turn on the background queue and posts every result to the
 * main queue, where storeAndUpload stores the row and starts its upload. The count in pending_ is
 * a plain integer lowered on the main queue, so the send methods belong on the main thread too.
 */
#include "chat/screen/core/ChatPictureSender.h"

#include <filesystem>

#include "app/MySingleton.h"
#include "chat/screen/core/ChatSender.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/SafeName.h"
#include "platform/ui/Screen.h"

namespace chatcore {

namespace {

constexpr const char* kPlaceholder = "kovara";
// The small picture is at most 130 pixels on a side: a decoding this large
// covers it, whatever the picked file's size.
constexpr int kSmallDecodePixels = 260;

}  // namespace

// The folder and the width are settled once, here. Without a file transfer in the uploads, the
// app's own image folder is used. A screen 375 points wide gives a compressed width of 750 pixels.
ChatPictureSender::ChatPictureSender(const ChatConversation& conversation, ChatSender& sender,
                                     ChatUploads& uploads, MySingleton& app)
    : conversation_(conversation),
      sender_(sender),
      uploads_(uploads),
      app_(app),
      folder_(uploads.files() ? uploads.files()->pictureFolder() : app.getImageInfoPath()),
      prepareQueue_(foundation::DispatchQueue::global()),
      compressedWidth_(static_cast<int>(ui::Screen::main().bounds().width() * 2)) {}

// Steps already queued still run to their end, as they hold copies and not this object; their
// blocks on the main queue then find the handle empty and remove the files.
ChatPictureSender::~ChatPictureSender() {
    lifetime_.end();
}

PictureFileNames ChatPictureSender::newNames() {
    // One time text per picture: its two names differ in the random number
    // and the style word only.
    const std::string time = app_.getFileNameTimeString(foundation::Date::now());
    std::string owner = conversation_.jid;
    // The owner becomes part of a file name, so a jid that cannot serve as one gives way to a
    // fixed word.
    if (!foundation::safeFileName(owner).isOk())
        owner = "picture";
    return {app_.getImageFileName(owner, time, "big"), app_.getImageFileName(owner, time, "small")};
}

// Of twelve assets the first nine are sent and the rest dropped without a word to onNotStored.
void ChatPictureSender::sendAssets(std::shared_ptr<media::PhotoLibrary> library,
                                   std::vector<media::PhotoAsset> assets, bool original,
                                   std::function<void()> done) {
    if (assets.size() > static_cast<std::size_t>(kMaxPictures))
        assets.resize(kMaxPictures);
    std::vector<std::function<foundation::Result<PreparedPicture>()>> steps;
    const int width = compressedWidth_;
    // The full-screen picture the picker shows: the longer side of the screen in pixels.
    const ui::Screen& screen = ui::Screen::main();
    // A screen of 375 x 667 points at scale 2 asks for 667 * 2 = 1334 pixels.
    const int fullScreen = static_cast<int>(
        std::max(screen.bounds().width(), screen.bounds().height()) * screen.scale());
    for (const auto& asset : assets) {
        // Named here and not inside the step, because newNames uses app_ and conversation_, which
        // the background queue must not touch.
        const PictureFileNames names = newNames();
        // Everything is captured by value, the folder included, so a step can outlive the sender.
        steps.push_back([library, asset, original, width, fullScreen, names,
                         folder = folder_]() -> foundation::Result<PreparedPicture> {
            if (!library)
                return foundation::Status::error("no library");
            if (original) {
                auto bytes = library->representationBytes(asset);
                if (!bytes.isOk() || bytes->empty())
                    return foundation::Status::error("no bytes");
                // Only the small picture is made from this decoding, so a reduced one will do; the
                // big picture is written from the bytes themselves.
                auto picture = decodePicked(*bytes, kSmallDecodePixels);
                if (!picture.isOk())
                    return picture.status();
                return prepareOriginalPicture(*picture, *bytes, folder, names);
            }
            // The library's full-screen picture is the source here, not the file's bytes; it is
            // then brought down to the compressed width.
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
        // newNames in the capture list runs now, on the calling thread, once per picture. No limit
        // of nine is applied on this path.
        steps.push_back([picture = std::move(picture), width = compressedWidth_, names = newNames(),
                         folder = folder_] {
            return prepareCompressedPicture(picture, width, folder, names);
        });
    }
    prepareAll(std::move(steps), std::move(done));
}

void ChatPictureSender::sendSourceImage(media::Image picture, std::string imageData,
                                        std::function<void()> done) {
    // Nothing to send is not a failure: done runs at once, before this call returns, and
    // onNotStored stays silent.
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

// Takes the steps in the order the pictures are to be sent. With no steps, done runs before the
// call returns; otherwise it runs later on the main queue. pending_ is shared with the queued
// blocks so that they can lower it even after the sender is gone.
void ChatPictureSender::prepareAll(
    std::vector<std::function<foundation::Result<PreparedPicture>()>> steps,
    std::function<void()> done) {
    if (steps.empty()) {
        if (done)
            done();
        return;
    }
    *pending_ += static_cast<int>(steps.size());
    const auto sender = lifetime_.of(this);
    // One send order for the whole choice, shared by all its pictures.
    auto order = ChatUploads::newSendOrder();
    auto main = foundation::DispatchQueue::main();
    // One block for the whole choice keeps the pictures in the order picked;
    // each goes to the main thread as soon as its files are written.
    prepareQueue_->async([sender, main, steps = std::move(steps), done = std::move(done),
                          pending = pending_, order, folder = folder_]() mutable {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            auto prepared = steps[i]();
            // Only the last block carries done. Of three pictures, index 2 has it, and as results
            // are posted in sequence it runs after the first two were dealt with, even if the last
            // one failed.
            const bool last = i + 1 == steps.size();
            main->async([sender, pending, order, folder, prepared = std::move(prepared), last,
                         done = last ? done : std::function<void()>()] {
                --*pending;
                const auto self = sender.lock();
                if (!self) {
                    // The chat went away meanwhile: nothing is stored or sent,
                    // the files go, and whoever waits still hears the end.
                    if (prepared.isOk()) {
                        // The error_code form of remove does not throw, and a file that is already
                        // missing is no error to it.
                        std::error_code ec;
                        std::filesystem::remove(folder / prepared->names.big, ec);
                        std::filesystem::remove(folder / prepared->names.small, ec);
                    }
                    if (last && done)
                        done();
                    return;
                }
                // A picture that cannot be read or written (a full disk) is
                // refused and said; the others still go.
                if (prepared.isOk())
                    self->storeAndUpload(*prepared, order);
                else if (self->onNotStored)
                    self->onNotStored();
                if (last && done)
                    done();
            });
        }
    });
}

// Runs on the main thread, one picture at a time in the order picked. The row must be stored
// first, since the later calls all work by the message id that storing yields.
void ChatPictureSender::storeAndUpload(const PreparedPicture& picture,
                                       const std::shared_ptr<ChatUploads::SendOrder>& order) {
    ChatSender::Row row;
    row.style = "2";
    row.queSubtype = "3";
    row.message = kPlaceholder;
    row.bigName = picture.names.big;
    row.smallName = picture.names.small;
    const auto stored = sender_.storeRow(row);
    // Without a row nothing refers to the two files any more, so they are removed before the
    // refusal is told.
    if (stored.outcome != ChatSender::Outcome::Sent) {
        std::error_code ec;
        std::filesystem::remove(folder_ / picture.names.big, ec);
        std::filesystem::remove(folder_ / picture.names.small, ec);
        if (onNotStored)
            onNotStored();
        return;
    }
    sender_.messageStartSending(stored.messageId, 0);
    // Entered in the order before its upload starts, so completeAndSend gets an order that already
    // knows this message.
    ChatUploads::addToOrder(*order, stored.messageId);
    uploads_.completeAndSend(stored.messageId, order);
}

}  // namespace chatcore
