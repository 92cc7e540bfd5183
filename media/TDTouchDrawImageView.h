#pragma once
// The transparent drawing surface of the annotation editor. It lies exactly
// over the displayed picture and records each finger movement as straight
// segments in the current colour; one stroke (finger down to finger up) is
// one undo step on the window's undo manager, so the shake undoes and redoes
// whole strokes. A colour of alpha 0 is the eraser: it clears earlier
// strokes along a band five times the pen width, never the picture below.
//
// Drawing is incremental: a new segment is stroked onto a cached layer at
// the screen's pixels; only taking segments away (undo, clearing) redraws
// the layer from the list.

#include <memory>
#include <vector>

#include "platform/ui/BitmapContext.h"
#include "platform/ui/View.h"

namespace photos {

// One colour, components 0...1. Alpha 0 is the eraser.
struct TDRGBColorInfo {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    static std::shared_ptr<TDRGBColorInfo> initColorWithRed(float r, float g, float b, float a) {
        return std::make_shared<TDRGBColorInfo>(TDRGBColorInfo{r, g, b, a});
    }
    bool isEraser() const { return a == 0; }
};
using ColorInfoPtr = std::shared_ptr<const TDRGBColorInfo>;

// One straight segment in the surface's coordinates. It keeps the colour
// object that was current when it was drawn; it has no width of its own.
struct TDDrawingPath {
    ColorInfoPtr color;
    ui::Point begin;
    ui::Point end;

    static std::shared_ptr<TDDrawingPath> initPathWithStart(ui::Point begin, ui::Point end,
                                                            ColorInfoPtr color) {
        return std::make_shared<TDDrawingPath>(TDDrawingPath{std::move(color), begin, end});
    }
};
using DrawingPathPtr = std::shared_ptr<TDDrawingPath>;

// Strokes segments [from, end) as the surface draws them: round caps, pen
// segments at `strokeWidth` over what is there, eraser segments clearing a
// band of 5 x `strokeWidth`. Meant for a transparent layer (a bitmap or a
// transparency layer), since the eraser clears whatever lies in it.
void strokeDrawingPaths(ui::GraphicsContext& context, const std::vector<DrawingPathPtr>& paths,
                        std::size_t from, double strokeWidth);

class TDTouchDrawImageView : public ui::View {
  public:
    static constexpr double kEraserWidthFactor = 5;

    explicit TDTouchDrawImageView(const ui::Rect& frame = {});

    // --- Segments and their undo ---
    void addPath(const DrawingPathPtr& path);
    void removePath(const DrawingPathPtr& path);
    void undo();
    void redo();
    std::vector<DrawingPathPtr> getDrawPathsArray() const { return drawPaths_; }
    void removeAllUndoActionsList();
    void removeAllDrawPaths();

    // --- Plain properties ---
    bool isEndEditing() const { return isEndEditing_; }
    void setIsEndEditing(bool value) { isEndEditing_ = value; }
    float scaleW() const { return scaleW_; }
    void setScaleW(float value) { scaleW_ = value; }
    float scaleH() const { return scaleH_; }
    void setScaleH(float value) { scaleH_ = value; }
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);
    ColorInfoPtr strokeColor() const { return strokeColor_; }
    void setStrokeColor(ColorInfoPtr color) { strokeColor_ = std::move(color); }

    // Brings the cached layer up to date: rebuilt when stale, else only the
    // segments added since are stroked onto it. False without an off-screen
    // context.
    bool drawPendingSegments();
    // How many times the cached layer was rebuilt from the whole list.
    int fullRedrawCount() const { return fullRedraws_; }
    // The strokes as drawn on screen (the cached layer), for tests and the
    // benchmark; null without an off-screen context.
    ui::Image layerImage();

    bool canBecomeFirstResponder() const override { return true; }
    void didMoveToWindow() override;
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;

  protected:
    void boundsSizeDidChange(ui::Size oldSize) override;

  private:
    void endStroke();
    std::vector<DrawingPathPtr> drawPaths_;
    bool isEndEditing_ = false;
    float scaleW_ = 1;
    float scaleH_ = 1;
    double strokeWidth_ = 2;
    ColorInfoPtr strokeColor_;
    // The undo manager the open stroke's group lives on.
    ui::UndoManager* strokeUndo_ = nullptr;

    std::unique_ptr<ui::BitmapContext> layer_;
    bool layerStale_ = true;
    std::size_t layerCount_ = 0;  // segments already on the layer
    ui::Image layerImage_;
    bool layerImageStale_ = true;
    int fullRedraws_ = 0;
};

}  // namespace photos
