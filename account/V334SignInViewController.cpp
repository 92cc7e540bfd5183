/*
 * Signs a user in through one of two forms, a mobile number with a one-time password or a number
 * with a fixed password, both laid out in the footer of a table that has no rows. Both forms end
 * in signIn, which checks the input, shows a waiting state and sends the request; JsonSignInNotice
 * takes the answer and asks for a token, and tokenAnswered marks the user as signed in and lets
 * the host enter the app. signingInNumber_ holds a value while a sign-in is pending, and
 * signInAttempt_ changes on a start or a cancel, so late answers can be told apart. loadView must
 * build the controls before viewDidLoad wires them.
 */
#include "account/V334SignInViewController.h"

#include <algorithm>
#include <cmath>

#include "account/AccountResources.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenTimer.h"
#include "ui/controls/ScreenWaitingView.h"
#include "ui/controls/TDSegmentView.h"

namespace account {

using foundation::Json;
using foundation::jsonMemberTextOr;
using foundation::localizedString;

namespace {

constexpr ui::Color kAccent = ui::Color::rgb255(36, 178, 120);
constexpr ui::Color kFieldLine = ui::Color::rgb255(221, 221, 221);
constexpr ui::Color kTextGrey = ui::Color::rgb255(153, 153, 153);
// The layout is drawn for a width of 320: with this margin on both sides, fields, lines and main
// buttons are 320 - 2 * 20 = 280 wide.
constexpr double kMargin = 20;
constexpr double kRowHeight = 44;
// The switch area runs from 100 to 140, so the forms begin 16 below it. Positions inside a form
// count from this offset, not from the top of the footer.
constexpr double kFormTop = 156;

std::string noticeStatus(const Json& notice) {
    return noticeStatusOf(notice);
}

// Reads a member as text whatever its JSON type, so a status sent as the number 0 and one sent as
// the string "0" both compare equal to "0". A reply that is no object, an absent member and a null
// give an empty string.
std::string memberText(const Json& reply, const char* member) {
    if (!reply.is_object())
        return {};
    auto found = reply.find(member);
    if (found == reply.end())
        return {};
    if (found->is_string())
        return found->get<std::string>();
    return found->is_null() ? std::string() : found->dump();
}

std::shared_ptr<ui::TextField> makeField(const ui::Rect& frame, const std::string& placeholder) {
    auto field = std::make_shared<ui::TextField>(frame);
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::system(16));
    field->setClearButtonMode(ui::TextField::ViewMode::WhileEditing);
    return field;
}

std::shared_ptr<ui::View> makeLine(double y) {
    auto line = std::make_shared<ui::View>(ui::Rect{kMargin, y, 320 - 2 * kMargin, 0.5});
    line->setBackgroundColor(kFieldLine);
    return line;
}

// Sets no background: the caller picks the image, because the passcode form's button changes it
// with the state of its fields.
std::shared_ptr<ui::Button> makeMainButton(const ui::Rect& frame, const std::string& title) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    button->titleLabel()->setFont(ui::Font::system(18));
    return button;
}

std::shared_ptr<ui::Button> makeLinkButton(const ui::Rect& frame, const std::string& title) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(title);
    button->setTitleColor(kAccent);
    button->setTitleColor(kTextGrey, ui::ControlState::Highlighted);
    button->titleLabel()->setFont(ui::Font::system(14));
    return button;
}

}  // namespace

V334SignInViewController::V334SignInViewController(AccountContext context, SignInRoutes routes)
    : context_(context.resolved()), routes_(std::move(routes)) {}

