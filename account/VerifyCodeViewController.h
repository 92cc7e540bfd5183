#pragma once
// The step on which the user types the code of the verification SMS. In
// registration mode a correct code creates the account (or finds the number
// registered) and the screen signs in with the password the server issued;
// in recovery mode a correct code has the server text a new password and the
// user goes back to the sign-in screen; in binding mode a correct code binds
// the other platform's account of `BindingDic` to the number and the screen
// signs in with the password the server answers. A 60-second countdown says
// how long the SMS may take.

#include <functional>
#include <memory>
#include <string>

#include "account/AccountContext.h"
#include "account/OneKeyRegistration.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace account {

inline constexpr const char* kForgotPwdProcess = "Forgot_Pwd";
inline constexpr int kVerifyCountdownSeconds = 60;
inline constexpr int kVerifyBackAlertTag = 1000;
inline constexpr int kVerifyCreatedAlertTag = 1001;
inline constexpr int kVerifyRegisteredAlertTag = 1002;
inline constexpr int kVerifyPasswordSentAlertTag = 1003;

class VerifyCodeViewController : public ui::ViewController,
                                 public ui::AlertViewDelegate,
                                 public OneKeyRegistrationHost {
  public:
    explicit VerifyCodeViewController(AccountContext context = {});
    ~VerifyCodeViewController() override;

    // Set by the creator.
    std::string vcvcCountryCodeString;
    std::string vcvcPhoneNmuString;
    std::string vcvcPhoneNmuChecked;
    std::string ProcessType;
    foundation::Json BindingDic = foundation::Json::object();
    // The screen after a registration's sign-in (the nickname step); given
    // the number without dialling code. Default: the nickname screen.
    std::function<std::shared_ptr<ui::ViewController>(const std::string& phone)> makeNextStep;

    int timingCount() const { return timingCount_; }
    const std::string& vcvcAction() const { return vcvcAction_; }
    ui::Label* vcvcPhoneNumLabel() const { return vcvcPhoneNumLabel_.get(); }
    ui::TextField* vcvcCodeTextField() const { return vcvcCodeTextField_.get(); }
    ui::Label* vcvcTimerLabel() const { return vcvcTimerLabel_.get(); }
    // The one-key footer: shown once the countdown ends in registration mode.
    ui::View* MyfooterView() const { return MyfooterView_.get(); }
    ui::Label* aKeyLabel() const { return aKeyLabel_.get(); }
    ui::Button* aKeyBtn() const { return aKeyBtn_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onClickRightBar();
    void onClickLeftBar();
    void startVerifyCodeTimer();
    void handleVerifyCodeTimer();
    void codeTextFieldEditingChanged();
    void SignIn();

    void JsonRegisterKerulNotice(const foundation::Json& notice);
    void JsonSignInNotice(const foundation::Json& notice);
    void JsonForgotPasswordNotice(const foundation::Json& notice);
    void JsonBindingOtherAccountNotice(const foundation::Json& notice);
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;

    // One-key registration from the footer.
    void onClickaKeyBtn();
    std::weak_ptr<ui::AlertViewDelegate> oneKeyAlertDelegate() override;
    void oneKeyWillSignIn(const std::string& mobile) override;

  private:
    std::shared_ptr<VerifyCodeViewController> self();
    std::shared_ptr<OneKeyRegistrationHost> oneKeyHost() override { return self(); }
    std::string fullNumber() const;
    // The sign-in succeeded: on to what `vcvcAction` names.
    void signedIn();
    void showAlert(const std::string& message, int tag, const std::string& cancel,
                   std::vector<std::string> others = {});

    AccountContext context_;
    int timingCount_ = 0;
    std::shared_ptr<foundation::Timer> vcvcCodeTimer_;
    std::string vcvcTempCode_;
    std::string vcvcAction_;
    // The number of the account a one-key registration made; empty after
    // this screen's own sign-in with the typed number.
    std::string oneKeyMobile_;
    // A sign-in of this screen is under way (other screens sign in too).
    bool signingIn_ = false;
    std::shared_ptr<ui::Label> vcLabel1_;
    std::shared_ptr<ui::Label> vcvcPhoneNumLabel_;
    std::shared_ptr<ui::TextField> vcvcCodeTextField_;
    std::shared_ptr<ui::Label> vcvcTimerLabel_;
    std::shared_ptr<ui::View> MyfooterView_;
    std::shared_ptr<ui::Label> aKeyLabel_;
    std::shared_ptr<ui::Button> aKeyBtn_;
};

}  // namespace account
