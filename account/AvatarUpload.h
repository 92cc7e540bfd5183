#pragma once
// Sending a newly picked picture as the user's own avatar: the picture is
// brought to a 110 by 110 box, sent as Base64 JPEG with
// JsonSetPersonalPicture, and when the server accepts it the rounded
// picture is written to the user's avatar file and the server's time stamp
// kept. A picture picked while one is under way goes after it, so the last
// pick wins. The screens that change the avatar (the nickname step, the own
// person card) each own one of these and show its outcome.

#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"

class MySingleton;

namespace account {

inline constexpr double kAvatarSide = 110;

class AvatarUploadHost {
  public:
    virtual ~AvatarUploadHost() = default;
    // JsonSetPersonalPicture; its answer comes as JsonSetPersonalPictureNotice.
    virtual void sendPersonalPicture(const foundation::Json& input) = 0;
    virtual void uploadWaitingStart(const std::string& text) = 0;
    virtual void uploadWaitingEnd() = 0;
};

class AvatarUpload {
  public:
    AvatarUpload(MySingleton& app, AvatarUploadHost& host) : app_(app), host_(host) {}

    void didPickAvatar(const ui::Image& picture);

    struct Outcome {
        bool accepted = false;
        // What to tell the user.
        std::string message;
        // Accepted: the rounded picture now in the avatar file, and its Base64 as sent.
        ui::Image avatar;
        std::string base64;
    };
    // The server's answer to our upload; nothing when no upload of ours was
    // under way, or when the answer only lets the next picked picture go.
    std::optional<Outcome> JsonSetPersonalPictureNotice(const foundation::Json& notice);
    bool isUploading() const { return uploading_.has_value(); }

  private:
    void send(std::string base64);

    MySingleton& app_;
    AvatarUploadHost& host_;
    std::optional<std::string> uploading_;
    std::optional<std::string> nextUpload_;
};

}  // namespace account
