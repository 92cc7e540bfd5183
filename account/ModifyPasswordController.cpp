/*
 * Builds the password form, checks the entries locally, sends the change to the server and acts on
 * the answer, which arrives as a notification. The view must be built before the load step, which
 * fills the label and attaches delegates and observers. Submitting stores both passwords and shows
 * a waiting indicator that stays up until an answer ends the submission. An expired session
 * detours through a renewal notice, whose handler sends the stored pair again.
 */
#include "account/ModifyPasswordController.h"

#include "account/PhoneNumberStep.h"
#include "account/V334RegisterViewController.h"
#include "app/MySingleton.h"
#include "app/neighbours/MessagingEngine.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/NavigationBarStyle.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

// Both bounds are inclusive: 6 and 20 pass, 5 and 21 are refused. The alert texts below spell out
// the same range, so change them together.
constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kMaxPassword = 20;
constexpr std::string_view kPasswordCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

// Yields "" when the array has no usable string at that index, so a malformed answer matches none
// of the numeric status codes.
std::string element(const Json& array, std::size_t index) {
    return foundation::jsonString(foundation::jsonElement(array, index)).value_or("");
}

}  // namespace

// The methods use the app, center and server of the resolved context without null checks, so it
// must supply all three; only the host is tested before use.
ModifyPasswordController::ModifyPasswordController(AccountContext context)
    : context_(context.resolved()) {
    setHidesBottomBarWhenPushed(true);
}

ModifyPasswordController::~ModifyPasswordController() {
    // Both observers were registered with this object as their key, so one call drops them
    // together.
    context_.center->removeObserver(this);
}

std::shared_ptr<ModifyPasswordController> ModifyPasswordController::self() {
    // Needs the controller to be owned by a shared_ptr already, so it can't be used in the
    // constructor or destructor.
    return std::static_pointer_cast<ModifyPasswordController>(shared_from_this());
}

// The pointer is borrowed from the controller. It is null for an unknown tag, and also for a known
// one until loadView has created the fields.
ui::TextField* ModifyPasswordController::field(int tag) const {
    switch (tag) {
        case kOldPasswordFieldTag:
            return oldField_.get();
        case kNewPasswordFieldTag:
            return newField_.get();
        case kConfirmPasswordFieldTag:
            return confirmField_.get();
        default:
            return nullptr;
    }
}

// "0044123" becomes "+44123"; a number without the "00" prefix comes back unchanged.
std::string ModifyPasswordController::getRegisterCode() const {
    std::string mobile = context_.app->getUserMobile();
    return mobile.starts_with("00") ? "+" + mobile.substr(2) : mobile;
}

// Judges only the inserted text: "ab-1" is refused whole because of the "-", while an empty
// replacement, as in a deletion, passes. The old password may hold other characters, so its field
// is not filtered. Length is left to the submit check, since a half-typed password is still too
// short.
bool ModifyPasswordController::isAllowedPasswordInput(int tag, std::string_view replacement) {
    if (tag != kNewPasswordFieldTag && tag != kConfirmPasswordFieldTag)
        return true;
    return replacement.find_first_not_of(kPasswordCharacters) == std::string_view::npos;
}

