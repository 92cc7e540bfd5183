#pragma once
// A full-screen modal screen for drawing on one picture before it is sent
// or kept: the floating tool, the drawing surface over the picture, a view
// mode to pan and zoom (1x to 4x), confirm and cancel. Confirm composes the
// strokes onto the picture at the picture's own pixel size and hands the
// result back with the opener's parameters.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/TDDrawTool.h"
#include "media/TDTouchDrawImageView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace photos {

// The opener's parameters, handed back unchanged ("index" -> "" or "2").
using EditorParams = std::map<std::string, std::string>;

class TDImageEditorDelegate {
  public:
    virtual ~TDImageEditorDelegate() = default;
    virtual void didEndEditImage(const ui::Image& image, const EditorParams& params) = 0;
    virtual void cancelEditImageWithParams(const EditorParams& params) = 0;
};

class TDImageEditorViewController : public ui::ViewController,
                                    public drawViewDelegate,
                                    public selectColorDElegate,
                                    public ui::ScrollViewDelegate {
  public:
    static constexpr double kTopBarHeight = 64;
    static constexpr double kStrokeWidth = 2.0;
    static constexpr int kStartColor = 2;  // yellow

    // --- Set by the opener before presenting ---
    const ui::Image& drawingImg() const { return drawingImg_; }
    void setDrawingImg(ui::Image image) { drawingImg_ = std::move(image); }
    const EditorParams& params() const { return params_; }
    void setParams(EditorParams params) { params_ = std::move(params); }
    // Held through its handle: the result comes a second after the tap,
    // when the opener may have gone.
    void setDelegate(ui::Alive<TDImageEditorDelegate> delegate) { delegate_ = std::move(delegate); }
    void setBtnOkTitle(std::optional<std::string> title) { btnOkTitle_ = std::move(title); }

    // --- Parts ---
    ui::View* navView() const { return navView_.get(); }
    ui::Button* btnOk() const { return btnOk_.get(); }
    ui::Button* btnCancel() const { return btnCancel_.get(); }
    ui::ScrollView* editScrollView() const { return editScrollView_.get(); }
    ui::View* drawBaseView() const { return drawBaseView_.get(); }
    ui::ImageView* drawBgImageView() const { return drawBgImageView_.get(); }
    TDTouchDrawImageView* drawingView() const { return drawingView_.get(); }
    TDDrawTool* tdDrawTool() const { return tdDrawTool_.get(); }
    const std::vector<ColorInfoPtr>& strokeColorArr() const { return strokeColorArr_; }

    // --- Steps ---
    void cancelEditImgage();
    void didFinishEditImgage();
    void resizeDrawImageView(const ui::Image& image);
    // The picture with the strokes, at the picture's pixel size and scale
    // (the very input picture when nothing was drawn).
    ui::Image buildDrawingImage();

    // The displayed size of a picture of `picture` points in an area of
    // `area` points: never enlarged, fitted by the smaller ratio (32-bit
    // arithmetic, as the surface's scales are kept).
    static ui::Size fittedSize(ui::Size area, ui::Size picture);
    // Where the tool docks for a drop with its centre at `center` in a view
    // of `size`: its frame and turn (radians), or nothing on a centre line.
    struct Dock {
        ui::Rect frame;
        double rotation = 0;
    };
    static std::optional<Dock> dockFor(ui::Point center, ui::Size size);

    // drawViewDelegate
    void editFrameChange(ui::Point center) override;
    void editStateChange(bool isClick) override;
    // selectColorDElegate
    void selectCurrentColor(const std::string& key) override;
    // ui::ScrollViewDelegate
    ui::View* viewForZooming(ui::ScrollView& scrollView) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }

  private:
    ui::Image drawingImg_;
    EditorParams params_;
    ui::Alive<TDImageEditorDelegate> delegate_;
    std::optional<std::string> btnOkTitle_;

    std::shared_ptr<ui::View> navView_;
    std::shared_ptr<ui::Button> btnOk_;
    std::shared_ptr<ui::Button> btnCancel_;
    std::shared_ptr<ui::ScrollView> editScrollView_;
    std::shared_ptr<ui::View> drawBaseView_;
    std::shared_ptr<ui::ImageView> drawBgImageView_;
    std::shared_ptr<TDTouchDrawImageView> drawingView_;
    // The picture view's frame as laid out before a picture is fitted.
    ui::Rect layoutArea_;

    std::vector<ColorInfoPtr> strokeColorArr_;
    std::shared_ptr<TDDrawTool> tdDrawTool_;
    ui::AffineTransform drawTransform_;
    bool isResize_ = false;
};

}  // namespace photos
