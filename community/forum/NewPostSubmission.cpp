/*
 * Takes a forum post from the entry checks through JPEG files on disk and two upload passes to one
 * server call. A post with pictures goes from start to uploadList, which runs for the thumbnails
 * and then calls itself for the full pictures; a post without any goes straight to finish. finish
 * pairs the collected addresses and send passes them to the server. One shared Upload record
 * carries the entry and the addresses across the asynchronous steps. After a failed upload or a
 * server reply, running_ is cleared before done is called, so done may start the next attempt.
 */
#include "community/forum/NewPostSubmission.h"

#include <filesystem>

#include "app/MySingleton.h"
#include "app/MySingletonDocumentType.h"
#include "net/ReplyCheck.h"
#include "net/UploadObject.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Screen.h"

namespace community {

using foundation::Json;
using foundation::Status;

namespace {

// An id of 10 characters such as "group1/M00" is refused; one of 11 goes on to be parsed.
constexpr std::size_t kMinFileIdLength = 11;
constexpr const char* kUploadLabel = "camera_image";

std::string failedText() { return foundation::localizedString("吐槽失败，请重新填写!"); }

std::string pictureFailedText(int picture) {
    return "第" + std::to_string(picture) + "张图片上传失败，请重新提交";
}

}  // namespace

// Shared by the callbacks of both passes, so it outlives start. The two address lists have one
// slot per picture, and an empty string in a slot means no address has been stored for that
// picture.
struct NewPostSubmission::Upload {
    std::string text;
    bool anonymous = false;
    std::size_t count = 0;
    std::vector<PostPicture> pictures;
    std::vector<std::string> thumbnails, originals;
    std::function<void()> uploaded;
    Done done;
};

NewPostSubmission::NewPostSubmission(CommunityContext context) : context_(context.resolved()) {}

// The order picks the message. The limit comes first, then a single picture makes the text
// optional. Empty text has to be tested before blank text, because find_first_not_of returns npos
// for both.
std::optional<std::string> NewPostSubmission::refusal(const std::string& text, std::size_t pictures) {
    if (pictures > kMaxPictures)
        return foundation::localizedString("最多可以选择9张图片");
    if (pictures > 0)
        return std::nullopt;
    if (text.empty())
        return foundation::localizedString("吐槽内容和图片不能同时为空！");
    if (text.find_first_not_of(' ') == std::string::npos)
        return foundation::localizedString("吐槽内容不能仅仅是空格!");
    return std::nullopt;
}

std::optional<std::string> NewPostSubmission::downloadAddress(const std::string& base, const std::string& fileId) {
    if (fileId.size() < kMinFileIdLength)
        return std::nullopt;
    std::string rest = MySingletonDocumentType::getFileURLBySourceURL(fileId);
    // base and rest are joined without a separator, so the slash between them must come from base
    // alone.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    if (rest.empty())
        return std::nullopt;
    return base + rest;
}

// Returns one upload object per picture, in order. The first picture that cannot be encoded or
// written ends the loop: its place, counted from 1, goes into *failed and a null Json is returned.
// *failed is left alone on success, so the caller must set it to 0 beforehand.
Json NewPostSubmission::writeFiles(const std::vector<PostPicture>& pictures, bool full, int* failed) {
    MySingleton& app = *context_.app;
    const std::string folder = context_.uploadFolder ? context_.uploadFolder() : app.getTDTmpFileDocument();
    // Twice the screen's width in points, the height in proportion.
    const int width = static_cast<int>(ui::Screen::main().bounds().size.width * 2);
    Json objects = Json::array();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const ui::Image& source = full ? pictures[i].full : pictures[i].thumbnail;
        // A null image skips the scaling and is turned into an error result below, so it is
        // reported by its place like a failed write.
        const ui::Image scaled = source.isNull() ? source : app.scaleImage(source, width, 1 << 20);
        const std::string name = app.getImageFileName(
            app.getUserMobile(), app.getFileNameTimeString(foundation::Date::now()), "big");
        auto jpeg = scaled.isNull() ? foundation::Result<std::string>(Status::error("no picture"))
                                    : media::jpegRepresentation(scaled, 0.9);
        if (!jpeg || !foundation::files::writeAtomically(std::filesystem::path(folder) / name, *jpeg).isOk()) {
            *failed = static_cast<int>(i) + 1;
            return Json();
        }
        // The index travels with the file and comes back in the file callback, where it selects
        // the address slot.
        objects.push_back({{net::kUploadFileDocumentKey, folder},
                           {net::kUploadFileNameKey, name},
                           {net::kUploadFileTypeKey, kUploadLabel},
                           {kPictureIndexKey, std::to_string(i)}});
    }
    return objects;
}