// The timer is stopped before the screen goes, as its callback works on this object. Observers
// were added under this pointer on two centres, the context's and the default one, so both are
// cleared.
V334SignInViewController::~V334SignInViewController() {
    if (tdTimer_)
        tdTimer_->invalidate();
    context_.center->removeObserver(this);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<ui::NavigationController> V334SignInViewController::makeSignInNavigation(
    AccountContext context, SignInRoutes routes) {
    return std::make_shared<ui::NavigationController>(
        std::make_shared<V334SignInViewController>(std::move(context), std::move(routes)));
}

// Needs the screen to be owned by a shared_ptr already, since shared_from_this throws otherwise.
// It therefore cannot be used in the constructor; the callbacks are set up from viewDidLoad
// onwards.
std::shared_ptr<V334SignInViewController> V334SignInViewController::self() {
    return std::static_pointer_cast<V334SignInViewController>(shared_from_this());
}

// The bounds are inclusive: a height of 568 gives 430 and 569 gives 510. Above 736 the result is
// 350, the same as for the smallest screens.
double V334SignInViewController::footerHeightForScreenHeight(double height) {
    if (height <= 480)
        return 350;
    if (height <= 568)
        return 430;
    if (height <= 667)
        return 510;
    if (height <= 736)
        return 590;
    return 350;
}

// Accepts surrounding white space and one leading sign, then requires at least one digit and
// nothing else: " 138 " and "+86" pass, while "", "-" and "12a" fail. Nothing is converted to a
// number, so a long run of digits cannot overflow.
bool V334SignInViewController::isPureInt(std::string_view text) {
    const std::string trimmed = foundation::trimmed(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty())
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// ===== Views =====

void V334SignInViewController::loadView() {
    const ui::Rect screen = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    listTableView_ = std::make_shared<ui::TableView>(root->bounds());
    listTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
    listTableView_->setBackgroundColor(ui::Color::white());
    listTableView_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    // Fills the footer view before the table gets its data source in viewDidLoad, so viewForFooter
    // and heightForFooter have a view to answer with.
    buildTDLoginView();
    root->addSubview(listTableView_);
    setView(root);
}

void V334SignInViewController::buildTDLoginView() {
    // The height comes from the main screen, as the view of this controller is not set yet at this
    // point.
    const double height = footerHeightForScreenHeight(ui::Screen::main().bounds().height());
    TDLoginView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, height});
    TDLoginView_->setBackgroundColor(ui::Color::white());

    auto logo = std::make_shared<ui::ImageView>(ui::Rect{128, 24, 64, 64});
    logo->setImage(accountImage("account_logo.png"));
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    logo->setCornerRadius(14);
    logo->setClipsToBounds(true);
    TDLoginView_->addSubview(logo);

    auto switchArea = std::make_shared<ui::View>(ui::Rect{0, 100, 320, 40});
    TDLoginView_->addSubview(switchArea);
    formSwitch_ = TDSegmentView::loadFromLayout();
    formSwitch_->setSelectIndex(0);
    formSwitch_->initSegmentViewBySuperView(*switchArea);
    if (auto item = formSwitch_->selectedItem1())
        item->setText("短信登录");
    if (auto item = formSwitch_->selectedItem2())
        item->setText("密码登录");

    // The one-time-password form.
    passcodeForm_ = std::make_shared<ui::View>(ui::Rect{0, kFormTop, 320, height - kFormTop});
    TDMobileText_ = makeField({kMargin, 0, 280, kRowHeight}, localizedString("您的手机号码"));
    TDMobileText_->setKeyboardType(ui::KeyboardType::NumberPad);
    TDPasscodeText_ = makeField({kMargin, kRowHeight + 10, 170, kRowHeight}, "密码或动态密码");
    TDPasscodeText_->setSecureTextEntry(true);
    TDPasscodeText_->setReturnKeyType(ui::ReturnKeyType::Go);
    // With x = 196 and a width of 104 the button ends at 300, in line with the right margin. The
    // password field stops at 20 + 170 = 190 to leave room for it.
    getPwdBtn_ = makeLinkButton({196, kRowHeight + 17, 104, 30}, "获取动态密码");
    getPwdBtn_->setBorderWidth(1);
    getPwdBtn_->setBorderColor(kAccent);
    getPwdBtn_->setCornerRadius(4);
    // The countdown lies exactly over the request button. One of the two is hidden at a time:
    // configTime shows the countdown and updateTimeLabel brings the button back.
    timeView_ = std::make_shared<ui::View>(getPwdBtn_->frame());
    timeView_->setBackgroundColor(ui::Color::rgb255(238, 238, 238));
    timeView_->setCornerRadius(4);
    timeView_->setHidden(true);
    timeLabel_ = std::make_shared<ui::Label>(ui::Rect{8, 0, 24, 30});
    timeLabel_->setFont(ui::Font::boldSystem(14));
    timeLabel_->setTextColor(kAccent);
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    auto timeHint = std::make_shared<ui::Label>(ui::Rect{34, 0, 66, 30});
    timeHint->setText("秒后重发");
    timeHint->setFont(ui::Font::system(13));
    timeHint->setTextColor(kTextGrey);
    timeView_->addSubview(timeLabel_);
    timeView_->addSubview(timeHint);
    td_login_btn_ = makeMainButton({kMargin, 2 * kRowHeight + 36, 280, kRowHeight}, "登 录");
    // The image and the touch flag together make up the disabled look, so they must change
    // together, as they do in numTextFieldEditingChanged and viewDidAppear.
    td_login_btn_->setBackgroundImage(accountImage("td_login_un"));
    td_login_btn_->setUserInteractionEnabled(false);
    passcodeForm_->addSubview(TDMobileText_);
    passcodeForm_->addSubview(makeLine(kRowHeight));
    passcodeForm_->addSubview(TDPasscodeText_);
    passcodeForm_->addSubview(makeLine(2 * kRowHeight + 10));
    passcodeForm_->addSubview(getPwdBtn_);
    passcodeForm_->addSubview(timeView_);
    passcodeForm_->addSubview(td_login_btn_);
    TDLoginView_->addSubview(passcodeForm_);

    buildPasswordForm();
}

