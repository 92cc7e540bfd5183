#pragma once
// Attributed text laid out by pango, in the lines the text measurer reports
// and the drawing context draws: both go through here, so what is drawn is
// exactly what was measured.
//
// Everything is computed in pango units (1/1024 point) and converted at the
// end, so the numbers are exact binary fractions and the same on every run.

#include <memory>
#include <vector>

#include "platform/render/PangoFonts.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TextMeasurer.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _cairo cairo_t;

namespace render {

class PangoText {
  public:
    // Call with the fonts locked; `context` is the fonts' measuring context or
    // one made for a cairo target and configured alike.
    PangoText(PangoContext* context, const ui::AttributedString& text, double maxWidth,
              int maxLines);
    ~PangoText();
    PangoText(const PangoText&) = delete;
    PangoText& operator=(const PangoText&) = delete;

    const ui::TextLayout& layout() const { return layout_; }

    // Draws the lines with the top left of the text at (x, y); lines are
    // aligned by the paragraph style within `boxWidth`. With the fonts locked.
    void draw(cairo_t* cr, double x, double y, double boxWidth) const;

    // Metrics of a font, with the fonts locked.
    static ui::FontMetrics metrics(PangoContext* context, const ui::Font& font);

  private:
    PangoLayout* pango_ = nullptr;
    std::vector<PangoLayoutLine*> lines_;  // one per layout_.lines entry
    ui::TextLayout layout_;
    ui::TextAlignment alignment_ = ui::TextAlignment::Natural;
};

}  // namespace render
