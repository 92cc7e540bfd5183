#pragma once
// The social share package: posting to an instant messenger's chat or
// timeline and to microblog platforms, and the platforms' authorisation. No
// such package exists on this machine; RecordingSharePackage keeps what was
// asked, answers success, and tells a listener (the window shows a hint).

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/services/DeviceServices.h"

// Platform names the app itself tells apart.
inline constexpr const char* kSharePlatformSina = "sina";
inline constexpr const char* kSharePlatformTencent = "tencent";
inline constexpr const char* kSharePlatformWechatSession = "wxsession";
inline constexpr const char* kSharePlatformWechatTimeline = "wxtimeline";

// What a messenger post carries besides its text.
struct ShareContent {
    std::string identifier;
    // 1 plain text, 4 a card with a link.
    int messageType = 1;
    // Resource of a card: type 1 is a picture at `resourceUrl`.
    std::optional<int> resourceType;
    std::string resourceUrl;
    std::string link;
    std::optional<std::string> title;
    // The link and title go to the timeline data rather than the chat data.
    bool toTimeline = false;
};

struct ShareResponse {
    int code = 0;  // 200 success
    // Platforms the response's data names, first one first.
    std::vector<std::string> platforms;
};

class SharePackage {
  public:
    using Completion = std::function<void(const ShareResponse&)>;

    virtual ~SharePackage() = default;

    virtual std::string messengerTimelinePlatform() const = 0;
    virtual void post(const std::string& platform, const std::string& text,
                      const ShareContent& content, Completion done) = 0;
    virtual bool isAuthorised(const std::string& platform) const = 0;
    virtual bool isTokenExpired(const std::string& platform) const = 0;
    virtual void cancelAuthorisation(const std::string& platform,
                                     std::function<void(int code)> done) = 0;
    // Opens the package's share editor on `text`; `done` hears the outcome.
    virtual void openEditor(const std::string& platform, const std::string& text,
                            Completion done) = 0;
};

class RecordingSharePackage : public SharePackage, public RecordingServiceLog {
  public:
    struct Post {
        std::string platform;
        std::string text;
        ShareContent content;
    };

    // Canned answers.
    int postCode = 200;
    int cancelCode = 200;
    std::set<std::string> authorised;
    std::set<std::string> expired;

    std::string messengerTimelinePlatform() const override { return kSharePlatformWechatTimeline; }
    void post(const std::string& platform, const std::string& text, const ShareContent& content,
              Completion done) override {
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({platform, text, content});
        }
        record("share " + platform);
        if (done)
            done({postCode, {platform}});
    }
    bool isAuthorised(const std::string& platform) const override {
        return authorised.count(platform) > 0;
    }
    bool isTokenExpired(const std::string& platform) const override {
        return expired.count(platform) > 0;
    }
    void cancelAuthorisation(const std::string& platform,
                             std::function<void(int code)> done) override {
        record("cancel " + platform);
        if (done)
            done(cancelCode);
    }
    void openEditor(const std::string& platform, const std::string& text,
                    Completion done) override {
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({platform, text, {}});
        }
        record("editor " + platform);
        if (done)
            done({postCode, {platform}});
    }

    std::vector<Post> posts() const {
        std::lock_guard lock(mutex_);
        return posts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Post> posts_;
};