// Runs at the end of buildTDLoginView, because it reads the bounds of TDLoginView_ and adds its
// views there. The form starts hidden to match the switch, which starts at index 0.
void V334SignInViewController::buildPasswordForm() {
    const double height = TDLoginView_->bounds().height();
    passwordForm_ = std::make_shared<ui::View>(ui::Rect{0, kFormTop, 320, height - kFormTop});
    passwordForm_->setHidden(true);
    sivcCountryCodeBtn_ = std::make_shared<ui::Button>(ui::Rect{kMargin, 7, 56, 30});
    // The code button ends at 20 + 56 = 76; the number field starts at 86 and ends at 86 + 214 =
    // 300, the right margin.
    sivcCountryCodeBtn_->setTitleColor(ui::Color::rgb255(51, 51, 51));
    sivcCountryCodeBtn_->titleLabel()->setFont(ui::Font::system(16));
    sivcCountryCodeBtn_->setBorderWidth(0.5);
    sivcCountryCodeBtn_->setBorderColor(kFieldLine);
    sivcCountryCodeBtn_->setCornerRadius(4);
    // Titles and placeholders: setLocalizedString.
    sivcNumTextField_ = makeField({86, 0, 214, kRowHeight}, "");
    sivcNumTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
    sivcPwdTextField_ = makeField({kMargin, kRowHeight + 10, 280, kRowHeight}, "");
    sivcPwdTextField_->setSecureTextEntry(true);
    SignInBtn_ = makeMainButton({kMargin, 2 * kRowHeight + 36, 280, kRowHeight}, "");
    // This button starts enabled and stays so, unlike the one of the passcode form. Empty fields
    // are caught in signIn instead.
    SignInBtn_->setBackgroundImage(accountImage("td_login_ok"));
    RegisterBtn_ = makeLinkButton({kMargin, 3 * kRowHeight + 50, 90, 30}, "");
    RegisterBtn_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    PwdBtn_ = makeLinkButton({180, 3 * kRowHeight + 50, 120, 30}, "");
    PwdBtn_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    // The routes are optional functions. Without one its link is hidden, and the click handlers
    // test the route again, since calling an empty std::function throws.
    RegisterBtn_->setHidden(!routes_.makeRegister);
    PwdBtn_->setHidden(!routes_.makeForgotPassword);
    passwordForm_->addSubview(sivcCountryCodeBtn_);
    passwordForm_->addSubview(sivcNumTextField_);
    passwordForm_->addSubview(makeLine(kRowHeight));
    passwordForm_->addSubview(sivcPwdTextField_);
    passwordForm_->addSubview(makeLine(2 * kRowHeight + 10));
    passwordForm_->addSubview(SignInBtn_);
    passwordForm_->addSubview(RegisterBtn_);
    passwordForm_->addSubview(PwdBtn_);
    TDLoginView_->addSubview(passwordForm_);

    // Below both forms: a microblog account signs in whichever form shows.
    otherBtn_ = makeLinkButton({90, kFormTop + 3 * kRowHeight + 86, 140, 30}, "");
    otherBtn_->setTitleColor(kTextGrey);
    otherBtn_->setTitleColor(kAccent, ui::ControlState::Highlighted);
    TDLoginView_->addSubview(otherBtn_);
}

// Gives the password form the titles and placeholders that buildPasswordForm left empty. It must
// run after loadView, as it uses the controls directly.
void V334SignInViewController::setLocalizedString() {
    SignInBtn_->setTitle(localizedString("Log in"));
    RegisterBtn_->setTitle(localizedString("Sign up"));
    PwdBtn_->setTitle(localizedString("Forget password"));
    otherBtn_->setTitle(localizedString("其他方式登录"));
    sivcNumTextField_->setPlaceholder(localizedString("您的手机号码"));
    sivcPwdTextField_->setPlaceholder(localizedString("您的密码"));
}

