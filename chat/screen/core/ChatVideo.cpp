/*
 * Sends a video as one chain: a clip is exported into the video folder, a preview is cut from the
 * source, a row naming the files is stored, and only the row's id goes on to the uploads. Playing
 * starts from the stored row and takes the first source that serves: the exported file, a copy
 * fetched earlier, a download still growing, or a complete download. Work that ends later comes
 * back through callbacks bound to lifetime_. Some members of parts_ may be absent, but app and
 * sender are used unchecked and have to be set.
 */
#include "chat/screen/core/ChatVideo.h"

#include <filesystem>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatUploads.h"
#include "media/MoviePlayerViewController.h"
#include "media/TDShowSysImagePicker.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/NavigationController.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;

namespace {

// Besides the URL columns, the preview's name column gets this word when no preview could be
// written, and playVideo compares against it.
constexpr const char* kPlaceholder = "kovara";

// Cuts at the last dot only, so "a.b.jpg" gives "a.b"; a name without a dot comes back whole.
std::string stemOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

ChatVideo::ChatVideo(ChatVideoParts parts) : parts_(std::move(parts)) {}

// Ended here, before any member is destroyed, because the bound callbacks reach into parts_.
ChatVideo::~ChatVideo() {
    lifetime_.end();
}

// A question's rows are looked up with the question id as well. Without a store the answer is an
// empty row, which playVideo turns into null because its big URL is empty.
MessageInfo ChatVideo::readRecord(const std::string& messageId) const {
    auto db = parts_.store ? parts_.store() : nullptr;
    if (!db)
        return {};
    const auto& c = *parts_.conversation;
    return c.isQuestion() ? db->TDGetOneMessageInfoByID(messageId, c.queId) : db->GetOneMessageInfoByID(messageId);
}

void ChatVideo::onClickSendMedia() {
    auto* nav = parts_.navigation ? parts_.navigation() : nullptr;
    if (!nav)
        return;
    // Made on the first use and kept as a member, so later taps reuse the same chooser.
    if (!chooser_)
        chooser_ = std::make_shared<photos::TDShowSysImagePicker>();
    chooser_->showTDOnPickerViewControllerOnViewController(
        nav->topViewController(), lifetime_.bind(this, [](ChatVideo& self, const std::string& kind,
                                                          const photos::ImagePickerInfo* info) {
            if (!info)
                return;
            if (kind == "video")
                self.sendVideoMessage(info->UIImagePickerControllerMediaURL);
            else if (kind == "image" && self.parts_.alert)
                self.parts_.alert("请从“图片”发送照片");
        }));
}

void ChatVideo::sendVideoMessage(const std::string& videoURL,
                                 std::function<void(const std::optional<std::string>&)> done) {
    MySingleton& app = *parts_.app;
    // The folders the uploads read the files from.
    ChatFileService* folders = parts_.uploads ? parts_.uploads->files() : nullptr;
    const std::string pictureFolder = folders ? folders->pictureFolder() : app.getImageInfoPath();
    const std::string videoFolder = folders ? folders->videoFolder() : app.TDGetVideoFileDocument();
    // The export runs on the video queue; the rest continues here on the main queue.
    app.encodeVideoBySourceURL(
        videoURL, videoFolder,
        lifetime_.bind(this, [videoURL, pictureFolder, videoFolder, done](
                                 ChatVideo& self, const std::optional<std::string>& name) {
            if (!name) {
                // A failed export stores, sends and shows nothing.
                if (done)
                    done(std::nullopt);
                return;
            }
            MySingleton& app = *self.parts_.app;
            // The preview: the source's first picture as JPEG, under a name no
            // other preview of the same second has.
            const std::string previewName =
                MySingletonTDVideo::reserveUniqueFileName(pictureFolder, stemOf(app.TDGetPreviewImageName()), ".jpg");
            bool previewWritten = false;
            if (!previewName.empty()) {
                const media::Image still = app.getVideoThumbImageByUrl(videoURL);
                if (!still.isNull()) {
                    if (auto jpeg = media::jpegRepresentation(still, 0.8))
                        previewWritten = static_cast<bool>(foundation::files::writeAtomically(
                            std::filesystem::path(pictureFolder) / previewName, *jpeg));
                }
                // The reserved name must not stay behind as a file without a usable picture. The
                // error_code overload keeps a failed removal from throwing, and the video is sent
                // without a preview.
                if (!previewWritten) {
                    std::error_code ec;
                    std::filesystem::remove(std::filesystem::path(pictureFolder) / previewName, ec);
                }
            }
            // Measured on the exported file, not on the source, since the export is what gets
            // uploaded.
            const std::int64_t size = app.fileSizeAtPath((std::filesystem::path(videoFolder) / *name).string());
            ChatSender::Row row;
            row.style = "0005";
            row.queSubtype = "5";
            row.message = kPlaceholder;
            // Until an upload replaces it with a file id, this column holds the bare local name,
            // which playVideo joins to the video folder.
            row.bigURL = *name;
            row.smallURL = kPlaceholder;
            row.bigName = std::to_string(size);
            row.smallName = previewWritten ? previewName : std::string(kPlaceholder);
            // The row has to exist before the uploads start, because they receive nothing but its
            // id. If storing fails, the user sees the reason and `done` gets nothing, as after a
            // failed export.
            const auto stored = self.parts_.sender->storeRow(row);
            if (stored.outcome != ChatSender::Outcome::Sent) {
                if (self.parts_.alert)
                    self.parts_.alert(ChatSender::alertText(stored.outcome));
                if (done)
                    done(std::nullopt);
                return;
            }
            self.parts_.sender->messageStartSending(stored.messageId, 0);
            if (self.parts_.uploads)
                self.parts_.uploads->completeAndSend(stored.messageId);
            // Reports that the row is stored and its uploads were started, not that they
            // succeeded; a refusal later shows only in the row's status.
            if (done)
                done(stored.messageId);
        }));
}

std::shared_ptr<photos::MoviePlayerViewController> ChatVideo::present(const std::string& url) {
    auto player = std::make_shared<photos::MoviePlayerViewController>(url);
    // Without a navigation controller the player is still made and returned, just not shown.
    if (auto* nav = parts_.navigation ? parts_.navigation() : nullptr)
        nav->presentViewController(player, true);
    return player;
}

std::shared_ptr<photos::MoviePlayerViewController> ChatVideo::playVideo(const MessageInfo& tapped) {
    // Read afresh, because the uploads may have changed the URL columns since the tapped copy was
    // made.
    const MessageInfo row = readRecord(textOf(tapped.mMessageID));
    const std::string big = textOf(row.mBigImageOrRecordURL);
    const std::string videoFolder = parts_.app->TDGetVideoFileDocument();
    if (big.empty() || big == kPlaceholder)
        return nullptr;
    // An own video plays from its exported file while it has one.
    if (textOf(row.mFrom) == "1") {
        // A name that cannot be joined, or a file that is not there, falls through to the steps
        // below.
        if (auto path = foundation::safeJoin(videoFolder, big); path && std::filesystem::exists(*path))
            return present(path->string());
    }
    if (textOf(row.mSmallImageURL) == kPlaceholder && textOf(row.mFrom) == "1")
        return nullptr;  // not uploaded and no file: nothing to play
    // A received (or uploaded) video is fetched once into the video folder,
    // under a name made from its message id.
    const std::string id = textOf(row.mMessageID);
    // The name depends on the message id alone, so id "v-2" gives "video_v-2.mp4" on every tap and
    // the next one finds the fetched file.
    auto name = foundation::safeFileName("video_" + id + ".mp4");
    if (!name)
        return nullptr;
    const auto local = std::filesystem::path(videoFolder) / *name;
    if (std::filesystem::exists(local))
        return present(local.string());
    // A missing transfer also ends in no URL, so parts_.files is known to be set from here on.
    auto url = parts_.files ? parts_.files->downloadURL(big) : std::nullopt;
    if (!url)
        return nullptr;
    const auto video = lifetime_.of(this);
    auto failed = video.bind([](ChatVideo& self, const foundation::Status&) {
        if (self.parts_.alert)
            self.parts_.alert("下载失败");
    });
    // Where the transfer tells how far it got, the player starts on the
    // bytes as they arrive; the finished file lands in the folder all the same.
    if (auto growing = parts_.files->downloadGrowing(*url, videoFolder, *name, {}, failed)) {
        auto player = std::make_shared<photos::MoviePlayerViewController>(*url, growing);
        if (auto* nav = parts_.navigation ? parts_.navigation() : nullptr)
            nav->presentViewController(player, true);
        return player;
    }
    // Null goes back to the caller now; the player is presented by the success callback once the
    // file is complete.
    parts_.files->download(*url, videoFolder, *name,
                           video.bind([local](ChatVideo& self) { self.present(local.string()); }),
                           failed);
    return nullptr;
}

}  // namespace chatcore
