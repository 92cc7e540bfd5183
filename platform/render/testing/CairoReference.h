#pragma once
// What cairo itself draws, for tests to hold the drawing context's kept
// pictures and masks to.

#include <cairo.h>

#include <cstdint>

#include "platform/media/Image.h"
#include "platform/ui/Geometry.h"

namespace render::testing {

// `bitmap` painted by cairo into `rect` (user space), filtered where it
// lands as a picture drawn scaled or off the pixel grid is filtered, and
// clipped to `rect`: the clip stays on `cr`.
inline void paintAsCairoFilters(cairo_t* cr, const media::Bitmap& bitmap, const ui::Rect& rect,
                                double alpha = 1) {
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data())),
        CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.width * 4);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, bitmap.width / rect.width(), bitmap.height / rect.height());
    cairo_matrix_translate(&m, -rect.x(), -rect.y());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(source);
}

}  // namespace render::testing
