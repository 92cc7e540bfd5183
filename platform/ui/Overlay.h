#pragma once
// Views drawn over others on purpose say so, once, where they are made: a
// badge on the top right corner of its icon, a floating button, a cover over
// whatever lies beneath. The layout check of the snapshot scenes takes
// anything else drawn over a label or a control for a fault. A view's
// subviews overlay with it.

#include <memory>

namespace ui {

class View;

enum class OverlayPlace { Anywhere, TopLeft, TopRight, BottomLeft, BottomRight };

struct Overlay {
    // What the view lies over (that view and its subtree); none with
    // `overAnything`.
    std::weak_ptr<const View> over;
    bool overAnything = false;
    // Where on `over`: a corner is that quarter of it.
    OverlayPlace place = OverlayPlace::Anywhere;
    // The view is a window its content moves through (a marquee): like a
    // scroll view, it cuts what passes its edges on purpose.
    bool contentMovesThrough = false;
};

// `view` lies over `over`, at `place`.
void setOverlays(const View& view, const std::shared_ptr<const View>& over,
                 OverlayPlace place = OverlayPlace::Anywhere);
// `view` lies over whatever is beneath it (a cover, a menu, a floating panel).
void setOverlaysAnything(const View& view);
// Content moves through `view` and is seen only within it (a marquee).
void setContentMovesThrough(const View& view);
// What `view` declared; null when nothing.
const Overlay* overlayOf(const View& view);

}  // namespace ui
