#pragma once
// The window's share package. This machine has no messenger or microblog
// client, so a share opens a sheet that names the target and shows exactly
// what would be posted (text, link, title); the user can copy it and close
// the sheet. Nothing is posted from here, so the outcome is never success:
// closing reports kNotSharedCode to whoever waits for the answer.
//
// Authorisation is real where a service is given (`Sender`, the stack's
// stand-in authorising service): a sheet takes the microblog account's name
// and password in place of the platform's own web page, and the token it
// gets back lives in memory for this run. Without a service the sheet says
// so and nothing is authorised.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Result.h"

#include "app/services/SharePackage.h"
#include "app/services/SharePackageSetup.h"

namespace ui {
class Label;
class TextField;
class ViewController;
}

class StandInSharePackage : public SharePackage,
                            public SharePackageSetup,
                            public std::enable_shared_from_this<StandInSharePackage> {
  public:
    using TopScreen = std::function<ui::ViewController*()>;
    // The code a closed sheet answers with: the user left, nothing was shared.
    static constexpr int kNotSharedCode = -1;

    // Posts a JSON body to the authorising service's `method` ("authorize",
    // "accounts") and hands back the reply object or the transport error.
    using Sender = std::function<void(const std::string& method, const foundation::Json& body,
                                      std::function<void(foundation::Result<foundation::Json>)>)>;

    explicit StandInSharePackage(TopScreen topScreen, Sender sender = nullptr)
        : topScreen_(std::move(topScreen)), sender_(std::move(sender)) {}

    std::string messengerTimelinePlatform() const override { return kSharePlatformWechatTimeline; }
    void post(const std::string& platform, const std::string& text, const ShareContent& content,
              Completion done) override;
    // Authorised: a token of this run for the platform.
    bool isAuthorised(const std::string& platform) const override {
        return tokens_.count(platform) > 0;
    }
    bool isTokenExpired(const std::string&) const override { return false; }
    // There is no authorisation to drop, so dropping it succeeds.
    void cancelAuthorisation(const std::string&, std::function<void(int code)> done) override {
        if (done)
            done(200);
    }
    void openEditor(const std::string& platform, const std::string& text,
                    Completion done) override;

    void presentAuthorisation(const std::string& platform,
                              std::function<void(int, const std::string&)> done) override;
    void requestSocialAccounts(std::function<void(const SocialAccountsReply&)> done) override;

    // The authorisation sheet's fields and buttons.
    ui::TextField* accountField() const { return accountField_.get(); }
    ui::TextField* passwordField() const { return passwordField_.get(); }
    ui::Label* authorisationStatus() const { return authorisationStatus_.get(); }
    void submitAuthorisation();
    void cancelAuthorisationSheet();

    // The sheet on screen, if any; what it shows; what its buttons do.
    ui::ViewController* sheet() const { return sheet_.get(); }
    const std::string& shownText() const { return shown_; }
    void copyContent();
    void close();

    // The name a person knows the platform by.
    static std::string platformTitle(const std::string& platform);

  private:
    void show(const std::string& platform, const std::string& text, const ShareContent* content,
              Completion done);

    void finishAuthorisation(int code);

    TopScreen topScreen_;
    Sender sender_;
    std::map<std::string, std::string> tokens_;  // platform -> token
    std::shared_ptr<ui::TextField> accountField_;
    std::shared_ptr<ui::TextField> passwordField_;
    std::shared_ptr<ui::Label> authorisationStatus_;
    std::function<void(int, const std::string&)> authorised_;
    bool authorising_ = false;
    std::shared_ptr<ui::ViewController> sheet_;
    std::string platform_;
    std::string shown_;
    Completion done_;
};
