#pragma once
// IMPicCell: a picture message (style "2", question pictures of subtype
// "3"): a bubble holding the file size above a thumbnail of fixed size.
// The creator hands the cell its thumbnail (the local small picture, or the
// loading picture while it fetches it) and the size text; the cell fetches
// nothing. The thumbnail is the picture button: a tap opens the viewer, a
// long press the message menu. Sending or failed pictures are drawn faded.

#include <memory>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/ImageView.h"

class IMPicCell : public ChatCell {
  public:
    // The picture box of a thumbnail: 100 x 130 portrait, 130 x 100
    // landscape, 100 x 100 square.
    static ui::Size thumbnailBox(const ui::Image& thumbnail);
    // Font of the size line.
    static ui::Font sizeFont();

    explicit IMPicCell(std::string reuseIdentifier = "IMPicCell");

    // --- What the creator sets before the fill step ---
    const ui::Image& ipcMessagePic() const { return messagePic_; }
    void setIpcMessagePic(ui::Image picture) { messagePic_ = std::move(picture); }
    // The size line ("12.00 KB"); "0 KB" when the creator knows none.
    void setIpcSizeText(std::string text) { sizeText_ = std::move(text); }

    // The fill steps: the controls, then the frames.
    void beganTosSetCell();
    void beganToLayout() override;
    // A thumbnail that arrived (or failed) after the fill step.
    void showThumbnail(ui::Image picture, bool fullOpacity);

    ui::ImageView* ipcImageView() const override { return bubble_.get(); }
    ui::Button* ipcImageBtn() const { return imageButton_.get(); }
    ui::Label* ipcDataLabel() const { return dataLabel_.get(); }
    ui::Label* ipcStatusLabel() const { return status_.get(); }
    ui::ActivityIndicatorView* ipcActivity() const { return activity_.get(); }
    ui::Button* ipcAvatarBtn() const { return avatar_.get(); }
    ui::Button* ipcFailBtn() const { return fail_.get(); }
    bool isShowUserOrg() const { return isShowUserOrg_; }

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  private:
    bool isSendingOrFailed() const;

    std::shared_ptr<ui::ImageView> bubble_;
    std::shared_ptr<ui::Button> imageButton_;
    std::shared_ptr<ui::Label> dataLabel_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> fail_;
    ui::Image messagePic_;
    std::string sizeText_ = "0 KB";
    bool isShowUserOrg_ = false;
};