void V334SignInViewController::viewDidLoad() {
    if (auto* nav = navigationController())
        nav->navigationBar()->setTranslucent(false);
    setExtendsUnderTopBar(false);
    setTitle(localizedString("Dorva"));
    // signIn builds the user name from this field and not from the button's title, so the two have
    // to be set together, here and in selectCountryCode.
    signInCountryCode_ = "+86";
    sivcCountryCodeBtn_->setTitle(signInCountryCode_);
    setLocalizedString();

    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    TDMobileText_->setDelegate(this);
    TDPasscodeText_->setDelegate(this);
    sivcNumTextField_->setDelegate(&numberField_);

    std::weak_ptr<V334SignInViewController> weak = self();
    // Turns a member function into a control handler. The screen owns the controls and the
    // controls own their handlers, so a strong pointer here would form a cycle and the destructor
    // would not run; the weak one is locked for the length of the call.
    auto on = [weak](void (V334SignInViewController::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto screen = weak.lock())
                ((*screen).*action)();
        };
    };
    td_login_btn_->addAction(ui::ControlEvent::TouchUpInside,
                             on(&V334SignInViewController::TDLogin));
    getPwdBtn_->addAction(ui::ControlEvent::TouchUpInside,
                          on(&V334SignInViewController::TDGetPasscodeAction));
    TDMobileText_->addAction(ui::ControlEvent::EditingChanged,
                             on(&V334SignInViewController::numTextFieldEditingChanged));
    TDPasscodeText_->addAction(ui::ControlEvent::EditingChanged,
                               on(&V334SignInViewController::numTextFieldEditingChanged));
    SignInBtn_->addAction(ui::ControlEvent::TouchUpInside,
                          on(&V334SignInViewController::onClickSignInBtn));
    sivcCountryCodeBtn_->addAction(ui::ControlEvent::TouchUpInside,
                                   on(&V334SignInViewController::onClickCountryCodeBtn));
    RegisterBtn_->addAction(ui::ControlEvent::TouchUpInside,
                            on(&V334SignInViewController::onClickRegisterBtn));
    PwdBtn_->addAction(ui::ControlEvent::TouchUpInside,
                       on(&V334SignInViewController::onClickPwdBtn));
    otherBtn_->addAction(ui::ControlEvent::TouchUpInside,
                         on(&V334SignInViewController::onClickOtherBtn));
    // The binding query is answered after the authorisation page, which
    // covers this screen: heard for the screen's whole life.
    context_.center->addObserver(this, kJsonRequestOtherAccountNotice,
                                 [weak](const foundation::Notification& n) {
                                     if (auto screen = weak.lock())
                                         screen->JsonRequestOtherAccountNotice(n.object);
                                 });
    formSwitch_->setSegmentIndex([weak](std::int32_t index) {
        if (auto screen = weak.lock())
            screen->showForm(index);
    });
}

// Index 1 selects the password form and other values fall back to the passcode form, so formIndex_
// is always 0 or 1. Typed text stays in the form that gets hidden.
void V334SignInViewController::showForm(int index) {
    formIndex_ = index == 1 ? 1 : 0;
    // Ends editing before the forms change, so that no hidden field keeps the keyboard.
    view()->endEditing(true);
    passcodeForm_->setHidden(formIndex_ != 0);
    passwordForm_->setHidden(formIndex_ != 1);
    formSwitch_->setColorFromIndex(formIndex_);
    // The switch is animated only if it does not stand at the wanted form yet: going from 0 to 1
    // animates and then stores 1, and a second call with 1 skips the animation.
    if (formSwitch_->selectIndex() != formIndex_)
        formSwitch_->setViewAnimation(formIndex_);
    formSwitch_->setSelectIndex(formIndex_);
}

// ===== Appearance =====

void V334SignInViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
    addObservers();
}

// Runs at each appearance as the counterpart of removeObservers. The sign-in answer and the
// keyboard are thus heard only while this screen is showing, whereas the binding answer is
// registered once in viewDidLoad.
void V334SignInViewController::addObservers() {
    auto& center = *context_.center;
    // Appearing again must not add a second observer of each.
    center.removeObserver(this, kJsonSignInNotice);
    center.removeObserver(this, kCanOpenAskPageNotice);
    std::weak_ptr<V334SignInViewController> weak = self();
    center.addObserver(this, kJsonSignInNotice, [weak](const foundation::Notification& n) {
        if (auto screen = weak.lock())
            screen->JsonSignInNotice(n.object);
    });
    // The keyboard always posts on the default centre, which may also be
    // `center`: remove only the keyboard's names, not the sign-in observer.
    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    keyboard.removeObserver(this, ui::kKeyboardWillShowNotification);
    keyboard.removeObserver(this, ui::kKeyboardWillHideNotification);
    keyboard.addObserver(this, ui::kKeyboardWillShowNotification,
                         [weak](const foundation::Notification& n) {
                             if (auto screen = weak.lock())
                                 screen->keyboardWillShow(ui::Keyboard::frameEnd(n));
                         });
    keyboard.addObserver(this, ui::kKeyboardWillHideNotification,
                         [weak](const foundation::Notification&) {
                             if (auto screen = weak.lock())
                                 screen->keyboardWillHide();
                         });
    center.addObserver(this, kCanOpenAskPageNotice, [weak](const foundation::Notification&) {
        if (auto screen = weak.lock())
            screen->setTextForTDMobileText();
    });
}

