/*
 * Puts a picture under a drawing surface with the same frame, switches between drawing and
 * zooming, and merges the strokes into the picture on confirm. loadView builds the views,
 * viewDidLoad attaches the tool, the delegates and the palette, and the first viewDidAppear fits
 * the picture. That fit also stores the ratios of picture size to displayed size, which confirm
 * needs later to carry strokes from screen positions to picture positions. In between, the tool's
 * callbacks change the stroke colour, the mode and the tool's corner. Confirm and cancel both drop
 * the undo history before they call the opener and close.
 */
#include "media/TDImageEditorViewController.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BitmapContext.h"
#include "platform/ui/Screen.h"

namespace photos {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kToolSize = TDDrawTool::kSize;

// Without a prompts object the call does nothing, so the editor also runs where none is set.
void startWaiting(const std::string& text) {
    if (auto prompts = MySingleton::instance().userPrompts()) prompts->appWaitingStart(text);
}

void endWaiting() {
    if (auto prompts = MySingleton::instance().userPrompts()) prompts->appWaitingEnd();
}

}  // namespace

ui::Size TDImageEditorViewController::fittedSize(ui::Size area, ui::Size picture) {
    const float aw = float(area.width), ah = float(area.height);
    const float pw = float(picture.width), ph = float(picture.height);
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones, before any division.
    if (!(pw > 0) || !(ph > 0)) {
        return {};
    }
    if (pw <= aw && ph <= ah) {
        return {pw, ph};
    }
    if (pw <= aw) {  // only the height is too large
        return {ah * pw / ph, ah};
    }
    if (ph <= ah) {  // only the width
        return {aw, aw * ph / pw};
    }
    // The smaller ratio keeps both sides inside. For 1280 x 1008 in 320 x 504 the ratios are 0.25
    // and 0.5, and 0.25 gives 320 x 252.
    const float f = std::min(aw / pw, ah / ph);
    return {f * pw, f * ph};
}

std::optional<TDImageEditorViewController::Dock> TDImageEditorViewController::dockFor(
    ui::Point center, ui::Size size) {
    // The comparisons below are strict, so a centre exactly on cx or cy matches no quarter and
    // falls through to nullopt.
    const double cx = size.width / 2, cy = size.height / 2;
    const double W = size.width, H = size.height;
    // Docks in the upper corners start at the bar's lower edge, which keeps the tool off the
    // cancel and confirm buttons. The turn is measured from the bottom right corner, whose
    // rotation is 0.
    if (center.x < cx && center.y < cy) return Dock{{0, kTopBarHeight, kToolSize, kToolSize}, kPi};
    if (center.x > cx && center.y < cy)
        return Dock{{W - kToolSize, kTopBarHeight, kToolSize, kToolSize}, -kPi / 2};
    if (center.x < cx && center.y > cy)
        return Dock{{0, H - kToolSize, kToolSize, kToolSize}, kPi / 2};
    if (center.x > cx && center.y > cy)
        return Dock{{W - kToolSize, H - kToolSize, kToolSize, kToolSize}, 0};
    return std::nullopt;
}

void TDImageEditorViewController::loadView() {
    // The screen's layout: a top bar with cancel and confirm, and below it
    // the zoomable area holding the picture and the surface over it.
    const ui::Size screen = ui::Screen::main().bounds().size;
    const double W = screen.width, H = screen.height;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
    root->setBackgroundColor(ui::Color::black());

    editScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, kTopBarHeight, W, H - kTopBarHeight});
    editScrollView_->setBackgroundColor(ui::Color::black());
    drawBaseView_ = std::make_shared<ui::View>(ui::Rect{0, 0, W, H - kTopBarHeight});
    drawBaseView_->setBackgroundColor(ui::Color::clear());
    // Kept apart from the views' frames because fitting a picture overwrites those; later fits
    // still measure against the full area.
    layoutArea_ = {0, 0, W, H - kTopBarHeight};
    drawBgImageView_ = std::make_shared<ui::ImageView>(layoutArea_);
    drawingView_ = std::make_shared<TDTouchDrawImageView>(layoutArea_);
    // The surface is added second so that it lies above the picture and strokes show over it. Both
    // share one parent, the view that zooms, so they scale together.
    drawBaseView_->addSubview(drawBgImageView_);
    drawBaseView_->addSubview(drawingView_);
    editScrollView_->addSubview(drawBaseView_);
    root->addSubview(editScrollView_);

    navView_ = std::make_shared<ui::View>(ui::Rect{0, 0, W, kTopBarHeight});
    navView_->setBackgroundColor(ui::Color(0.12, 0.12, 0.13, 1));
    btnCancel_ = std::make_shared<ui::Button>(ui::Rect{0, 20, 64, 44});
    btnCancel_->setTitle("取消");
    btnCancel_->setTitleColor(ui::Color::white());
    btnCancel_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancelEditImgage(); });
    btnOk_ = std::make_shared<ui::Button>(ui::Rect{W - 64, 20, 64, 44});
    btnOk_->setTitle("完成");
    btnOk_->setTitleColor(ui::Color(48 / 255.0, 196 / 255.0, 144 / 255.0, 1));
    btnOk_->setTitleColor(ui::Color(0.5, 0.5, 0.5, 1), ui::ControlState::Disabled);
    btnOk_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { didFinishEditImgage(); });
    navView_->addSubview(btnCancel_);
    navView_->addSubview(btnOk_);
    root->addSubview(navView_);
    setView(root);
}

