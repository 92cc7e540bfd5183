#pragma once
// A font as the screens name it: a family or PostScript-style name and a size
// in points. Every family is drawn with the app's one CJK font (see the text
// measurer), so a font here is what the screens asked for; the bold and
// italic flags are what changes the drawing.

#include <iosfwd>
#include <string>
#include <string_view>

namespace ui {

struct FontMetrics {
    double ascender = 0;   // above the baseline, positive
    double descender = 0;  // below the baseline, positive
    double leading = 0;    // extra space between lines
    double lineHeight() const { return ascender + descender + leading; }
};

struct Font {
    // "System" for the system font, otherwise the name given ("Helvetica-Bold").
    std::string name = "System";
    double pointSize = 17;
    bool bold = false;
    bool italic = false;

    static Font system(double size) { return {"System", size, false, false}; }
    static Font boldSystem(double size) { return {"System", size, true, false}; }
    static Font italicSystem(double size) { return {"System", size, false, true}; }
    // A named font; "-Bold", "-Italic" and "-Oblique" in the name (also
    // combined, "-BoldOblique") set the flags.
    static Font named(std::string_view name, double size);

    Font withSize(double size) const;
    // The bold member of the same family.
    Font boldVariant() const;

    // Metrics from the current text measurer.
    FontMetrics metrics() const;
    double lineHeight() const { return metrics().lineHeight(); }

    friend bool operator==(const Font&, const Font&) = default;
};

std::ostream& operator<<(std::ostream& os, const Font& f);

}  // namespace ui
