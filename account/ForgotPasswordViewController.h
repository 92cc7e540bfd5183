#pragma once
// Starts password recovery: the user confirms the dialling code and types
// the account's number; the server sends a verification SMS and the
// verification-code step opens in recovery mode, where a correct code has
// the server text a new password.

#include <memory>
#include <string>

#include "account/AccountContext.h"
#include "account/CountryCodeViewController.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace account {

inline constexpr int kForgotConfirmAlertTag = 1000;
inline constexpr int kForgotAlreadySentAlertTag = 1002;

class ForgotPasswordViewController : public ui::ViewController,
                                     public ui::TextFieldDelegate,
                                     public ui::AlertViewDelegate,
                                     public selectCountryCodeDelegate {
  public:
    explicit ForgotPasswordViewController(AccountContext context = {});
    ~ForgotPasswordViewController() override;

    const std::string& phoneNumChecked() const { return phoneNumChecked_; }
    ui::Label* fpvcCodeLabel() const { return fpvcCodeLabel_.get(); }
    ui::Label* fpvcNameLabel() const { return fpvcNameLabel_.get(); }
    ui::TextField* fpvcPhoneNumTextField() const { return fpvcPhoneNumTextField_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onClickRightBar();
    void backAction();
    void tapfpvcImageView();
    void phoneNumTextFieldEditingChanged();
    bool shouldClear(ui::TextField& field) override;
    void selectCountryCode(const std::string& code, const std::string& countryName) override;
    void pushViewToVerifyCodeView();
    void JsonSendVerifyCodeNotice(const foundation::Json& notice);
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;

  private:
    std::shared_ptr<ForgotPasswordViewController> self();

    AccountContext context_;
    std::string fpvcTempPhoneNum_;
    std::string phoneNumChecked_;
    std::shared_ptr<ui::ImageView> fpvcImageView_;
    std::shared_ptr<ui::Label> fpvcCodeLabel_;
    std::shared_ptr<ui::Label> fpvcNameLabel_;
    std::shared_ptr<ui::TextField> fpvcPhoneNumTextField_;
    std::shared_ptr<ui::Label> fpLabel1_;
    std::shared_ptr<ui::Label> fpLabel2_;
};

}  // namespace account