void V334SignInViewController::removeObservers() {
    auto& center = *context_.center;
    center.removeObserver(this, kJsonSignInNotice);
    // The default centre may be `center`: the binding answer stays heard.
    auto& keyboard = foundation::NotificationCenter::defaultCenter();
    keyboard.removeObserver(this, ui::kKeyboardWillShowNotification);
    keyboard.removeObserver(this, ui::kKeyboardWillHideNotification);
}

// Returns the phone number left in the user defaults, provided that a system id was stored along
// with it; if either is empty there is no hand-over. The length is not checked here, so
// viewDidAppear tests for 11 itself.
std::optional<std::string> V334SignInViewController::handOverPhone() const {
    auto& defaults = context_.app->userDefaults();
    const std::string system = defaults.string(kCanOpenSystemIdKey);
    const std::string phone = defaults.string(kCanOpenPhoneNoKey);
    if (system.empty() || phone.empty())
        return std::nullopt;
    return phone;
}

// Starts the passcode form afresh at each appearance, including the return from a pushed screen:
// both fields are emptied, then the number is filled in from a hand-over if it is 11 units long.
// The password form keeps its text.
void V334SignInViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    TDMobileText_->setText("");
    TDPasscodeText_->setText("");
    if (auto phone = handOverPhone(); phone && foundation::utf16Length(*phone) == 11)
        TDMobileText_->setText(*phone);
    // The password was just cleared, so the form cannot be complete and the button goes back to
    // its disabled state, even when a number was handed over.
    td_login_btn_->setBackgroundImage(accountImage("td_login_un"));
    td_login_btn_->setUserInteractionEnabled(false);
}

void V334SignInViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    removeObservers();
}

// Called when the hand-over is announced while the screen exists. An incomplete hand-over clears
// the number field rather than leaving the old text.
void V334SignInViewController::setTextForTDMobileText() {
    TDMobileText_->setText(handOverPhone().value_or(""));
}

// ===== Form state =====

void V334SignInViewController::numTextFieldEditingChanged() {
    // Runs for edits in either field of the passcode form, so both are read again each time and
    // the button follows as soon as one of them becomes empty.
    const bool filled = !TDMobileText_->text().empty() && !TDPasscodeText_->text().empty();
    td_login_btn_->setBackgroundImage(accountImage(filled ? "td_login_ok" : "td_login_un"));
    td_login_btn_->setUserInteractionEnabled(filled);
    // Moves on to the password once the number is complete: after 10 digits the focus stays, and
    // the 11th moves it. The responder test keeps typing in the password field from asking for the
    // focus again.
    if (foundation::utf16Length(TDMobileText_->text()) == 11 &&
        !TDPasscodeText_->isFirstResponder())
        TDPasscodeText_->becomeFirstResponder();
}

// This screen is the delegate of the two passcode form fields, so the return key submits that
// form. It does not look at the button's state, which is why signIn has to check the input itself.
bool V334SignInViewController::shouldReturn(ui::TextField&) {
    TDMobileText_->resignFirstResponder();
    TDPasscodeText_->resignFirstResponder();
    TDLogin();
    return true;
}

// ===== Sign-in =====

void V334SignInViewController::showPlainAlert(const std::string& message,
                                              const std::string& button) {
    // The empty weak pointer means that nobody is told about the dismissal, so these alerts never
    // reach didDismissWithButtonIndex.
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{}, button)
        ->show();
}

void V334SignInViewController::TDLogin() {
    TDPasscodeText_->resignFirstResponder();
    TDMobileText_->resignFirstResponder();
    signIn(Form::kPasscode, TDMobileText_->text(), TDPasscodeText_->text());
}

void V334SignInViewController::onClickSignInBtn() {
    signIn(Form::kPassword, sivcNumTextField_->text(), sivcPwdTextField_->text());
}

