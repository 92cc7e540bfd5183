#pragma once
// The annotation editor's floating tool: a 150 x 150 control with a handle
// that switches between draw mode and view mode (pan and zoom), and an arc
// of four colour buttons (yellow, blue, red, eraser) that shows in draw
// mode. The user drags it anywhere; the editor docks it in a corner when
// it is dropped.

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace photos {

class drawViewDelegate {
  public:
    virtual ~drawViewDelegate() = default;
    // The tool's centre in its superview, after a drag or a handle tap.
    virtual void editFrameChange(ui::Point center) { (void)center; }
    virtual void editStateChange(bool isClick) { (void)isClick; }
};

class selectColorDElegate {
  public:
    virtual ~selectColorDElegate() = default;
    // "red", "blue", "yello" or "enrase".
    virtual void selectCurrentColor(const std::string& key) { (void)key; }
};

class editViewDelegate {
  public:
    virtual ~editViewDelegate() = default;
    virtual void clickEditView() {}
};

// The tool's pictures by resource name; a name the resources lack is drawn
// here ("edit_img_bg_2.png", "edit_img_tool.png", the colour buttons and
// their highlighted "_1" forms). Null without an off-screen context.
ui::Image drawToolImage(const std::string& name);

class TDDrawToolSelectView : public ui::View {
  public:
    explicit TDDrawToolSelectView(const ui::Rect& frame);

    selectColorDElegate* delegate() const { return delegate_; }
    void setDelegate(selectColorDElegate* delegate) { delegate_ = delegate; }

    void uesrClickedRed();
    void uesrClickedYello();
    void uesrClickedBlue();
    void uesrClickedEnrase();
    // The key of the highlighted button ("yello" at first).
    const std::string& currentKey() const { return current_; }

    ui::ImageView* bgImg() const { return bgImg_.get(); }
    ui::ImageView* red1() const { return red1_.get(); }
    ui::ImageView* blue2() const { return blue2_.get(); }
    ui::ImageView* yello3() const { return yello3_.get(); }
    ui::ImageView* enrase4() const { return enrase4_.get(); }

    void layoutSubviews() override;

  private:
    void addImgView();
    void choose(const std::string& key);

    selectColorDElegate* delegate_ = nullptr;
    std::string current_ = "yello";
    std::shared_ptr<ui::ImageView> bgImg_, red1_, blue2_, yello3_, enrase4_;
};

class TDDrawToolEditView : public ui::View {
  public:
    explicit TDDrawToolEditView(const ui::Rect& frame);

    editViewDelegate* delegate() const { return delegate_; }
    void setDelegate(editViewDelegate* delegate) { delegate_ = delegate; }
    void uesrClicked();

    ui::ImageView* bgImg() const { return bgImg_.get(); }
    ui::ImageView* img() const { return img_.get(); }

    void layoutSubviews() override;

  private:
    void addImgView();

    editViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::ImageView> bgImg_, img_;
};

class TDDrawTool : public ui::View, public editViewDelegate {
  public:
    static constexpr double kSize = 150;

    explicit TDDrawTool(const ui::Rect& frame);

    bool isClick() const { return isClick_; }
    TDDrawToolSelectView* selectImagview() const { return selectImagview_.get(); }
    TDDrawToolEditView* editImg() const { return editImg_.get(); }
    drawViewDelegate* delegate() const { return delegate_; }
    void setDelegate(drawViewDelegate* delegate) { delegate_ = delegate; }

    void clickEditView() override;

    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;

  private:
    bool isClick_ = false;
    drawViewDelegate* delegate_ = nullptr;
    std::shared_ptr<TDDrawToolSelectView> selectImagview_;
    std::shared_ptr<TDDrawToolEditView> editImg_;
};

}  // namespace photos
