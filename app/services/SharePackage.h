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
#include "platform/foundation/Json.h"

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

// Codes of the package's answers besides 200.
inline constexpr int kShareNetworkErrorCode = 5050;

// The answer to a request for the user's social accounts. Another kind of
// answer than the accounts one carries nothing the app reads.
struct SocialAccountsReply {
    bool isAccountsReply = true;
    int code = 0;  // 200: `accounts` holds them
    // platform -> {"usid", "nickname"}
    foundation::Json accounts = foundation::Json::object();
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
    // Shows the platform's authorisation page over the app; `done` hears
    // the code (200 authorised, kShareNetworkErrorCode, anything else the
    // person left) and the platform.
    virtual void presentAuthorisation(const std::string& platform,
                                      std::function<void(int code, const std::string& platform)>
                                          done) = 0;
    // The user ids of the accounts the package holds an authorisation for.
    virtual void requestSocialAccounts(std::function<void(const SocialAccountsReply&)> done) = 0;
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
    // What the authorisation page and the accounts request answer; an
    // authorisation held back (`holdAuthorisation`) waits in `pendingAuthorisation`.
    int authoriseCode = 200;
    bool holdAuthorisation = false;
    std::function<void(int, const std::string&)> pendingAuthorisation;
    std::string pendingPlatform;
    SocialAccountsReply accountsReply;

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

    void presentAuthorisation(const std::string& platform,
                              std::function<void(int, const std::string&)> done) override {
        record("authorise " + platform);
        if (holdAuthorisation) {
            pendingAuthorisation = std::move(done);
            pendingPlatform = platform;
            return;
        }
        if (authoriseCode == 200)
            authorised.insert(platform);
        if (done)
            done(authoriseCode, platform);
    }
    void requestSocialAccounts(std::function<void(const SocialAccountsReply&)> done) override {
        record("accounts");
        if (done)
            done(accountsReply);
    }

    std::vector<Post> posts() const {
        std::lock_guard lock(mutex_);
        return posts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Post> posts_;
};
