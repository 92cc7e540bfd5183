/*
 * Records finger movement as coloured segments and shows them through a cached bitmap. A move goes
 * through addPath, which registers its own undo, appends to the list and asks for a redraw; draw
 * then brings the bitmap up to date and paints its image. The list is the truth and the bitmap a
 * copy of it: a count tells how much of the list is painted, and a stale flag forces a repaint
 * from the start. Touch down opens an undo group and the end of the touch closes it, so the
 * segments between them undo together.
 */
#include "media/TDTouchDrawImageView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Alive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UndoManager.h"

namespace photos {

void strokeDrawingPaths(ui::GraphicsContext& context, const std::vector<DrawingPathPtr>& paths,
                        std::size_t from, double strokeWidth) {
    ui::StrokeStyle pen{strokeWidth, ui::LineCap::Round, ui::LineJoin::Round};
    // The default width of 2 gives an eraser band of 10.
    ui::StrokeStyle eraser{strokeWidth * TDTouchDrawImageView::kEraserWidthFactor,
                           ui::LineCap::Round, ui::LineJoin::Round};
    // List order matters: an eraser segment clears what was stroked before it, and later pen
    // segments lie over the cleared band.
    for (std::size_t i = from; i < paths.size(); ++i) {
        const TDDrawingPath& segment = *paths[i];
        if (!segment.color) {
            continue;
        }
        ui::Path line;
        line.moveTo(segment.begin);
        line.lineTo(segment.end);
        const TDRGBColorInfo& c = *segment.color;
        if (c.isEraser()) {
            // The phone's destination-in with a clear colour: what the band
            // covers becomes transparent, and nothing outside it changes.
            context.setBlendMode(ui::BlendMode::Clear);
            context.strokePath(line, ui::Color::black(), eraser);
            // Pen segments rely on the normal mode being set, so it is put back before the next
            // one.
            context.setBlendMode(ui::BlendMode::Normal);
        } else {
            context.strokePath(line, ui::Color(c.r, c.g, c.b, c.a), pen);
        }
    }
}

TDTouchDrawImageView::TDTouchDrawImageView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    setMultipleTouchEnabled(true);
}

void TDTouchDrawImageView::setStrokeWidth(double width) {
    if (width != strokeWidth_) {
        strokeWidth_ = width;
        // Every segment takes the current width.
        layerStale_ = true;
        setNeedsDisplay();
    }
}

// Undo of an add is removePath, which registers addPath in turn, and that becomes the redo.
// Undoing a stroke A, B, C removes C, B, A; redoing it adds A, B, C, so appending restores the
// order. The block holds the view weakly, as the manager may outlive it.
void TDTouchDrawImageView::addPath(const DrawingPathPtr& path) {
    if (!path) {
        return;
    }
    if (ui::UndoManager* undo = undoManager()) {
        auto weak = ui::alive(this);
        undo->registerUndo([weak, path] {
            if (auto self = weak.lock()) {
                self->removePath(path);
            }
        });
    }
    drawPaths_.push_back(path);
    setNeedsDisplay();
}

void TDTouchDrawImageView::removePath(const DrawingPathPtr& path) {
    // Compares pointers, not coordinates. A segment that is not in the list returns before
    // anything is registered, so no empty undo step arises.
    auto it = std::find(drawPaths_.begin(), drawPaths_.end(), path);
    if (it == drawPaths_.end()) {
        return;
    }
    if (ui::UndoManager* undo = undoManager()) {
        auto weak = ui::alive(this);
        undo->registerUndo([weak, path] {
            if (auto self = weak.lock()) {
                self->addPath(path);
            }
        });
    }
    drawPaths_.erase(it);
    // Paint cannot be lifted off the bitmap, so it is redrawn. The count alone would miss this:
    // with 5 segments painted, one removal and one addition give 5 again.
    layerStale_ = true;
    setNeedsDisplay();
}

void TDTouchDrawImageView::undo() {
    if (ui::UndoManager* manager = undoManager(); manager && manager->canUndo()) {
        manager->undo();
    }
}

void TDTouchDrawImageView::redo() {
    if (ui::UndoManager* manager = undoManager(); manager && manager->canRedo()) {
        manager->redo();
    }
}

void TDTouchDrawImageView::removeAllUndoActionsList() {
    if (ui::UndoManager* manager = undoManager()) {
        manager->removeAllActions();
    }
    // The open group went with the history, so endStroke must not try to close it.
    strokeUndo_ = nullptr;
}

