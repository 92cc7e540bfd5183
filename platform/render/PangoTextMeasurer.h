#pragma once
// The text measurer of the running app: pango with the app's one font (see
// PangoFonts), so measured row heights are the same on every machine with
// the same font file. Safe to call from any thread.

#include <filesystem>
#include <memory>

#include "platform/foundation/Result.h"
#include "platform/render/PangoFonts.h"
#include "platform/ui/TextMeasurer.h"

namespace render {

class PangoTextMeasurer final : public ui::TextMeasurer {
  public:
    explicit PangoTextMeasurer(std::shared_ptr<PangoFonts> fonts);
    // With the shared fonts; an error when the font file is missing.
    static foundation::Result<std::shared_ptr<PangoTextMeasurer>> create();

    ui::TextLayout layout(const ui::AttributedString& text, double maxWidth,
                          int maxLines = 0) const override;
    ui::FontMetrics metrics(const ui::Font& font) const override;

    const std::shared_ptr<PangoFonts>& fonts() const { return fonts_; }

  private:
    std::shared_ptr<PangoFonts> fonts_;
};

// Makes the pango measurer current for the process (the app and the desktop
// run call it at start).
foundation::Status installPangoTextMeasurer();

}  // namespace render
