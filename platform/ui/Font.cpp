#include "platform/ui/Font.h"

#include <ostream>

#include "platform/ui/TextMeasurer.h"

namespace ui {

Font Font::named(std::string_view name, double size) {
    Font f;
    f.name = std::string(name);
    f.pointSize = size;
    auto dash = name.rfind('-');
    if (dash != std::string_view::npos) {
        std::string_view style = name.substr(dash + 1);
        f.bold = style.find("Bold") != std::string_view::npos;
        f.italic = style.find("Italic") != std::string_view::npos ||
                   style.find("Oblique") != std::string_view::npos;
    }
    return f;
}

Font Font::withSize(double size) const {
    Font f = *this;
    f.pointSize = size;
    return f;
}

Font Font::boldVariant() const {
    Font f = *this;
    f.bold = true;
    return f;
}

FontMetrics Font::metrics() const {
    return TextMeasurer::current().metrics(*this);
}

std::ostream& operator<<(std::ostream& os, const Font& f) {
    os << f.name << " " << f.pointSize;
    if (f.bold)
        os << " bold";
    if (f.italic)
        os << " italic";
    return os;
}

}  // namespace ui
