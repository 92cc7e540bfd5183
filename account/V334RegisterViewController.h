#pragma once
// The first step of registration: the user confirms the dialling code and
// types the mobile number; after a confirmation the server sends a
// verification SMS and the verification-code step opens.

#include <memory>
#include <string>

#include "account/AccountContext.h"
#include "account/CountryCodeViewController.h"
#include "account/OneKeyRegistration.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace account {

inline constexpr int kRegisterConfirmAlertTag = 1001;
inline constexpr int kRegisterAlreadySentAlertTag = 1002;
inline constexpr int kRegisterNoSmsRegionAlertTag = 1003;

class V334RegisterViewController : public ui::ViewController,
                                   public ui::TextFieldDelegate,
                                   public ui::AlertViewDelegate,
                                   public selectCountryCodeDelegate,
                                   public OneKeyRegistrationHost {
  public:
    explicit V334RegisterViewController(AccountContext context = {});
    ~V334RegisterViewController() override;

    // Set by the creator before the screen loads.
    std::string CountryCodeString;
    std::string CountryNameString;
    std::string PhoneNumString;
    std::string ProcessType;
    foundation::Json BindingDic = foundation::Json::object();

    const std::string& phoneNumChecked() const { return phoneNumChecked_; }
    ui::Label* rvcCodeLable() const { return rvcCodeLable_.get(); }
    ui::Label* rvcCountryLable() const { return rvcCountryLable_.get(); }
    ui::TextField* rvcNumTextField() const { return rvcNumTextField_.get(); }
    ui::ImageView* rvcCountryCodeImageView() const { return rvcCountryCodeImageView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onClickRightBar();
    void onClickLeftBar();
    void tapCountryCodeImageView();
    void textFieldEditingChanged();
    bool shouldClear(ui::TextField& field) override;
    void selectCountryCode(const std::string& code, const std::string& countryName) override;
    void pushViewToVerifyCodeView();
    void JsonSendVerifyCodeNotice(const foundation::Json& notice);
    void JsonSignInNotice(const foundation::Json& notice);
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;

    // One-key registration, when the region receives no verification SMS.
    std::weak_ptr<ui::AlertViewDelegate> oneKeyAlertDelegate() override;
    void oneKeyWillSignIn(const std::string& mobile) override;

  private:
    std::shared_ptr<V334RegisterViewController> self();
    std::shared_ptr<OneKeyRegistrationHost> oneKeyHost() override { return self(); }
    void sendCode();

    AccountContext context_;
    std::string rvcTempPhoneNum_;
    std::string phoneNumChecked_;
    std::shared_ptr<ui::Label> rvcCodeLable_;
    std::shared_ptr<ui::Label> rvcCountryLable_;
    std::shared_ptr<ui::TextField> rvcNumTextField_;
    std::shared_ptr<ui::ImageView> rvcCountryCodeImageView_;
    std::shared_ptr<ui::Label> rLabel1_;
    std::shared_ptr<ui::Label> rLabel2_;
    // The one-key sign-in is out; its result is this screen's.
    bool oneKeySigningIn_ = false;
    // The number of the account it made, which the nickname step sets up.
    std::string oneKeyMobile_;
};

// Shows an alert without title with one cancel button and no delegate.
void showPlainAccountAlert(const std::string& message, const std::string& button);

}  // namespace account