void ModifyPasswordController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::rgb255(238, 239, 244));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    auto accountRow = std::make_shared<ui::View>(ui::Rect{0, 15, 320, 45});
    accountRow->setBackgroundColor(ui::Color::white());
    auto title = std::make_shared<ui::Label>(ui::Rect{15, 5, 85, 35});
    title->setFont(ui::Font::system(16));
    title->setText(localizedString("Your account"));
    accountLabel_ = std::make_shared<ui::Label>(ui::Rect{100, 5, 150, 35});
    accountLabel_->setFont(ui::Font::system(16));
    accountLabel_->setTextAlignment(ui::TextAlignment::Center);
    accountRow->addSubview(title);
    accountRow->addSubview(accountLabel_);
    root->addSubview(accountRow);

    auto makeField = [&](int tag, double y, const char* placeholder) {
        auto row = std::make_shared<ui::View>(ui::Rect{0, y, 320, 45});
        row->setBackgroundColor(ui::Color::white());
        auto field = std::make_shared<ui::TextField>(ui::Rect{10, 7, 280, 30});
        field->setTag(tag);
        field->setPlaceholder(localizedString(placeholder));
        field->setFont(ui::Font::system(18));
        field->setTextColor(ui::Color::rgb255(128, 128, 128));
        field->setSecureTextEntry(true);
        field->setReturnKeyType(tag == kConfirmPasswordFieldTag ? ui::ReturnKeyType::Done
                                                                : ui::ReturnKeyType::Next);
        row->addSubview(field);
        root->addSubview(row);
        return field;
    };
    // Rows are 45 high and start 46 apart (75, 121, 167), so one unit of the grey background shows
    // between them as a divider.
    oldField_ = makeField(kOldPasswordFieldTag, 75, "Old password");
    newField_ = makeField(kNewPasswordFieldTag, 121, "New password");
    confirmField_ = makeField(kConfirmPasswordFieldTag, 167, "Confirm password");
    setView(root);
}

void ModifyPasswordController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle(localizedString("Change password"));
    accountLabel_->setText(getRegisterCode());
    for (auto* each : {oldField_.get(), newField_.get(), confirmField_.get()})
        each->setDelegate(this);
    // The button and observer callbacks hold a weak pointer. A strong one would let them keep the
    // controller alive, and the destructor that removes the observers might never run.
    std::weak_ptr<ModifyPasswordController> weak = self();
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            if (auto screen = weak.lock(); screen && screen->navigationController())
                screen->navigationController()->popViewController(true);
        },
        20, 20);
    context_.center->addObserver(this, kJsonContactUpdatePwdNotice,
                                 [weak](const foundation::Notification& n) {
                                     if (auto screen = weak.lock())
                                         screen->JsonContactUpdatePwdNotice(n.object);
                                 });
    // The same name is handed to JsonGetNewSessionID as the notice to answer with, so the two uses
    // must match.
    context_.center->addObserver(this, kUpdatePwdSessionIDNotice,
                                 [weak](const foundation::Notification& n) {
                                     if (auto screen = weak.lock())
                                         screen->UpdatePwdSessionIDNotice(n.object);
                                 });
}

// The field is ignored because the action itself finds out which one has the focus.
bool ModifyPasswordController::shouldReturn(ui::TextField&) {
    ModifyPasswordbuttonAction();
    return true;
}

bool ModifyPasswordController::shouldChangeCharacters(ui::TextField& field, ui::Range,
                                                      std::string_view replacement) {
    if (isAllowedPasswordInput(field.tag(), replacement))
        return true;
    showPlainAccountAlert(
        localizedString("密码由6-20位英文字母、数字或下划线_组成,请输入正确的字符."),
        localizedString("Yes"));
    return false;
}

// Serves both the return key and a direct call. With the old or new field focused it only moves
// the focus on one field; it submits when neither has it.
void ModifyPasswordController::ModifyPasswordbuttonAction() {
    if (oldField_->isFirstResponder()) {
        oldField_->resignFirstResponder();
        newField_->becomeFirstResponder();
        return;
    }
    if (newField_->isFirstResponder()) {
        newField_->resignFirstResponder();
        confirmField_->becomeFirstResponder();
        return;
    }
    const std::string oldPassword = oldField_->text();
    const std::string newPassword = newField_->text();
    const std::string confirmation = confirmField_->text();
    const std::size_t length = foundation::utf16Length(newPassword);
    std::optional<std::string> refusal;
    // The first failing check decides the message, so a new password "abc" with no confirmation
    // asks for the confirmation, not for more length. The explicit empty test matters when no
    // password is stored: the fallback "" would otherwise equal an empty entry.
    if (oldPassword.empty() || oldPassword != context_.app->getUserPassword().value_or(""))
        refusal = "旧密码输入错误，请确认后重新输入！";
    else if (newPassword.empty())
        refusal = "请输入新密码";
    else if (confirmation.empty())
        refusal = "请输入确认密码";
    else if (length < kMinPassword || length > kMaxPassword)
        refusal = localizedString("新密码长度不对，请重新输入!(6~20位)");
    else if (confirmation != newPassword)
        refusal = localizedString("确认密码与新密码不同，请重新输入");
    if (refusal) {
        showPlainAccountAlert(*refusal, "OK");
        return;
    }
    confirmField_->resignFirstResponder();
    if (auto host = context_.lockHost())
        host->appWaitingStart(localizedString("请稍候..."));
    // Kept so that a resend after renewal uses the pair that passed the checks, whatever the
    // fields hold by then. These and the flag are set before the request, as the answer handlers
    // read them.
    oldPwString_ = oldPassword;
    passwordNew_ = newPassword;
    // Without this reset, a later submission that met an expired session would fail at once
    // instead of renewing.
    renewedForThisSubmission_ = false;
    context_.server->JsonContactUpdatePwd({oldPassword, newPassword});
}