void NewPostSubmission::start(const std::string& text, bool anonymous, const std::vector<PostPicture>& pictures,
                              std::function<void()> uploaded, Done done) {
    if (running_)
        return;
    // A refusal calls done before running_ is set, so a corrected entry can be started at once.
    if (auto why = refusal(text, pictures.size()))
        return done({Outcome::Kind::kRefused, *why, 0});
    running_ = true;
    auto upload = std::make_shared<Upload>();
    upload->text = text;
    upload->anonymous = anonymous;
    upload->count = pictures.size();
    upload->pictures = pictures;
    upload->thumbnails.resize(pictures.size());
    upload->originals.resize(pictures.size());
    upload->uploaded = std::move(uploaded);
    upload->done = std::move(done);
    if (pictures.empty())
        return finish(upload);
    uploadList(upload, false);
}

// One pass over all pictures. The object must be owned by a shared_ptr, since shared_from_this
// throws otherwise.
void NewPostSubmission::uploadList(const std::shared_ptr<Upload>& upload, bool full) {
    int failed = 0;
    const Json objects = writeFiles(upload->pictures, full, &failed);
    if (failed) {
        running_ = false;
        return upload->done({Outcome::Kind::kUploadFailed, pictureFailedText(failed), failed});
    }
    const std::string base = context_.fileDownloadBase ? context_.fileDownloadBase() : std::string();
    // The uploads keep the submission: leaving the form does not stop them.
    auto self = shared_from_this();
    // Each pass has its own flag. A second end of the same list would otherwise start another pass
    // or send the post twice.
    auto answered = std::make_shared<bool>(false);
    context_.upload(
        objects,
        [upload, full, base](const Json& object, const std::optional<std::string>& fileId) {
            const auto index = foundation::jsonMemberInteger(object, kPictureIndexKey);
            // Checked before it is used as a subscript: with two pictures only 0 and 1 are
            // accepted.
            if (!index || *index < 0 || static_cast<std::size_t>(*index) >= upload->count)
                return;
            auto& list = full ? upload->originals : upload->thumbnails;
            // An unusable or absent id leaves the slot empty, and the end of the list finds it
            // there.
            if (auto address = downloadAddress(base, fileId.value_or(std::string())))
                list[static_cast<std::size_t>(*index)] = *address;
        },
        [self, upload, full, answered](const Status& error) {
            if (*answered)
                return;
            *answered = true;
            const auto& list = full ? upload->originals : upload->thumbnails;
            // A gap in a list that ended well is blamed on its first empty slot; a gap in a list
            // that ended with an error gets the general text and picture 0.
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i].empty()) {
                    self->running_ = false;
                    const int picture = static_cast<int>(i) + 1;
                    return upload->done({Outcome::Kind::kUploadFailed,
                                         error.isOk() ? pictureFailedText(picture) : failedText(),
                                         error.isOk() ? picture : 0});
                }
            }
            // An error fails the pass even when every slot is filled.
            if (!error.isOk()) {
                self->running_ = false;
                return upload->done({Outcome::Kind::kUploadFailed, failedText(), 0});
            }
            if (!full)
                return self->uploadList(upload, true);
            self->finish(upload);
        });
}

// Reached with every slot filled, or with no pictures, when pic_url becomes an empty array and
// uploaded still runs.
void NewPostSubmission::finish(const std::shared_ptr<Upload>& upload) {
    Json pairs = Json::array();
    for (std::size_t i = 0; i < upload->count; ++i)
        pairs.push_back({{"thumbnail", upload->thumbnails[i]}, {"original", upload->originals[i]}});
    if (upload->uploaded)
        upload->uploaded();
    send(upload->text, upload->anonymous, pairs, upload->done);
}

void NewPostSubmission::send(const std::string& text, bool anonymous, const Json& pictures, Done done) {
    // The reply may arrive after the submission is gone, so members are touched only through the
    // locked pointer, while done is held by value and runs either way.
    auto weak = ui::alive(this);
    context_.server->call(net::RestOp::kAddContent,
                          {{"content", text}, {"pic_url", pictures}, {"Is_anonymity", anonymous ? "1" : "0"}},
                          [weak, done](const Json& reply, const Status& error) {
                              auto self = weak.lock();
                              if (self)
                                  self->running_ = false;
                              if (isForumSuccess(reply, error)) {
                                  if (self && self->context_.center)
                                      self->context_.center->post(kTalkPostSentNotice);
                                  return done({Outcome::Kind::kSent, foundation::localizedString("吐槽成功"), 0});
                              }
                              const std::string message = net::checkReply(reply, error).message(
                                  foundation::localizedString(net::kNetworkFailureText),
                                  foundation::localizedString(net::kServerBusyText));
                              done({Outcome::Kind::kSendFailed, message, 0});
                          });
}

}  // namespace community
