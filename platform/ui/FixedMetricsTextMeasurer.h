#pragma once
// A measurer without fonts, for unit tests: every character has a fixed
// advance by its class, a multiple of the font size, and every line the same
// metrics, so expected sizes can be worked out by hand.
//
// Defaults at size S: a narrow character (ASCII and other alphabets) is
// 0.5 S wide, a wide one (CJK ideographs, kana, hangul, full-width forms and
// CJK punctuation) 1.0 S, an emoji 1.25 S; ascender 0.8 S, descender 0.2 S,
// leading 0.2 S, so a line is 1.2 S high. Bold and italic change nothing.

#include "platform/ui/TextMeasurer.h"

namespace ui {

class FixedMetricsTextMeasurer final : public TextMeasurer {
  public:
    struct Metrics {
        double narrowAdvance = 0.5;
        double wideAdvance = 1.0;
        double emojiAdvance = 1.25;
        double ascender = 0.8;
        double descender = 0.2;
        double leading = 0.2;
    };

    enum class CharacterClass { Narrow, Wide, Emoji, Control };

    FixedMetricsTextMeasurer() = default;
    explicit FixedMetricsTextMeasurer(Metrics metrics) : m_(metrics) {}

    TextLayout layout(const AttributedString& text, double maxWidth,
                      int maxLines = 0) const override;
    FontMetrics metrics(const Font& font) const override;

    static CharacterClass classify(char32_t c);
    double advance(char32_t c, double fontSize) const;

  private:
    Metrics m_;
};

}  // namespace ui
