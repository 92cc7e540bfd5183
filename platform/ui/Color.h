#pragma once
// Colours as red, green, blue and alpha in 0...1, not premultiplied.

#include <iosfwd>
#include <optional>
#include <string_view>

namespace ui {

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1)
        : r(red), g(green), b(blue), a(alpha) {}

    // Components of 0...255, as the screens give them.
    static constexpr Color rgb255(double red, double green, double blue, double alpha = 1) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    static constexpr Color white(double w, double alpha = 1) { return {w, w, w, alpha}; }

    // The phone's named colours.
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static constexpr Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static constexpr Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color yellow() { return {1, 1, 0, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color orange() { return {1, 0.5, 0, 1}; }
    static constexpr Color purple() { return {0.5, 0, 0.5, 1}; }
    static constexpr Color brown() { return {0.6, 0.4, 0.2, 1}; }
    // The tint of buttons, links and switches.
    static constexpr Color systemBlue() { return {0, 122 / 255.0, 1, 1}; }

    // A named colour by its name as the phone spells it without "Color"
    // ("red", "darkGray", "clear"); nothing for any other name.
    static std::optional<Color> named(std::string_view name);

    constexpr Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    constexpr bool isClear() const { return a <= 0; }
    // Each component moved `t` of the way to `to`.
    static Color interpolate(const Color& from, const Color& to, double t);

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

std::ostream& operator<<(std::ostream& os, const Color& c);

}  // namespace ui
