#pragma once
// A row of the member drop-down: the member's avatar, name and department
// on the left; on the right a phone call and a text message to the member,
// through the phone's dialler and text-message composer ports (a device
// without a composer gets the composer's own alert), and a chat with the
// member, which the list's host opens (not on the user's own row).

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class MySingleton;

class TDShowInfoMemListCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "TDShowInfoMemListCell";
    // Width of the right part with the three buttons.
    static constexpr double kActionsWidth = 162;

    explicit TDShowInfoMemListCell(MySingleton& app);

    // Fills the row from a member record ("mobile", "name", "deptname").
    void setUserInfo(foundation::Json member);
    const foundation::Json& userInfo() const { return userInfo_; }

    // An ordinary phone call to the member; the dialler asks the user.
    void callMobileAction();
    // The text-message composer with the member as the only recipient and
    // an empty body.
    void sendSysMsgAction();
    // A chat with the member: handleSendIMMsgEvent with the mobile.
    void sendIMMsgAction();
    std::function<void(const std::string& mobile)> handleSendIMMsgEvent;

    ui::ImageView* avatarImageVIew() const { return avatar_.get(); }
    ui::Label* nameLabel() const { return name_.get(); }
    ui::Label* deptInfoLabel() const { return dept_.get(); }
    ui::Button* callButton() const { return call_.get(); }
    ui::Button* messageButton() const { return message_.get(); }
    ui::Button* chatButton() const { return chat_.get(); }

    void layoutSubviews() override;

  private:
    std::string mobile() const;

    MySingleton& app_;
    foundation::Json userInfo_ = foundation::Json::object();
    // The row's own layer over the standard content view, and its two parts.
    std::shared_ptr<ui::View> cellContentView_;
    std::shared_ptr<ui::View> myContentView_;
    std::shared_ptr<ui::View> leftView_;
    std::shared_ptr<ui::View> rightView_;
    std::shared_ptr<ui::ImageView> avatar_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> dept_;
    std::shared_ptr<ui::Button> call_;
    std::shared_ptr<ui::Button> message_;
    std::shared_ptr<ui::Button> chat_;
};
