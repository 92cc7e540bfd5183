#pragma once
// IMLocationCell: a location message, a bubble holding a map thumbnail with
// the address along its lower edge. Own rows show the spinner while waiting
// and the resend button when failed. The chat screen opens the map from the
// thumbnail button.

#include <memory>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/ImageView.h"

class IMLocationCell : public ChatCell {
  public:
    static constexpr double kBubbleWidth = 150;
    static constexpr double kBubbleHeight = 114;
    static constexpr double kMapWidth = 130;
    static constexpr double kMapHeight = 100;

    explicit IMLocationCell(std::string reuseIdentifier = "IMLocationCell");

    // Fills the controls from mInfo, then lays them out.
    void beganTosSetCell();
    void beganToLayout() override;

    ui::Button* ipcAvatarBtn() const { return avatar_.get(); }
    ui::ImageView* ipcImageView() const override { return bubble_.get(); }
    ui::Button* ipcImageBtn() const { return map_.get(); }
    ui::Label* ipcDataLabel() const { return address_.get(); }
    ui::Label* ipcStatusLabel() const { return status_.get(); }
    ui::ActivityIndicatorView* ipcActivity() const { return activity_.get(); }
    ui::Button* ipcFailBtn() const { return fail_.get(); }
    bool isShowUserOrg() const { return showUserOrg_; }

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  private:
    void layoutFrames();

    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::ImageView> bubble_;
    std::shared_ptr<ui::Button> map_;
    std::shared_ptr<ui::Label> address_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Button> fail_;
    bool showUserOrg_ = false;
};
