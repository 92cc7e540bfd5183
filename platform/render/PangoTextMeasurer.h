#pragma once
// The text measurer of the running app: pango with the app's one font (see
// PangoFonts), so measured row heights are the same on every machine with
// the same font file. Safe to call from any thread.
//
// Recent layouts are kept, shaped: a label is measured for its size, again
// for its lines when drawn, and a list measures the same rows at every
// reload; the drawing context draws the kept shapes instead of shaping the
// text again.

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/foundation/Result.h"
#include "platform/render/PangoFonts.h"
#include "platform/ui/TextMeasurer.h"

namespace render {

class PangoText;

class PangoTextMeasurer final : public ui::TextMeasurer {
  public:
    explicit PangoTextMeasurer(std::shared_ptr<PangoFonts> fonts);
    // With the shared fonts; an error when the font file is missing.
    static foundation::Result<std::shared_ptr<PangoTextMeasurer>> create();

    ui::TextLayout layout(const ui::AttributedString& text, double maxWidth,
                          int maxLines = 0) const override;
    ui::FontMetrics metrics(const ui::Font& font) const override;

    // The text shaped as layout() measures it, to draw with the fonts locked.
    // Call with the fonts unlocked, and let go of it with them unlocked.
    std::shared_ptr<const PangoText> shaped(const ui::AttributedString& text, double maxWidth,
                                            int maxLines = 0) const;

    const std::shared_ptr<PangoFonts>& fonts() const { return fonts_; }
    // Forgets the kept layouts (benchmarks of cold measuring).
    void clearCache();

    static constexpr std::size_t kCacheCapacity = 512;
    static constexpr std::size_t kMetricsCapacity = 1024;

  private:
    struct Entry {
        ui::AttributedString text;
        double maxWidth;
        int maxLines;
        std::size_t hash;
        std::shared_ptr<const PangoText> shaped;
    };

    std::shared_ptr<PangoFonts> fonts_;
    mutable std::mutex cacheMutex_;
    // A font's metrics: a text view asks for them at every change of its
    // font, and loading the font for them is most of the cost. The screens
    // use a few dozen fonts; sizes that come with texts could make more, so
    // the map starts again when full.
    using FontKey = std::tuple<std::string, double, bool, bool>;
    mutable std::map<FontKey, ui::FontMetrics> metrics_;
    // Most recently used first; the map finds entries by hash.
    mutable std::list<Entry> recent_;
    mutable std::unordered_multimap<std::size_t, std::list<Entry>::iterator> byHash_;
};

// Makes the pango measurer current for the process (the app and the desktop
// run call it at start).
foundation::Status installPangoTextMeasurer();

}  // namespace render
