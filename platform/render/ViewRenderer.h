#pragma once
// Drawing view trees into pictures: one view (snapshot tests, screenshots)
// or the whole screen (every visible window, back to front), at a scale.
//
// Drawing lays out first (layoutIfNeeded) and shows animations at their
// present values. It runs on the main thread, like everything that touches
// views.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"
#include "platform/ui/Color.h"

typedef struct _cairo cairo_t;

namespace ui {
class View;
}

namespace render {

struct RenderOptions {
    // Pixels per point; 0 takes the main screen's.
    double scale = 0;
    // Painted under everything; none leaves the picture transparent there.
    std::optional<ui::Color> background;
};

// The view and its subtree in a picture of its frame's size, the frame's top
// left at the picture's origin. An error for a view of no size or when the
// app's font cannot be loaded.
foundation::Result<media::Image> renderView(ui::View& view, const RenderOptions& options = {});

// What the screen shows: its size, black under the windows.
foundation::Result<media::Image> renderScreen(const RenderOptions& options = {});

// PNG bytes of renderView().
foundation::Result<std::string> renderViewToPng(ui::View& view, const RenderOptions& options = {});

// Writes a picture as PNG, replacing the file as a whole.
foundation::Status writePng(const media::Image& image, const std::filesystem::path& file);

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The screen drawn on a cairo target whose device space is the screen in
// pixels (the window's frame buffer, an image surface), after laying the
// visible windows out. With `whole` false only what the windows marked as
// damaged is drawn, clipped to whole pixels, and the rest of the target
// keeps the previous frame: the same picture as a whole frame, for a
// fraction of the work. Returns the pixel rectangles drawn (none when
// nothing changed).
std::vector<PixelRect> drawScreen(cairo_t* cr, double scale, bool whole = true);

}  // namespace render