// The shared path of both forms. Refused input shows an alert and returns before anything has
// changed: no waiting state, no pending number, no request.
void V334SignInViewController::signIn(Form form, const std::string& number,
                                      const std::string& password) {
    const std::string button = localizedString(form == Form::kPasscode ? "确定" : "Yes");
    // The first failing test decides the message: an empty number, then "12a", then a valid number
    // with an empty password. The length of the number is not tested here, while
    // TDGetPasscodeAction asks for 11.
    std::optional<std::string> refusal;
    if (number.empty())
        refusal = "请填写您的手机号码!";
    else if (!isPureInt(number))
        refusal = "请填写正确的手机号码!";
    else if (password.empty())
        refusal = "请填写登录密码!";
    if (refusal) {
        showPlainAlert(localizedString(*refusal), button);
        return;
    }

    // TDLogin has already put away the keyboard for the passcode form, so only the password form's
    // fields are left to do.
    if (form == Form::kPassword) {
        sivcNumTextField_->resignFirstResponder();
        sivcPwdTextField_->resignFirstResponder();
    }
    signInWaitingStart();
    context_.app->userDefaults().set(kUserTimeStampKey, "");
    // Set before the request goes out, because JsonSignInNotice ignores an answer when no number
    // is pending. The number is kept without the country code, which goes into the user name only.
    signingInNumber_ = number;
    const std::string userName =
        MySingletonCountryCode::getPureNumberCountryCode(signInCountryCode_) + number;
    context_.server->JsonSignInV2(Json{{"141_username", userName}, {"141_password", password}});
}

// Handles the first of two steps. Status "0" goes on to the token request with the sign-in still
// pending; the other statuses end the attempt and show an alert.
void V334SignInViewController::JsonSignInNotice(const Json& notice) {
    // Another screen's sign-in (re-authentication) is not this screen's business.
    if (!signingInNumber_)
        return;
    const std::string status = noticeStatus(notice);
    if (status == "0") {
        sivcPwdTextField_->setText("");
        // Written as soon as the password is accepted, before the token is known. A failed token
        // request or a cancel does not undo these settings.
        context_.services->countryCode().setUserCountryCode(
            MySingletonCountryCode::getPureNumberCountryCode(signInCountryCode_));
        auto& defaults = context_.app->userDefaults();
        defaults.set(kIsServerPasswordKey, "NO");
        defaults.synchronize();
        // The token belongs to the number that signed in, whichever form it
        // was typed into; a microblog account's is the number the server keeps.
        const std::string number =
            boundSignIn_ ? context_.app->getUserMobile() : *signingInNumber_;
        std::weak_ptr<V334SignInViewController> weak = self();
        context_.server->TDJsonGetTokenByUserId(
            number, [weak, number, attempt = signInAttempt_](
                        const std::optional<std::string>& token, const foundation::Status& error) {
                if (auto screen = weak.lock())
                    screen->tokenAnswered(attempt, number, token, error);
            });
        // Leaves signingInNumber_, boundSignIn_ and the waiting view as they are, since the
        // sign-in is still under way; tokenAnswered or cancelSignIn clears them.
        return;
    }
    // Ends the attempt before an alert is shown, so the screen is ready for another try when the
    // user dismisses it.
    signingInNumber_.reset();
    boundSignIn_ = false;
    signInWaitingEnd();
    if (status == "2" || status == "5") {
        std::vector<std::string> others;
        // The extra button is offered only if there is a registration screen to open. Its press
        // arrives in didDismissWithButtonIndex as index 1, and the tag set below says which alert
        // it came from.
        if (routes_.makeRegister)
            others.push_back(localizedString("Sign up"));
        auto alert = std::make_shared<ui::AlertView>("", "您输入的手机号码不正确，请重新输入。",
                                                     std::weak_ptr<ui::AlertViewDelegate>(self()),
                                                     localizedString("确定"), others);
        alert->setTag(kWrongNumberAlertTag);
        alert->show();
        return;
    }
    // The text for statuses not listed below. A security refusal found in the notice replaces
    // whichever message was chosen, so it is looked up last.
    std::string message = "登录失败，请稍后再试，或联系系统管理人员。";
    if (status == kJsonRequestError)
        message = "登录失败，请检查网络设置，或联系系统管理人员。";
    else if (status == "1" || status == kJsonReplyError)
        message = "服务器或网络异常,登录失败。请稍后再试，或联系系统管理人员。";
    else if (status == "3" || status == "12")
        message = "您输入的密码不正确，请重新输入。";
    if (auto refused = noticeSecurityRefusal(notice))
        message = *refused;
    showPlainAlert(message, localizedString("确定"));
}

// The second step, reached after the password was accepted. It ends the waiting state first and
// then tells a failed request apart from a missing or empty token, which means that the account
// may not sign in.
void V334SignInViewController::tokenAnswered(std::uint64_t attempt, const std::string& number,
                                             const std::optional<std::string>& token,
                                             const foundation::Status& error) {
    (void)number;
    // Both tests are needed: a cancel empties the number, but a sign-in started since then has
    // filled it again, and then only the attempt number shows that this answer is an old one.
    if (attempt != signInAttempt_ || !signingInNumber_)
        return;  // given up
    signingInNumber_.reset();
    boundSignIn_ = false;
    signInWaitingEnd();
    auto host = context_.lockHost();
    if (!error.isOk()) {
        showPlainAlert(localizedString("获取Token失败，请检查网络设置"), localizedString("确定"));
        return;
    }
    if (!token || token->empty()) {
        showPlainAlert(localizedString("您没有权限登录"), localizedString("确定"));
        return;
    }
    MySingleton& app = *context_.app;
    // The local data and the signed-in status are set before the host is told, so firstEnterApp
    // runs with the state complete.
    app.setUserDBIsInit();
    if (auto contacts = app.contactsStore())
        contacts->initialUserDBArray();
    app.setUserSigninStatus(std::string(kSigninStatusSignedIn));
    if (host)
        host->firstEnterApp();
}