void TDImageEditorViewController::viewDidLoad() {
    const ui::Size screen = ui::Screen::main().bounds().size;
    tdDrawTool_ = std::make_shared<TDDrawTool>(
        ui::Rect{screen.width - kToolSize, screen.height - kToolSize, kToolSize, kToolSize});
    // Saved as the base for the docking turns, see editFrameChange.
    drawTransform_ = tdDrawTool_->transform();
    tdDrawTool_->setDelegate(this);
    tdDrawTool_->selectImagview()->setDelegate(this);
    view()->addSubview(tdDrawTool_);
    view()->bringSubviewToFront(tdDrawTool_.get());

    // Drawing on and scrolling off match the tool's own starting state, where isClick is false.
    drawingView_->setIsEndEditing(false);

    editScrollView_->setScrollEnabled(false);
    editScrollView_->setContentSize(editScrollView_->frame().size);
    editScrollView_->setMaximumZoomScale(4);
    editScrollView_->setMinimumZoomScale(1);
    editScrollView_->setDelegate(this);

    // selectCurrentColor picks from this list by position, so reordering it changes what the
    // buttons do. The last entry has alpha 0 and acts as the eraser.
    strokeColorArr_ = {
        TDRGBColorInfo::initColorWithRed(0.976f, 0.184f, 0.137f, 1),
        TDRGBColorInfo::initColorWithRed(0.984f, 0.502f, 0.200f, 1),
        TDRGBColorInfo::initColorWithRed(0.996f, 0.878f, 0.055f, 1),
        TDRGBColorInfo::initColorWithRed(0.518f, 0.918f, 0.114f, 1),
        TDRGBColorInfo::initColorWithRed(0.086f, 0.569f, 0.973f, 1),
        TDRGBColorInfo::initColorWithRed(0.698f, 0.051f, 0.800f, 1),
        TDRGBColorInfo::initColorWithRed(1, 1, 1, 0),
    };
    // The title may be set before the button exists, so it is applied here, once loadView has made
    // the button.
    if (btnOkTitle_) {
        btnOk_->setTitle(*btnOkTitle_);
    }
    isResize_ = false;
}

void TDImageEditorViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Runs on the first appearance only. A second run would put the stroke colour back to yellow
    // whatever the user had chosen. The flag is set even without a picture, so the picture has to
    // be in place before presenting.
    if (!drawingImg_.isNull() && !isResize_) {
        resizeDrawImageView(drawingImg_);
        drawBgImageView_->setImage(drawingImg_);
        drawingView_->setStrokeWidth(kStrokeWidth);
        drawingView_->setStrokeColor(strokeColorArr_[kStartColor]);
        const ui::Size shown = drawBgImageView_->frame().size;
        // Read after the resize, since it divides by the fitted frame. A picture 640 points wide
        // shown at 320 gives 2.
        drawingView_->setScaleW(float(drawingImg_.width()) / float(shown.width));
        drawingView_->setScaleH(float(drawingImg_.height()) / float(shown.height));
    }
    isResize_ = true;
}

void TDImageEditorViewController::resizeDrawImageView(const ui::Image& image) {
    const ui::Size viewSize = view()->bounds().size;
    editScrollView_->setFrame({0, kTopBarHeight, viewSize.width, viewSize.height - kTopBarHeight});
    const ui::Size area = layoutArea_.size;
    const ui::Size d = fittedSize(area, ui::imageSize(image));
    // Half the leftover space goes on each side: 100 x 80 in 320 x 504 lands at (110, 212).
    // Picture and surface must get the same frame, or strokes would land beside the spot touched.
    const ui::Rect frame{float(area.width - d.width) * 0.5f, float(area.height - d.height) * 0.5f,
                         d.width, d.height};
    drawBgImageView_->setFrame(frame);
    drawingView_->setFrame(frame);
    editScrollView_->setContentSize(d);
}

