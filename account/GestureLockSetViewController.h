#pragma once
// The setting screen: a new gesture pattern drawn twice. The first drawing is
// kept; an equal second one is stored for the signed-in number and tells the
// delegate; a different one starts over. A pattern that cannot be stored
// (no signed-in number, or encryption failing) is reported on the screen and
// nothing completes, so the app never runs behind a lock it cannot check.

#include <memory>
#include <optional>
#include <string>

#include "account/AccountContext.h"
#include "account/GestureLockView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace account {

class GestureLockSetDelegate {
  public:
    virtual ~GestureLockSetDelegate() = default;
    // The new pattern is stored.
    virtual void GestureLockSetComplete() = 0;
    // The skip button.
    virtual void GestureLockSetCancel() = 0;
};

inline constexpr const char* kGestureLockSetTitle = "请设置手势密码";
inline constexpr const char* kGestureLockConfirmTitle = "请确认手势密码";
inline constexpr const char* kGestureLockMismatchTitle = "密码不一致，请重新设置";
inline constexpr const char* kGestureLockSaveFailedTitle = "手势密码保存失败，请重新设置";
inline constexpr const char* kGestureLockSkipTitle = "暂不设置";

class GestureLockSetViewController : public ui::ViewController, public GestureLockViewDelegate {
  public:
    explicit GestureLockSetViewController(AccountContext context = {});

    // Held weakly.
    void setDelegate(std::weak_ptr<GestureLockSetDelegate> delegate) {
        Delegate_ = std::move(delegate);
    }
    // Shows the skip button.
    bool isCancelEnable() const { return isCancelEnable_; }
    void setIsCancelEnable(bool enable) { isCancelEnable_ = enable; }
    // The first drawing, until it is confirmed.
    const std::optional<std::string>& passcode() const { return passcode_; }

    GestureLockView* lockView() const { return lockView_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::Button* cancelSetBtn() const { return cancelSetBtn_.get(); }
    ui::ImageView* logoImageView() const { return logoImageView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // --- Actions ---
    void gestureLockViewDidEndWithPasscode(GestureLockView& view,
                                           const std::string& passcode) override;
    void onClickCancelSet();

  private:
    AccountContext context_;
    std::weak_ptr<GestureLockSetDelegate> Delegate_;
    bool isCancelEnable_ = false;
    std::optional<std::string> passcode_;
    std::shared_ptr<GestureLockView> lockView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> cancelSetBtn_;
    std::shared_ptr<ui::ImageView> logoImageView_;
};

}  // namespace account
