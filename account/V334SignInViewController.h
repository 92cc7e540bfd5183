#pragma once
// The sign-in screen, root of the sign-in navigation controller. Two forms
// lead to the same sign-in call: the one-time-password form (number, the
// password or a one-time password the server sends by SMS, with a 60-second
// countdown) and the password form (dialling code, number, password). On
// success the screen fetches the REST access token for the number that
// signed in, marks the user signed in and hands over to the start path.
//
// A two-item switch at the top of the form shows one form or the other; the
// registration and forgotten-password buttons show only when the app gives
// the screens they open.
//
// "其他方式登录" signs in with a microblog account: the share package
// authorises it, the operator's server is asked which number it is bound
// to, and the screen signs in as that number with the password the server
// answers. An account bound to no number is offered registration in binding
// mode, which binds it and signs in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/AccountContext.h"
#include "account/AccountKeys.h"
#include "account/CountryCodeViewController.h"
#include "account/SignInNumberField.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class TDSegmentView;

namespace account {

// Tag of the wrong-number alert.
inline constexpr int kWrongNumberAlertTag = 1000;
// Tag of the alert offering to bind a microblog account bound to no number.
inline constexpr int kUnboundAccountAlertTag = 1002;
// Records of the platforms the phone has authorised.
inline constexpr const char* kPlatformSinaRecord = "Platform_Sina";
inline constexpr const char* kPlatformTencentRecord = "Platform_Tencent";
inline constexpr int kPasscodeCountdownSeconds = 60;
// Process type the registration screen is opened with.
inline constexpr const char* kRegisterSignInProcess = "Register_SignIn";
inline constexpr const char* kCanOpenSystemIdKey = "can_open_systemid";
inline constexpr const char* kCanOpenPhoneNoKey = "can_open_phoneno";
inline constexpr const char* kCanOpenAskPageNotice = "can_open_askpage";

// Screens the sign-in screen opens that other parts of the app build.
struct SignInRoutes {
    struct Registration {
        std::string countryCode;
        std::string countryName;
        std::string phoneNumber;
        std::string processType;
        foundation::Json binding = foundation::Json::object();
    };
    std::function<std::shared_ptr<ui::ViewController>(const Registration&)> makeRegister;
    std::function<std::shared_ptr<ui::ViewController>()> makeForgotPassword;
};

class V334SignInViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextFieldDelegate,
                                 public ui::AlertViewDelegate,
                                 public ui::ActionSheetDelegate,
                                 public selectCountryCodeDelegate {
  public:
    explicit V334SignInViewController(AccountContext context = {}, SignInRoutes routes = {});
    ~V334SignInViewController() override;

    // The sign-in navigation controller with this screen as its root.
    static std::shared_ptr<ui::NavigationController> makeSignInNavigation(
        AccountContext context = {}, SignInRoutes routes = {});

    // --- State ---
    const std::string& signInCountryCode() const { return signInCountryCode_; }
    const std::string& signInCountryName() const { return signInCountryName_; }
    const std::string& signInPlatformType() const { return signInPlatformType_; }
    const std::string& sina_usid() const { return sina_usid_; }
    const std::string& qq_usid() const { return qq_usid_; }
    // The form shown: 0 the one-time-password form, 1 the password form.
    int formIndex() const { return formIndex_; }
    void showForm(int index);

    // --- Views ---
    ui::TableView* listTableView() const { return listTableView_.get(); }
    ui::View* TDLoginView() const { return TDLoginView_.get(); }
    ui::TextField* TDMobileText() const { return TDMobileText_.get(); }
    ui::TextField* TDPasscodeText() const { return TDPasscodeText_.get(); }
    ui::Button* getPwdBtn() const { return getPwdBtn_.get(); }
    ui::View* timeView() const { return timeView_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::Button* td_login_btn() const { return td_login_btn_.get(); }
    // "取消" while signing in: the attempt is given up; what the server
    // answers for it later changes nothing.
    void cancelSignIn();
    ui::View* passwordFormView() const { return passwordForm_.get(); }
    ui::Button* sivcCountryCodeBtn() const { return sivcCountryCodeBtn_.get(); }
    ui::TextField* sivcNumTextField() const { return sivcNumTextField_.get(); }
    ui::TextField* sivcPwdTextField() const { return sivcPwdTextField_.get(); }
    ui::Button* SignInBtn() const { return SignInBtn_.get(); }
    ui::Button* RegisterBtn() const { return RegisterBtn_.get(); }
    ui::Button* PwdBtn() const { return PwdBtn_.get(); }
    ui::Button* otherBtn() const { return otherBtn_.get(); }
    TDSegmentView* formSwitch() const { return formSwitch_.get(); }

    // --- Lifecycle ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- Actions ---
    void TDLogin();
    void TDGetPasscodeAction();
    void numTextFieldEditingChanged();
    void onClickSignInBtn();
    void onClickCountryCodeBtn();
    void onClickRegisterBtn();
    void onClickPwdBtn();
    // The microblog sheet: "新浪微博登录" (0), "腾讯微博登录" (1), "No".
    void onClickOtherBtn();
    void setLocalizedString();

    // --- Callbacks ---
    void JsonSignInNotice(const foundation::Json& notice);
    void selectCountryCode(const std::string& code, const std::string& countryName) override;
    void setTextForTDMobileText();
    void keyboardWillShow(const ui::Rect& keyboardEnd);
    void keyboardWillHide();
    // The share package's authorisation page finished.
    void authorisationFinished(int code, const std::string& platform);
    // Asks the share package for the accounts' ids and the server for the binding.
    void requestPlatformUSID();
    void JsonRequestOtherAccountNotice(const foundation::Json& notice);

    // --- Helpers ---
    // An optional "+" or "-" and decimal digits, blanks around allowed.
    static bool isPureInt(std::string_view text);
    void showAlertViewByMessage(const std::string& message);
    void configTime();
    void updateTimeLabel();
    void showTime(int seconds);
    // Footer height for a screen height.
    static double footerHeightForScreenHeight(double height);

    // --- Table, fields, alerts ---
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForFooter(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView& table, int section) override;
    bool shouldReturn(ui::TextField& field) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;

  private:
    enum class Form { kPasscode, kPassword };
    void signIn(Form form, const std::string& number, const std::string& password);
    void tokenAnswered(std::uint64_t attempt, const std::string& number,
                       const std::optional<std::string>& token, const foundation::Status& error);
    // The sign-in's waiting covers the form, not the bar, where "取消" gives
    // the attempt up: a server that stays silent never holds the user.
    void signInWaitingStart();
    void signInWaitingEnd();
    void showPlainAlert(const std::string& message, const std::string& button);
    void buildTDLoginView();
    void buildPasswordForm();
    std::shared_ptr<V334SignInViewController> self();
    void addObservers();
    void removeObservers();
    std::optional<std::string> handOverPhone() const;
    void signInAsBoundNumber(const std::string& entry, const std::string& password);

    AccountContext context_;
    SignInRoutes routes_;
    std::string signInCountryCode_;
    std::string signInCountryName_;
    int formIndex_ = 0;
    // The number whose sign-in is under way; the token is asked for it.
    std::optional<std::string> signingInNumber_;
    // The sign-in under way is a microblog account's: the token is asked
    // for the number the server answered.
    bool boundSignIn_ = false;
    // Counts the attempts: a token answered for one given up is dropped.
    std::uint64_t signInAttempt_ = 0;
    std::string signInPlatformType_;
    std::string sina_usid_;
    std::string qq_usid_;
    // The binding query is out; its answer is this screen's.
    bool queryingBinding_ = false;
    // The account the unbound-account alert offers to bind.
    foundation::Json pendingBinding_ = foundation::Json::object();

    std::shared_ptr<ui::TableView> listTableView_;
    std::shared_ptr<ui::View> TDLoginView_;
    std::shared_ptr<TDSegmentView> formSwitch_;
    std::shared_ptr<ui::View> passcodeForm_;
    std::shared_ptr<ui::TextField> TDMobileText_;
    std::shared_ptr<ui::TextField> TDPasscodeText_;
    std::shared_ptr<ui::Button> getPwdBtn_;
    std::shared_ptr<ui::View> timeView_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Button> td_login_btn_;
    std::shared_ptr<ui::View> passwordForm_;
    std::shared_ptr<ui::Button> sivcCountryCodeBtn_;
    std::shared_ptr<ui::TextField> sivcNumTextField_;
    SignInNumberField numberField_{[this] { return signInCountryCode_; }};
    std::shared_ptr<ui::TextField> sivcPwdTextField_;
    std::shared_ptr<ui::Button> SignInBtn_;
    std::shared_ptr<ui::Button> RegisterBtn_;
    std::shared_ptr<ui::Button> PwdBtn_;
    std::shared_ptr<ui::Button> otherBtn_;

    std::shared_ptr<foundation::Timer> tdTimer_;
    foundation::Clock::TimePoint tdDate_{};
};

}  // namespace account