// Balances the appWaitingStart of a submission, so each path that ends one must come through here.
void ModifyPasswordController::endWaiting() {
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
}

void ModifyPasswordController::showAlert(const std::string& title, const std::string& message,
                                         int tag) {
    // The alert has no delegate, so dismissing it triggers nothing here; the tag merely identifies
    // it.
    auto alert = std::make_shared<ui::AlertView>(title, message,
                                                 std::weak_ptr<ui::AlertViewDelegate>{}, "OK");
    alert->setTag(tag);
    alert->show();
}

void ModifyPasswordController::JsonContactUpdatePwdNotice(const Json& result) {
    const std::string status = element(result, 0);
    // Returns before endWaiting, so the indicator stays up through the renewal. A second "2" finds
    // the flag set and falls through to the error alert.
    if (status == "2" && !renewedForThisSubmission_) {
        renewedForThisSubmission_ = true;
        context_.server->JsonGetNewSessionID(kUpdatePwdSessionIDNotice);
        return;
    }
    endWaiting();
    if (status == "0") {
        // The password stored and shown is the one in the server's answer, not passwordNew_. It is
        // saved before the disconnect and logout notice, so that whatever signs in afterwards
        // reads the new value; the next old-password check compares with it too.
        const std::string password = element(result, 1);
        context_.app->setUserPassword(password);
        if (auto engine = context_.app->messagingEngine())
            engine->disconnectXMPP();
        context_.center->post(kDoSipLogoutNotification, Json());
        showAlert(localizedString("更改密码成功!"),
                  fillFormat(localizedString("您的新密码为:%@,请牢记新密码并使用新密码进行登录."),
                             {password}),
                  kPasswordChangedAlertTag);
    } else if (status == "1") {
        showAlert("", localizedString("请确认输入的旧密码是否正确，并重新更改."),
                  kPasswordRefusedAlertTag);
    } else if (status == "3") {
        showAlert("", "原密码错误.", kPasswordRefusedAlertTag);
    } else if (status == "4") {
        showAlert("", "新密码不合法.", kPasswordRefusedAlertTag);
    } else if (status == "2") {
        // Still expired after a renewal: say so once rather than renew again.
        showAlert("", fillFormat(localizedString("%@ErrorCode:2"), {localizedString("操作失败!")}),
                  kPasswordRefusedAlertTag);
    } else if (status == kJsonNetWorkError) {
        showAlert("", localizedString("Network error, please try again later!"), 0);
    }
}

void ModifyPasswordController::UpdatePwdSessionIDNotice(const Json& result) {
    // Success is "1" here, whereas the password change reports success as "0".
    if (element(result, 0) != "1") {
        // A failed renewal (or one with an answer this screen cannot use)
        // ends the submission; the user may submit again.
        endWaiting();
        return;
    }
    // The renewal flag stays set, so this resend can't start another renewal.
    context_.server->JsonContactUpdatePwd({oldPwString_, passwordNew_});
}

}  // namespace account
