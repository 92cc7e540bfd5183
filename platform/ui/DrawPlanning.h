#pragma once
// Planning a tree's drawing ahead of drawing it, for a caller that paints
// under the tree (View::drawHierarchy plans on its own otherwise).

#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class GraphicsContext;
class View;

// The plan of drawing `root` on `context` as they are now; draw() then
// draws with it, so the tree must not change in between.
class PlannedDrawing {
  public:
    PlannedDrawing(View& root, GraphicsContext& context);
    ~PlannedDrawing();
    PlannedDrawing(const PlannedDrawing&) = delete;
    PlannedDrawing& operator=(const PlannedDrawing&) = delete;

    // The pixels (the context's device space) the tree surely covers with
    // opaque paint: the largest such rectangle of whole pixels, empty when
    // none or when the context cannot say where its pixels are. What the
    // caller would paint under the tree there need not be painted.
    Rect opaqueCover() const;
    // root.drawHierarchy(context) with the plan.
    void draw();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
