#pragma once
// TDVideoCell: a video message. The sender's avatar, a framed preview with
// the play mark, the video's size in a rounded badge, a spinner while an own
// video waits and a resend button once it failed, the sender's name line on
// received rows, and the date row above when asked. The chat screen plays
// the video from the preview's tap.

#include <memory>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/ImageView.h"

class TDVideoCell : public ChatCell {
  public:
    // The bubble fills a row of the base height (date line included) down
    // to the 10-point gap every row leaves under its content. That is its
    // size until the preview is there; then it takes the preview's shape
    // within kMaxBubbleWidth by kContainerHeight, no side under kMinBubbleSide.
    static constexpr double kContainerWidth = 150;
    static constexpr double kContainerHeight = 232;
    static constexpr double kMaxBubbleWidth = 200;
    static constexpr double kMinBubbleSide = 90;
    // The bubble's size for a preview of `picture` (points).
    static ui::Size bubbleSize(ui::Size picture);

    explicit TDVideoCell(std::string reuseIdentifier = "TDVideoCell");

    // The base height of a video row.
    static double getVideoCellHeight() { return 250; }

    void beginLayoutVideoCell();
    void beganToLayout() override { beginLayoutVideoCell(); }

    ui::View* videoContentView() const { return content_.get(); }
    ui::View* containVideoView() const { return container_.get(); }
    ui::ImageView* preViewImageView() const { return preview_.get(); }
    ui::ImageView* playImage() const { return play_.get(); }
    ui::Label* videoTime() const { return size_.get(); }
    ui::ActivityIndicatorView* processIndicatorView() const { return spinner_.get(); }
    ui::Button* reSendBtn() const { return resend_.get(); }
    ui::Button* avatorImage() const { return avatar_.get(); }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapPreviewVideoGesture() const { return tap_; }
    bool isShowUserOrg() const { return showUserOrg_; }
    // Whether the local preview file was found by the last layout.
    bool hasLocalPreview() const { return localPreview_; }
    // Shows the preview that arrived from the server, the bubble in its shape.
    void showPreview(const ui::Image& picture);

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return resend_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return spinner_.get(); }

  private:
    // Sizes the bubble and what it holds; places it by the message's side.
    void fitBubble(ui::Size size);
    void placeBubble();

    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::ImageView> preview_;
    std::shared_ptr<ui::ImageView> play_;
    std::shared_ptr<ui::Label> size_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<ui::Button> resend_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    bool showUserOrg_ = false;
    bool localPreview_ = false;
    double rowWidth_ = 320;
};
