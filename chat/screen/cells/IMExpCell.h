#pragma once
// IMExpCell: an animated-expression row (style "6", question subtype "2"):
// the expression itself beside the sender's avatar, without a bubble. A row
// whose record still says "YES" plays the animation the first time it is
// drawn and is stored as "NO", so it is drawn still afterwards. A missing
// expression shows the loading picture and asks for its pack (once per
// pack: the app's expression updater keeps count). A tap posts
// "gotoShowGifNotice" for the chat screen.

#include <memory>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/ImageView.h"

inline constexpr const char* kGotoShowGifNotice = "gotoShowGifNotice";
inline constexpr int kIMExpGifViewTag = 1001;
inline constexpr int kIMExpStillViewTag = 1002;

class IMExpCell : public ChatCell {
  public:
    explicit IMExpCell(std::string reuseIdentifier = "IMExpCell");

    // Side of an expression: 40 on screens up to 320 points wide, else 50.
    static double getEXP_H();
    static double getEXPPercent() { return 0.8; }
    // The drawn height for an expression file name (GIFs are scaled).
    static double realHeightFor(const std::string& name);
    double getRealEXP_H() const { return realHeightFor(field(mInfo().mBigImageOrRecordURL)); }

    void beganToSetExpCell();
    void beganToLayout() override;
    // The tap on the expression.
    void tapShowGifView();

    double expWidth() const { return expWidth_; }
    bool isAnimatedRow() const { return gif_ != nullptr; }
    ui::AnimatedImageView* iecGifImageView() const { return gif_.get(); }
    ui::ImageView* pngImageView() const { return png_.get(); }
    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  private:
    void createGifImageView();
    void attachGestures(ui::View& target);
    ui::View& expressionView() const;

    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::AnimatedImageView> gif_;
    std::shared_ptr<ui::ImageView> png_;
    std::shared_ptr<ui::Button> fail_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    double expWidth_ = 0;
};
