#include "account/AvatarUpload.h"

#include <filesystem>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {
std::string textMember(const Json& notice, const char* member) {
    return foundation::jsonMemberString(notice, member).value_or("");
}
}  // namespace

void AvatarUpload::didPickAvatar(const ui::Image& picture) {
    const ui::Image scaled =
        app_.scaleImage(picture, static_cast<int>(kAvatarSide), static_cast<int>(kAvatarSide));
    std::string base64 = app_.image2String(scaled);
    if (base64.empty())
        return;
    if (uploading_) {
        nextUpload_ = std::move(base64);
        return;
    }
    send(std::move(base64));
}

void AvatarUpload::send(std::string base64) {
    uploading_ = base64;
    host_.sendPersonalPicture(
        Json{{"147_photo_type", "jpg"}, {"147_photo_content", std::move(base64)}});
    host_.uploadWaitingStart(localizedString("请稍候..."));
}

std::optional<AvatarUpload::Outcome> AvatarUpload::JsonSetPersonalPictureNotice(const Json& notice) {
    if (!uploading_)
        return std::nullopt;
    std::string sent = std::move(*uploading_);
    uploading_.reset();
    host_.uploadWaitingEnd();
    // A picture picked while this one was under way goes next; its own
    // answer decides what the user is told.
    if (nextUpload_) {
        std::string next = std::move(*nextUpload_);
        nextUpload_.reset();
        send(std::move(next));
        return std::nullopt;
    }
    Outcome outcome;
    const std::string status = noticeStatusOf(notice);
    if (status == "0") {
        const ui::Image picture = app_.string2Image(sent);
        outcome.avatar =
            app_.createRoundedRectImage(picture, ui::Size{picture.width(), picture.height()});
        // PNG data under the ".jpg" name every avatar reader uses.
        if (auto png = media::pngRepresentation(outcome.avatar)) {
            const auto file = std::filesystem::path(app_.getSpecialImagePath()) /
                              app_.getUserAvatarImageName("jpg");
            (void)foundation::files::writeAtomically(file, *png);
        }
        app_.userDefaults().set(kUserTimeStampKey, textMember(notice, "json_notice_timestamp"));
        outcome.accepted = true;
        outcome.base64 = std::move(sent);
        outcome.message = localizedString("头像设置成功!");
        return outcome;
    }
    outcome.message = localizedString("操作失败!");
    if (status == kJsonRequestError)
        outcome.message = localizedString("连接失败，请检查你的网络设置。");
    else if (status == "1")
        outcome.message = localizedString("设置头像失败，请检查您的网络设置。");
    else if (status == "2")
        outcome.message = localizedString("图片类型错误!");
    else if (status == "3")
        outcome.message = localizedString("头像图片过大!");
    return outcome;
}

}  // namespace account
