#pragma once
// Re-authentication: the signed-in user confirms the account password again
// without leaving the account. Presented modally by whoever needs the
// confirmation, with the explanation in `messageStr`. On success the
// messaging connection is set up again and the screen goes; "切换账号" signs
// out instead.

#include <memory>
#include <string>

#include "account/AccountContext.h"
#include "account/AccountKeys.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace account {

class IMAuthSigninViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::AlertViewDelegate {
  public:
    explicit IMAuthSigninViewController(AccountContext context = {});
    ~IMAuthSigninViewController() override;

    const std::string& messageStr() const { return messageStr_; }
    void setMessageStr(std::string message) { messageStr_ = std::move(message); }

    ui::TableView* asTableView() const { return asTableView_.get(); }
    ui::Label* mobileLabel() const { return mobileLabel_.get(); }
    ui::TextField* pwdTextField() const { return pwdTextField_.get(); }
    ui::Label* messageLabel() const { return messageLabel_.get(); }
    ui::Button* signinButton() const { return signinBtn_.get(); }
    ui::Button* otherSigninButton() const { return otherBtn_.get(); }

    void loadView() override;
    void viewDidLoad() override;

    void onClickSignin();
    void onClickOtherSignin();
    void onClickTextField();
    void JsonSignInNotice(const foundation::Json& notice);

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;

  private:
    AccountContext context_;
    std::string messageStr_;
    bool waiting_ = false;
    std::shared_ptr<ui::TableView> asTableView_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::View> cellView1_;
    std::shared_ptr<ui::View> cellView2_;
    std::shared_ptr<ui::Label> mobileLabel_;
    std::shared_ptr<ui::TextField> pwdTextField_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Button> signinBtn_;
    std::shared_ptr<ui::Button> otherBtn_;
};

}  // namespace account
