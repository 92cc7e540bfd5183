#pragma once
// IMExpCell: an animated expression (a phrase card of the expression panel
// or an expression of a downloaded package), style "6" or a question message
// of subtype "2". The expression stands alone beside the avatar, without a
// bubble. The first time a message is drawn its GIF plays (on the app's
// clock) and the store learns it has played; later it is drawn still. A tap
// asks the open chat, by `gotoShowGifNotice`, to show the expression large.

#include <memory>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/ImageView.h"

inline constexpr const char* kGotoShowGifNotice = "gotoShowGifNotice";
inline constexpr int kIMExpGifTag = 1001;
inline constexpr int kIMExpStillTag = 1002;

// What an expression row asks of the app.
class IMExpCellServices {
  public:
    virtual ~IMExpCellServices() = default;
    // The expression's file; "NO_Path" when it is not on this device.
    virtual std::string expressionPath(const std::string& name) = 0;
    // The file is missing: ask the server for its package.
    virtual void requestExpressionPackage(const std::string& messageId, const std::string& name) = 0;
    // The message's animation was built: it is drawn still from now on.
    virtual void expressionPlayed(const std::string& messageId) = 0;
};

class IMExpCell : public ChatCell {
  public:
    explicit IMExpCell(std::string reuseIdentifier = "IMExpCell");

    // Side of an expression in a row: 40 on a screen up to 320 wide, else 50.
    static double getEXP_H();
    // Scale of GIF expressions.
    static double getEXPPercent() { return 0.8; }
    // True for a file name ending in ".gif".
    static bool isGifName(const std::string& name);
    // The drawn height of this row's expression.
    double getRealEXP_H() const;

    void setServices(std::shared_ptr<IMExpCellServices> services) { services_ = std::move(services); }

    // Fills the cell: the animation on first drawing, the still picture after.
    void beganToSetExpCell();
    void createGifImageView();
    void beganToLayout() override;
    // Posts `gotoShowGifNotice` for this row.
    void tapShowGifView();
    // What the notice carries.
    static foundation::Json showGifObject(const MessageInfo& info);

    double expWidth() const { return expW_; }
    ui::AnimatedImageView* iecGifImageView() const { return gif_.get(); }
    ui::ImageView* pngImageView() const { return png_.get(); }
    ui::Button* iecAvaratBtn() const { return avatar_.get(); }
    ui::Button* iecFailBtn() const { return fail_.get(); }
    ui::ActivityIndicatorView* iecActivity() const { return activity_.get(); }

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  private:
    void attachGestures(ui::View& target);

    std::shared_ptr<IMExpCellServices> services_;
    std::shared_ptr<ui::AnimatedImageView> gif_;
    std::shared_ptr<ui::ImageView> png_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> fail_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::TapGestureRecognizer> tapShow_;
    double expW_ = 0;
};