void TDTouchDrawImageView::removeAllDrawPaths() {
    // The history goes first, because its blocks hold segments that a later undo or redo would put
    // back into the emptied list.
    removeAllUndoActionsList();
    drawPaths_.clear();
    layerStale_ = true;
    setNeedsDisplay();
}

void TDTouchDrawImageView::didMoveToWindow() {
    if (window()) {
        becomeFirstResponder();
    }
}

void TDTouchDrawImageView::boundsSizeDidChange(ui::Size oldSize) {
    (void)oldSize;
    // The bitmap has the old size. The next one is filled from the list at the stored coordinates,
    // without scaling them to the new size.
    layer_.reset();
    layerStale_ = true;
}

bool TDTouchDrawImageView::drawPendingSegments() {
    const ui::Size size = bounds().size;
    const double scale = ui::Screen::main().scale();
    if (!layer_) {
        layer_ = ui::BitmapContext::make(size, false, scale);
        // A failed allocation leaves layer_ null, so the next call tries again.
        if (!layer_) {
            return false;
        }
        layerStale_ = true;
    }
    ui::GraphicsContext& context = layer_->context();
    if (layerStale_ || layerCount_ > drawPaths_.size()) {
        // The save and restore confine the clear mode to the wipe; the pen strokes that follow
        // need the normal mode.
        context.save();
        context.setBlendMode(ui::BlendMode::Clear);
        context.fillRect({0, 0, size.width, size.height}, ui::Color::black());
        context.restore();
        strokeDrawingPaths(context, drawPaths_, 0, strokeWidth_);
        ++fullRedraws_;
        layerStale_ = false;
        layerImageStale_ = true;
    } else if (layerCount_ < drawPaths_.size()) {
        // With 5 segments painted and 7 in the list, this strokes indexes 5 and 6. Erasers come
        // out right too, as what precedes them is already on the layer.
        strokeDrawingPaths(context, drawPaths_, layerCount_, strokeWidth_);
        layerImageStale_ = true;
    }
    layerCount_ = drawPaths_.size();
    return true;
}

ui::Image TDTouchDrawImageView::layerImage() {
    if (!drawPendingSegments()) {
        return {};
    }
    // The snapshot is taken again only after the bitmap changed; other redraws reuse it.
    if (layerImageStale_) {
        layerImage_ = layer_->image();
        layerImageStale_ = false;
    }
    return layerImage_;
}

void TDTouchDrawImageView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
    (void)rect;
    // An untouched surface gets no bitmap. Once one exists, an emptied list still goes on, so the
    // wiped layer is what gets drawn.
    if (drawPaths_.empty() && !layer_) {
        return;
    }
    const ui::Image image = layerImage();
    if (!image.isNull()) {
        context.drawImage(image, bounds());
        return;
    }
    // No off-screen context: draw the list in a layer of its own so the
    // eraser still clears strokes only.
    context.beginTransparencyLayer(1);
    strokeDrawingPaths(context, drawPaths_, 0, strokeWidth_);
    context.endTransparencyLayer();
}

void TDTouchDrawImageView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    (void)touches;
    (void)event;
    // A further finger coming down during a stroke joins the open group instead of nesting
    // another.
    if (isEndEditing_ || strokeUndo_) {
        return;
    }
    if (ui::UndoManager* undo = undoManager()) {
        undo->beginUndoGrouping();
        strokeUndo_ = undo;
    }
}

void TDTouchDrawImageView::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
    (void)event;
    if (isEndEditing_ || touches.empty() || !strokeColor_) {
        return;
    }
    // Follows the first touch of the set. Moving from (10,10) over (14,10) to (20,12) gives two
    // segments that share (14,10), so the line has no gaps.
    const ui::Touch* touch = touches.front();
    addPath(TDDrawingPath::initPathWithStart(touch->previousLocationInView(this),
                                             touch->locationInView(this), strokeColor_));
}

void TDTouchDrawImageView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    (void)touches;
    (void)event;
    endStroke();
}

void TDTouchDrawImageView::touchesCancelled(const ui::Touches& touches, const ui::Event& event) {
    (void)touches;
    (void)event;
    // A stroke the system takes away (a call, the window losing focus) keeps
    // what was drawn as one step, instead of leaving its group open so that
    // the next stroke would join it.
    endStroke();
}

void TDTouchDrawImageView::endStroke() {
    // Null when no group was opened or it is already closed, so repeated end events do nothing.
    if (!strokeUndo_) {
        return;
    }
    // The group is closed on the manager it was opened on.
    if (strokeUndo_ == undoManager() && strokeUndo_->groupingLevel() > 0) {
        strokeUndo_->endUndoGrouping();
    }
    strokeUndo_ = nullptr;
}

}  // namespace photos