// Opens a new attempt, which makes token answers of earlier ones stale, and puts a cancel button
// in the navigation bar. It must be paired with signInWaitingEnd, which takes that button away
// again.
void V334SignInViewController::signInWaitingStart() {
    ++signInAttempt_;
    controls::screenWaitingStart(*this, localizedString("请稍候..."));
    std::weak_ptr<V334SignInViewController> weak = self();
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        localizedString("取消"), ui::BarButtonItem::Style::Plain, [weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock())
                screen->cancelSignIn();
        }));
}

void V334SignInViewController::signInWaitingEnd() {
    controls::screenWaitingEnd(*this);
    navigationItem().setRightBarButtonItem(nullptr);
}

// Withdraws nothing from the server; it makes the screen forget the attempt. The new attempt
// number invalidates a token answer on its way, and without a pending number JsonSignInNotice
// returns at once.
void V334SignInViewController::cancelSignIn() {
    ++signInAttempt_;
    signingInNumber_.reset();
    boundSignIn_ = false;
    signInWaitingEnd();
}

// ===== One-time password =====

void V334SignInViewController::TDGetPasscodeAction() {
    const std::string number = TDMobileText_->text();
    // The number must be exactly 11 UTF-16 units long, one for each digit; no request is sent
    // otherwise.
    if (foundation::utf16Length(number) != 11) {
        showAlertViewByMessage("无效的手机号码，请检查后再试!");
        return;
    }
    std::weak_ptr<V334SignInViewController> weak = self();
    context_.server->TDGetActivePasscode(
        number, [weak](const Json& reply, const foundation::Status& error) {
            auto screen = weak.lock();
            if (!screen)
                return;
            std::string message;
            // The transport error is tested first, then a null reply, and only then are members
            // read. The countdown starts on status "0" alone, so after a failure the button stays
            // there for another try.
            if (!error.isOk()) {
                message = "网络错误，请检查";
            } else if (reply.is_null()) {
                message = "当前服务器繁忙，请稍后再试！";
            } else if (memberText(reply, "status") == "0") {
                screen->configTime();
                message = "您的动态密码已经发送到您的手机上,请注意查收";
            } else {
                message = foundation::jsonMemberString(reply, "desc").value_or("");
            }
            screen->showAlertViewByMessage(message);
        });
}

// This screen is the delegate, but the alert has a cancel button only and no tag of its own, so
// didDismissWithButtonIndex takes no action for it.
void V334SignInViewController::showAlertViewByMessage(const std::string& message) {
    std::make_shared<ui::AlertView>("温馨提示", message,
                                    std::weak_ptr<ui::AlertViewDelegate>(self()), "取消")
        ->show();
}

// Starts the wait before another password can be requested. A timer from an earlier countdown is
// stopped first, so that two of them never update the same label.
void V334SignInViewController::configTime() {
    if (tdTimer_)
        tdTimer_->invalidate();
    getPwdBtn_->setHidden(true);
    timeView_->setHidden(false);
    timeLabel_->setText(std::to_string(kPasscodeCountdownSeconds));
    tdDate_ = foundation::Clock::current().now();
    // The label counts from the request's time: the timer rests in the
    // background and the foreground shows what is left.
    tdTimer_ = ui::screenTimer(this, std::chrono::seconds(1),
                               [](V334SignInViewController& self) { self.updateTimeLabel(); });
}

// Works out the rest from the clock instead of counting ticks, so late or skipped ticks do no
// harm. Elapsed time is rounded to the nearest second: 1.4 takes off 1 and 1.6 takes off 2.
void V334SignInViewController::updateTimeLabel() {
    const double elapsed =
        std::chrono::duration<double>(foundation::Clock::current().now() - tdDate_).count();
    const int remaining = kPasscodeCountdownSeconds - static_cast<int>(std::trunc(elapsed + 0.5));
    // Zero is still shown, as "00"; the countdown ends when the rest falls below zero, half a
    // second after the full time plus rounding.
    if (remaining >= 0) {
        showTime(remaining);
        return;
    }
    if (tdTimer_ && tdTimer_->isValid()) {
        tdTimer_->invalidate();
        tdTimer_.reset();
        timeView_->setHidden(true);
        getPwdBtn_->setHidden(false);
        timeLabel_->setText("");
    }
}

