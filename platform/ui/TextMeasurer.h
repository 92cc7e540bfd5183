#pragma once
// How much room text takes: the size of attributed text within a width, its
// lines and where they break. Row heights measured here are stored with
// messages, so an implementation must give the same numbers for the same
// text on every machine with the same font.
//
// One measurer is current for the process: the render layer installs the
// pango one at start-up; tests install the fixed-metrics one (which is also
// what is current when nobody installed anything) or their own.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace ui {

inline constexpr double kUnboundedWidth = std::numeric_limits<double>::infinity();

struct TextLine {
    // The units of the text on this line, its line break included.
    Range range;
    // Top of the line from the top of the text, and its height (without the
    // spacing that follows it).
    double y = 0;
    double height = 0;
    // Baseline from the top of the line.
    double baseline = 0;
    // Width of what is shown: trailing spaces hang outside, a truncated line
    // includes its ellipsis.
    double width = 0;
    bool truncated = false;
};

struct TextLayout {
    std::vector<TextLine> lines;
    // Width of the widest line and height of all lines with their spacing.
    Size size;
    // Lines were dropped or cut for the line limit.
    bool truncated = false;

    std::size_t lineCount() const { return lines.size(); }
};

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;

    // Lays the text out in lines no wider than `maxWidth` (kUnboundedWidth:
    // only hard line breaks) and at most `maxLines` lines (0: no limit). The
    // wrapping and truncation come from the text's paragraph style (its first
    // one); runs without a font use the system font of 17.
    virtual TextLayout layout(const AttributedString& text, double maxWidth,
                              int maxLines = 0) const = 0;
    virtual FontMetrics metrics(const Font& font) const = 0;

    Size size(const AttributedString& text, double maxWidth = kUnboundedWidth,
              int maxLines = 0) const {
        return layout(text, maxWidth, maxLines).size;
    }
    // Plain text in one font.
    Size size(std::string_view text, const Font& font, double maxWidth = kUnboundedWidth,
              int maxLines = 0) const;

    static TextMeasurer& current();
    static std::shared_ptr<TextMeasurer> currentShared();
    static void setCurrent(std::shared_ptr<TextMeasurer> measurer);
    // Changes whenever another measurer becomes current, so what was measured
    // by the one before is not taken for this one's.
    static std::uint64_t generation();
};

// Installs a measurer for the life of a scope (a test) and restores the one
// before.
class ScopedTextMeasurer {
  public:
    explicit ScopedTextMeasurer(std::shared_ptr<TextMeasurer> measurer);
    ~ScopedTextMeasurer();
    ScopedTextMeasurer(const ScopedTextMeasurer&) = delete;
    ScopedTextMeasurer& operator=(const ScopedTextMeasurer&) = delete;

  private:
    std::shared_ptr<TextMeasurer> previous_;
};

}  // namespace ui
