#pragma once
// The lock screen: asks for the gesture pattern of the signed-in number. A
// right pattern tells the delegate (the application delegate, which replaces
// or dismisses the screen); a wrong one only changes the title, with no limit
// on tries. "忘记手势密码" gives up: it signs out and discards the pattern.
// When nothing readable is stored, no drawing opens the lock.

#include <memory>
#include <string>

#include "account/AccountContext.h"
#include "account/GestureLockView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace account {

class GestureLockDelegate {
  public:
    virtual ~GestureLockDelegate() = default;
    // The right pattern was drawn.
    virtual void GestureLockComplete() = 0;
    // The not-now button.
    virtual void GestureLockCancel() = 0;
};

inline constexpr const char* kGestureLockTitle = "请输入手势密码";
inline constexpr const char* kGestureLockWrongTitle = "密码错误，请重新输入";
inline constexpr const char* kGestureLockForgotTitle = "忘记手势密码";
inline constexpr const char* kGestureLockNotNowTitle = "暂不修改";

class GestureLockViewController : public ui::ViewController, public GestureLockViewDelegate {
  public:
    explicit GestureLockViewController(AccountContext context = {});

    // Held weakly.
    void setDelegate(std::weak_ptr<GestureLockDelegate> delegate) {
        Delegate_ = std::move(delegate);
    }
    bool isCancelEnable() const { return isCancelEnable_; }
    void setIsCancelEnable(bool enable) { isCancelEnable_ = enable; }
    // Presented modally (true) or the window's root (false).
    bool isPresentView() const { return isPresentView_; }
    void setIsPresentView(bool present) { isPresentView_ = present; }

    GestureLockView* lockView() const { return lockView_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::Button* reLoginBtn() const { return reLoginBtn_.get(); }
    ui::Button* cancelBtn() const { return cancelBtn_.get(); }
    ui::ImageView* logoImageView() const { return logoImageView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // --- Actions ---
    void gestureLockViewDidEndWithPasscode(GestureLockView& view,
                                           const std::string& passcode) override;
    void reLogin();
    void onClickCancel();

  private:
    AccountContext context_;
    std::weak_ptr<GestureLockDelegate> Delegate_;
    bool isCancelEnable_ = false;
    bool isPresentView_ = false;
    std::shared_ptr<GestureLockView> lockView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> reLoginBtn_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::ImageView> logoImageView_;
};

}  // namespace account
