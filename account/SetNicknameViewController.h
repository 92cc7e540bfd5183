#pragma once
// The last step of registration: a nickname and an own password (both
// required) replace the server-issued password, and an avatar may be set;
// then the directory download enters the application.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/AccountContext.h"
#include "account/AvatarPicker.h"
#include "account/AvatarUpload.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace account {

inline constexpr int kSetNicknameLeaveAlertTag = 1000;

class SetNicknameViewController : public ui::ViewController,
                                  public ui::TextFieldDelegate,
                                  public ui::AlertViewDelegate,
                                  public ui::ActionSheetDelegate,
                                  public AvatarUploadHost {
  public:
    // `picker`: where avatars come from; default: the photo-library folder.
    explicit SetNicknameViewController(AccountContext context = {},
                                       std::shared_ptr<AvatarPicker> picker = nullptr);
    ~SetNicknameViewController() override;

    // The number without dialling code, set by the creator.
    std::string snvcPhoneNmuString;
    // The person card ("完善资料"); the button shows only when given.
    std::function<std::shared_ptr<ui::ViewController>()> makePersonCard;

    const std::string& base64String() const { return base64String_; }
    ui::TextField* cellView1TF() const { return cellView1TF_.get(); }
    ui::TextField* cellView2TF() const { return cellView2TF_.get(); }
    ui::TextField* cellView3TF() const { return cellView3TF_.get(); }
    ui::Button* headerViewBtn() const { return headerViewBtn_.get(); }
    ui::Button* headerViewBtnMoreInfo() const { return headerViewBtnMoreInfo_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void onClickRightBar();
    void onClickLeftBar();
    void onClickSetAvatar();
    void onClickMoreInfo();
    void gotoJsonSetPwd();
    void resignAllTF();
    // A picture chosen for the avatar: scaled, sent, shown once accepted.
    void didPickAvatar(const ui::Image& picture);
    void JsonSetPersonalPictureNotice(const foundation::Json& notice);

    bool shouldReturn(ui::TextField& field) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

  private:
    std::shared_ptr<SetNicknameViewController> self();
    // Ends the wait and reports a transport failure or a reply without a
    // status; the reply's status otherwise (empty after a report).
    std::string answeredStatus(const foundation::Json& reply, const foundation::Status& error);
    void nicknameAnswered(const std::string& nickname, const foundation::Json& reply,
                          const foundation::Status& error);
    void passwordAnswered(const std::string& password, const foundation::Json& reply,
                          const foundation::Status& error);
    void sendPersonalPicture(const foundation::Json& input) override;
    void uploadWaitingStart(const std::string& text) override;
    void uploadWaitingEnd() override;

    AccountContext context_;
    std::shared_ptr<AvatarPicker> picker_;
    std::string base64String_;
    // The nickname the server accepted; a retry after a failed password
    // change does not ask for it again (the server would call it taken).
    std::optional<std::string> acceptedNickname_;
    std::unique_ptr<AvatarUpload> upload_;
    std::shared_ptr<ui::Label> headerViewLabel_;
    std::shared_ptr<ui::Button> headerViewBtn_;
    std::shared_ptr<ui::Button> headerViewBtnMoreInfo_;
    std::shared_ptr<ui::TextField> cellView1TF_;
    std::shared_ptr<ui::TextField> cellView2TF_;
    std::shared_ptr<ui::TextField> cellView3TF_;
};

}  // namespace account
