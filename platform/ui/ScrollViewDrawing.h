#pragma once
// Where a scroll view draws its content. The content offset is kept exact
// (callers and the bounce rely on it), but the content is drawn on whole
// pixels of the screen: on a fraction of a pixel every picture and text of
// it would be filtered anew (and blurred) for each fraction, and a table
// that follows its newest row moves by row heights that rarely come to
// whole pixels. Between the edges the offset is drawn on the nearest pixel;
// at or past an edge on the pixel that leaves the content's start or end
// whole in sight, not cut.

#include "platform/ui/Geometry.h"

namespace ui {

class ScrollView;
class View;

// The offset `scrollView`'s content is drawn at, for its current offset.
Point drawnContentOffset(const ScrollView& scrollView);
// The origin `view`'s content is drawn from when its bounds origin is
// `origin` (a presented value during an animation): `origin` itself for
// any view but a scroll view.
Point drawnBoundsOrigin(const View& view, Point origin);

}  // namespace ui
