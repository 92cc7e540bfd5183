#pragma once
// What the community's screens need around them: the forum, the user, the
// prompts, the defaults, the one voice-clip cache and how to open screens of
// other modules. Every member may be left empty; resolved() fills in the
// app's own (the voice clips are the app wiring's to give).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "community/CommunityServer.h"
#include "platform/ui/Image.h"

class MySingleton;
class UserPrompts;
namespace foundation {
class NotificationCenter;
class UserDefaults;
}
namespace media {
class VoiceClipCache;
}
namespace ui {
class ViewController;
}

namespace ui {
class View;
}

namespace community {

// The voice clip view of a downloaded clip (the questions' clip view in the
// app), and how to stop and take one away.
struct VoiceClipViews {
    std::function<std::shared_ptr<ui::View>(const std::string& path)> make;
    std::function<void(ui::View& clip)> remove;
};

struct CommunityContext {
    MySingleton* app = nullptr;
    std::shared_ptr<CommunityServer> server;
    // The one voice-clip cache and its clip views; without them voice
    // attachments show their placeholders.
    std::shared_ptr<media::VoiceClipCache> voices;
    VoiceClipViews clipViews;
    foundation::NotificationCenter* center = nullptr;
    foundation::UserDefaults* defaults = nullptr;
    std::shared_ptr<UserPrompts> prompts;
    // The square question's detail (defaults to the community's own).
    std::function<std::shared_ptr<ui::ViewController>(const CommunityContext& context,
                                                       const std::string& questionId)>
        makeSquareDetail;
    // The forum tab ("八卦") and its new-post form (default the community's
    // own).
    std::function<std::shared_ptr<ui::ViewController>(const CommunityContext& context)> makeForumTab;
    std::function<std::shared_ptr<ui::ViewController>(const CommunityContext& context)> makeNewPost;
    // The user's own posts ("我的八卦"; default the community's own).
    std::function<std::shared_ptr<ui::ViewController>(const CommunityContext& context)> makeMyPosts;

    // The uploads of the new post's pictures: a list of upload objects one
    // at a time, each stored file's id, then the list's end; the download
    // address of stored files; the folder the pictures are written to.
    using UploadedFile = std::function<void(const foundation::Json& object,
                                            const std::optional<std::string>& fileId)>;
    std::function<void(const foundation::Json& objects, UploadedFile fileDone,
                       std::function<void(const foundation::Status& error)> listDone)>
        upload;
    std::function<std::string()> fileDownloadBase;
    std::function<std::string()> uploadFolder;
    // The first frame of a video on the file server, made in the background
    // and handed to `done` on the main queue (not at all when it cannot be
    // made); default the services singleton's, for download addresses only.
    using VideoStill = std::function<void(const std::string& url, std::function<void(const ui::Image&)> done)>;
    VideoStill videoStill;

    CommunityContext resolved() const;
    std::string mobile() const;

    // "温馨提示" / message / "确定".
    void alert(const std::string& message) const;
    void alert(const std::string& title, const std::string& message) const;
    // The short hint that goes by itself.
    void toast(const std::string& text) const;
    void waitingStart(const std::string& text = {}) const;
    void waitingEnd() const;
    // The alert of a failed forum call: the connection text after an error,
    // the reply's `desc`, or the busy text.
    void alertFailure(const foundation::Json& reply, const foundation::Status& error) const;
};

}  // namespace community
