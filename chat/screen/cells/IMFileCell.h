#pragma once
// IMFileCell: a document row (received style "8", own style "11"): the
// sender's avatar, a bubble with the document's type icon, its name and
// size, and the sender's name line above a received bubble. The button over
// the bubble is what the chat core targets to fetch and open the document.
// The name, size and file id come from the body ("name=", "size=", "url=").

#include <memory>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/ImageView.h"

class IMFileCell : public ChatCell {
  public:
    static constexpr double kRowHeight = 125;  // bubble 95 + 30 above

    explicit IMFileCell(std::string reuseIdentifier = "IMFileCell");

    // The type icon's picture for a file name (case-sensitive endings).
    static std::string iconNameForFile(const std::string& name);

    void beganTosSetCell();
    void beganToLayout() override;
    void setImageForIconView(const std::string& text);

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }
    ui::Button* ifcClickBtn() const { return click_.get(); }
    ui::ImageView* ifcBackView() const { return back_.get(); }
    ui::ImageView* ifcIconView() const { return icon_.get(); }
    ui::Label* ifcNameLabel() const { return name_.get(); }
    ui::Label* ifcSizeLabel() const { return size_.get(); }
    const std::string& iconName() const { return iconName_; }

  private:
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::ImageView> back_;
    std::shared_ptr<ui::Button> click_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> size_;
    std::shared_ptr<ui::Button> fail_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Label> status_;
    std::string iconName_;
};