void V334SignInViewController::showTime(int seconds) {
    // The precision pads to two digits, so 5 becomes "05" and the label keeps its width. Sixteen
    // characters hold a 32-bit int with its sign and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", seconds);
    timeLabel_->setText(text);
}

// ===== Other screens =====

void V334SignInViewController::selectCountryCode(const std::string& code,
                                                 const std::string& countryName) {
    sivcCountryCodeBtn_->setTitle(code);
    signInCountryCode_ = code;
    signInCountryName_ = countryName;
}

void V334SignInViewController::onClickCountryCodeBtn() {
    auto picker = std::make_shared<CountryCodeViewController>();
    picker->setDelegate_ccvc(self());
    presentViewController(std::make_shared<ui::NavigationController>(picker), true);
}

// Opens registration with a country chosen by the project, not the one picked on this screen, and
// without a phone number. The wrong-number alert instead passes on the picked country.
void V334SignInViewController::onClickRegisterBtn() {
    if (!routes_.makeRegister)
        return;
    SignInRoutes::Registration registration;
    const bool pelmora = context_.app->isPelmoraProject();
    registration.countryCode = pelmora ? "+254" : "+86";
    registration.countryName = localizedString(pelmora ? "Kenya" : "China");
    registration.processType = kRegisterSignInProcess;
    // A route may return no screen, and this controller may stand outside a navigation stack; in
    // both cases nothing is pushed.
    if (auto screen = routes_.makeRegister(registration); screen && navigationController())
        navigationController()->pushViewController(screen, true);
}

void V334SignInViewController::onClickPwdBtn() {
    if (!routes_.makeForgotPassword)
        return;
    // The back button that a pushed screen shows is taken from the item of the screen beneath it,
    // so the title is set here before the push.
    navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(
        localizedString("No"), ui::BarButtonItem::Style::Plain, nullptr));
    if (auto screen = routes_.makeForgotPassword(); screen && navigationController())
        navigationController()->pushViewController(screen, true);
}

// Leads from an alert to registration. Index 1 is the extra button; the tag then selects the
// process, and an alert with another tag, or an unbound account without pending binding data,
// opens nothing.
void V334SignInViewController::didDismissWithButtonIndex(ui::AlertView& alert, int index) {
    if (index != 1 || !routes_.makeRegister)
        return;
    SignInRoutes::Registration registration;
    registration.countryCode = signInCountryCode_;
    registration.countryName = signInCountryName_;
    if (alert.tag() == kWrongNumberAlertTag) {
        registration.phoneNumber = sivcNumTextField_->text();
        registration.processType = kRegisterSignInProcess;
    } else if (alert.tag() == kUnboundAccountAlertTag && !pendingBinding_.empty()) {
        registration.processType = kBindingSignInProcess;
        registration.binding = pendingBinding_;
    } else {
        return;
    }
    if (auto screen = routes_.makeRegister(registration); screen && navigationController())
        navigationController()->pushViewController(screen, true);
}

// ===== Keyboard and table =====

void V334SignInViewController::keyboardWillShow(const ui::Rect& keyboardEnd) {
    // The keyboard frame is not in this view's coordinates. With the table at y = 0 and the
    // converted top at 300, the table becomes 300 high; a top above the table gives 0 and not a
    // negative height.
    const ui::Point top = view()->convertPointFrom(keyboardEnd.origin, nullptr);
    ui::Rect frame = listTableView_->frame();
    frame.size.height = std::max(0.0, top.y - frame.y());
    listTableView_->setFrame(frame);
}

// Computes the height from the view's present bounds instead of a saved value, so it stays right
// if the view changed size while the keyboard was up.
void V334SignInViewController::keyboardWillHide() {
    ui::Rect frame = listTableView_->frame();
    frame.size.height = view()->bounds().height() - frame.y();
    listTableView_->setFrame(frame);
}

// The table serves only as a scrolling container for its footer. With no rows there is no cell to
// ask for, so cellForRow can return null.
int V334SignInViewController::numberOfRows(ui::TableView&, int) {
    return 0;
}

std::shared_ptr<ui::TableViewCell> V334SignInViewController::cellForRow(ui::TableView&,
                                                                        const ui::IndexPath&) {
    return nullptr;
}

// Reads the height from the same view that viewForFooter returns, so the space reserved by the
// table matches the forms built into it.
double V334SignInViewController::heightForFooter(ui::TableView&, int) {
    return TDLoginView_->bounds().height();
}

std::shared_ptr<ui::View> V334SignInViewController::viewForFooter(ui::TableView&, int) {
    return TDLoginView_;
}

}  // namespace account
