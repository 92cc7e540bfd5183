#pragma once
// Numbers the store keeps as text, read the way the phone reads them: leading
// blanks, an optional sign, then digits up to the first other character; no
// digits give 0, and values beyond 64 bits stop at the limit.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace chatparts {

inline std::int64_t integerValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

inline std::int64_t integerValue(const std::optional<std::string>& text) {
    return text ? integerValue(std::string_view(*text)) : 0;
}

inline const std::string& textOf(const std::optional<std::string>& text) {
    static const std::string empty;
    return text ? *text : empty;
}

}  // namespace chatparts