void TDImageEditorViewController::editFrameChange(ui::Point center) {
    const auto dock = dockFor(center, view()->bounds().size);
    if (!dock) {
        return;  // on a centre line: it stays where it was dropped
    }
    // The turn is taken off before the frame is set, so the frame describes the unturned square.
    // The new turn starts from the saved transform, so turns do not add up over several drops.
    tdDrawTool_->setTransform(ui::AffineTransform{});
    tdDrawTool_->setFrame(dock->frame);
    tdDrawTool_->setTransform(drawTransform_.rotated(dock->rotation));
}

void TDImageEditorViewController::editStateChange(bool isClick) {
    // True means view mode. Drawing and scrolling are switched together so that one drag does not
    // do both.
    drawingView_->setIsEndEditing(isClick);
    editScrollView_->setScrollEnabled(isClick);
}

ui::View* TDImageEditorViewController::viewForZooming(ui::ScrollView& scrollView) {
    (void)scrollView;
    // Returning null in draw mode leaves the scroll view nothing to zoom.
    return drawingView_->isEndEditing() ? drawBaseView_.get() : nullptr;
}

void TDImageEditorViewController::selectCurrentColor(const std::string& key) {
    // An unknown key leaves the index at -1 and the current colour in force.
    int index = -1;
    if (key == "red") index = 0;
    else if (key == "blue") index = 4;
    else if (key == "yello") index = 2;
    else if (key == "enrase") index = 6;
    if (index >= 0) {
        drawingView_->setStrokeColor(strokeColorArr_[std::size_t(index)]);
    }
}

void TDImageEditorViewController::didFinishEditImgage() {
    // Disabling the button here keeps a second tap during the delay from queuing another result.
    if (!btnOk_->isEnabled()) {
        return;
    }
    btnOk_->setEnabled(false);
    startWaiting("正在处理");
    auto weak = ui::alive(this);
    foundation::DispatchQueue::main()->asyncAfter(std::chrono::seconds(1), [weak] {
        auto self = weak.lock();
        if (!self) {
            // The editor went during the delay, but the prompt is not part of it and would
            // otherwise stay up.
            endWaiting();
            return;
        }
        self->drawingView_->removeAllUndoActionsList();
        const ui::Image result = self->buildDrawingImage();
        if (auto delegate = self->delegate_.lock())
            delegate->didEndEditImage(result, self->params_);
        // The prompt ends when the dismissal completes, so it covers the whole closing.
        self->dismissViewController(false, [] { endWaiting(); });
    });
}

void TDImageEditorViewController::cancelEditImgage() {
    std::fprintf(stderr, "正在取消\n");
    drawingView_->removeAllUndoActionsList();
    if (auto delegate = delegate_.lock())
        delegate->cancelEditImageWithParams(params_);
    dismissViewController(true);
}

ui::Image TDImageEditorViewController::buildDrawingImage() {
    const auto paths = drawingView_->getDrawPathsArray();
    // With no strokes the input comes back as it is, without a redraw.
    if (paths.empty() || drawingImg_.isNull()) {
        return drawingImg_;
    }
    // Composed at the picture's own pixels: a picture of scale 2 keeps every
    // pixel it has (a context of its point size would halve it).
    auto bitmap = ui::BitmapContext::make(drawingImg_.pixelWidth(), drawingImg_.pixelHeight(),
                                          true, drawingImg_.scale());
    if (!bitmap) {
        return drawingImg_;
    }
    ui::GraphicsContext& g = bitmap->context();
    g.drawImage(drawingImg_, {0, 0, drawingImg_.width(), drawingImg_.height()});
    // The strokes in a layer of their own, so the eraser clears strokes and
    // never the picture.
    g.beginTransparencyLayer(1);
    g.save();
    // Maps surface points to picture points, pen width included: at ratio 2, (80, 100) becomes
    // (160, 200) and a 2 point line becomes 4.
    g.concatTransform(ui::AffineTransform{double(drawingView_->scaleW()), 0, 0,
                                          double(drawingView_->scaleH()), 0, 0});
    strokeDrawingPaths(g, paths, 0, drawingView_->strokeWidth());
    g.restore();
    g.endTransparencyLayer();
    return bitmap->image();
}

}  // namespace photos
