#pragma once
// The signed-in user's login-password change: the old password is checked
// against the stored one, the new one for its characters and length, then
// the server changes it (renewing an expired session once per submission);
// on success the messaging connection drops so that it signs in again with
// what the change stored.

#include <memory>
#include <string>

#include "account/AccountContext.h"
#include "account/MySingletonReSignIn.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace account {

inline constexpr const char* kUpdatePwdSessionIDNotice = "UpdatePwdSessionIDNotice";
inline constexpr int kOldPasswordFieldTag = 1001;
inline constexpr int kNewPasswordFieldTag = 1002;
inline constexpr int kConfirmPasswordFieldTag = 1003;
inline constexpr int kPasswordChangedAlertTag = 1004;
inline constexpr int kPasswordRefusedAlertTag = 1005;

class ModifyPasswordController : public ui::ViewController, public ui::TextFieldDelegate {
  public:
    explicit ModifyPasswordController(AccountContext context = {});
    ~ModifyPasswordController() override;

    const std::string& oldPwString() const { return oldPwString_; }
    const std::string& passwordNew() const { return passwordNew_; }
    ui::Label* accountLabel() const { return accountLabel_.get(); }
    ui::TextField* field(int tag) const;

    // The own mobile; "00..." shows as "+...".
    std::string getRegisterCode() const;
    // True when `replacement` may go into the field tagged `tag`.
    static bool isAllowedPasswordInput(int tag, std::string_view replacement);

    void loadView() override;
    void viewDidLoad() override;

    void ModifyPasswordbuttonAction();
    void JsonContactUpdatePwdNotice(const foundation::Json& result);
    void UpdatePwdSessionIDNotice(const foundation::Json& result);

    bool shouldReturn(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ui::Range range,
                                std::string_view replacement) override;

  private:
    std::shared_ptr<ModifyPasswordController> self();
    void endWaiting();
    void showAlert(const std::string& title, const std::string& message, int tag);

    AccountContext context_;
    std::string oldPwString_;
    std::string passwordNew_;
    // A submission renews an expired session once; a server that keeps
    // answering "expired" ends it with a message instead of a loop.
    bool renewedForThisSubmission_ = false;
    std::shared_ptr<ui::Label> accountLabel_;
    std::shared_ptr<ui::TextField> oldField_;
    std::shared_ptr<ui::TextField> newField_;
    std::shared_ptr<ui::TextField> confirmField_;
};

}  // namespace account
