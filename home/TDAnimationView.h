#pragma once
// The home tab's launcher: three pictures with captions on an invisible
// circle, find an expert lower left, ask a question lower right and, at the
// top, the short process or, for users who may raise business
// opportunities, "提商机". At rest the top item and the background are
// hidden; the reveal runs a marker once round the circle while they fade in
// over 1.5 s, and ten seconds later they fade out. A touch on the launcher
// outside the visible pictures plays the reveal.

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class MySingleton;

namespace home {

class TDAnimationView : public ui::View {
  public:
    TDAnimationView();

    // Fills `container`; picks the top item by the user's two flags.
    void initWithBySuperView(ui::View& container, MySingleton& app);
    // Names the third item after the user's mode: "提商机" in business mode,
    // else "短流程".
    void showShortProMode(MySingleton& app);
    void showAnimation() { showOrHiddenBgImageViewAndShortProViewByShow(true); }
    void showOrHiddenBgImageViewAndShortProViewByShow(bool show);
    // Starts the marker's orbit.
    void Test();

    void tapShortProAction();
    void tapFindExpertAction();
    void tapAskQueAction();

    void layoutSubviews() override;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;

    std::function<void()> handleTapFindExpertEvent;
    std::function<void()> handleTapAskQueEvent;
    std::function<void()> handleTapShortProEvent;

    bool isShowShortProView() const { return isShowShortProView_; }
    bool isStartingAnimation() const { return isStartingAnimation_; }
    double circleRadius() const { return circleRadius_; }
    ui::Point circleCenter() const { return circleCenter_; }
    ui::View* shortProView() const { return shortProView_.get(); }
    ui::View* findExpertView() const { return findExpertView_.get(); }
    ui::View* askQueView() const { return askQueView_.get(); }
    ui::View* contentView() const { return contentView_.get(); }
    ui::View* moveView() const { return moveView_.get(); }
    ui::View* bgImageView() const { return bgImageView_.get(); }
    ui::Label* shortProLabel() const { return shortProLabel_.get(); }
    ui::AnimationGroup* orbit() const { return orbit_.get(); }

    // The k of the circle's radius by the main screen's height.
    static double radiusAdjustment(double screenHeight);

  private:
    // The item's picture, or a round badge with the caption's first
    // character when the app carries no such picture.
    static void showPicture(ui::Button& button, const std::string& picture,
                            const std::string& caption, ui::Color color);
    std::shared_ptr<ui::View> makeItem(const std::string& caption, const std::string& picture,
                                       ui::Color color, std::function<void()> action,
                                       std::shared_ptr<ui::Label>* captionOut = nullptr);
    ui::Rect pictureFrame(const ui::View& item) const;

    std::weak_ptr<ui::View> supView_;
    std::shared_ptr<ui::View> bgImageView_, contentView_, moveView_;
    std::shared_ptr<ui::View> shortProView_, findExpertView_, askQueView_;
    std::shared_ptr<ui::Label> shortProLabel_;
    std::shared_ptr<ui::AnimationGroup> orbit_;
    bool isShowShortProView_ = false;
    bool isStartingAnimation_ = false;
    double circleRadius_ = 0;
    ui::Point circleCenter_;
};

}  // namespace home
