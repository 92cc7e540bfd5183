#pragma once
// The window's share package. This machine has no messenger or microblog
// client, so a share opens a sheet that names the target and shows exactly
// what would be posted (text, link, title); the user can copy it and close
// the sheet. Nothing is posted from here, so the outcome is never success:
// closing reports kNotSharedCode to whoever waits for the answer.

#include <memory>
#include <string>

#include "app/services/SharePackage.h"

namespace ui {
class ViewController;
}

class StandInSharePackage : public SharePackage,
                            public std::enable_shared_from_this<StandInSharePackage> {
  public:
    using TopScreen = std::function<ui::ViewController*()>;
    // The code a closed sheet answers with: the user left, nothing was shared.
    static constexpr int kNotSharedCode = -1;

    explicit StandInSharePackage(TopScreen topScreen) : topScreen_(std::move(topScreen)) {}

    std::string messengerTimelinePlatform() const override { return kSharePlatformWechatTimeline; }
    void post(const std::string& platform, const std::string& text, const ShareContent& content,
              Completion done) override;
    // No account of any platform lives here.
    bool isAuthorised(const std::string&) const override { return false; }
    bool isTokenExpired(const std::string&) const override { return false; }
    // There is no authorisation to drop, so dropping it succeeds.
    void cancelAuthorisation(const std::string&, std::function<void(int code)> done) override {
        if (done)
            done(200);
    }
    void openEditor(const std::string& platform, const std::string& text,
                    Completion done) override;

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

    TopScreen topScreen_;
    std::shared_ptr<ui::ViewController> sheet_;
    std::string platform_;
    std::string shown_;
    Completion done_;
};
