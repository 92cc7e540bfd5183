#include "platform/ui/Color.h"

#include <ostream>
#include <utility>

namespace ui {

std::optional<Color> Color::named(std::string_view name) {
    static const std::pair<std::string_view, Color> kNamed[] = {
        {"black", black()},   {"darkGray", darkGray()}, {"lightGray", lightGray()},
        {"white", white()},   {"gray", gray()},         {"red", red()},
        {"green", green()},   {"blue", blue()},         {"cyan", cyan()},
        {"yellow", yellow()}, {"magenta", magenta()},   {"orange", orange()},
        {"purple", purple()}, {"brown", brown()},       {"clear", clear()},
    };
    for (const auto& [n, c] : kNamed) {
        if (n == name)
            return c;
    }
    return std::nullopt;
}

Color Color::interpolate(const Color& f, const Color& t, double k) {
    auto mix = [k](double x, double y) { return x + (y - x) * k; };
    return {mix(f.r, t.r), mix(f.g, t.g), mix(f.b, t.b), mix(f.a, t.a)};
}

std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace ui
