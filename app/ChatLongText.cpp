#include "app/ChatLongText.h"

namespace chattext {

bool isLong(std::string_view text) {
    return text.size() > kShownBytes;
}

std::string_view prefixOf(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    // Back to the first byte of a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string_view storedPartToDecode(std::string_view stored) {
    // Escapes of 4-byte characters take a dozen bytes for four: four times
    // the shown bytes leaves more than enough after decoding. The cut never
    // splits an escape (a broken one would leave the whole part undecoded).
    constexpr std::size_t kLongestEscape = 12;
    std::string_view part = prefixOf(stored, kShownBytes * 4);
    if (part.size() == stored.size())
        return part;
    const std::size_t tail = part.size() > kLongestEscape ? part.size() - kLongestEscape : 0;
    if (const auto escape = part.find('\\', tail); escape != std::string_view::npos)
        part = part.substr(0, escape);
    // Nor parts a surrogate pair: a high half left alone goes too.
    const auto isHighHalf = [](std::string_view p) {
        if (p.size() < 6)
            return false;
        const std::string_view e = p.substr(p.size() - 6);
        return e[0] == '\\' && e[1] == 'u' && (e[2] == 'd' || e[2] == 'D') &&
               std::string_view("89abAB").find(e[3]) != std::string_view::npos;
    };
    if (isHighHalf(part))
        part.remove_suffix(6);
    return part;
}

std::string shownText(std::string_view decoded) {
    if (!isLong(decoded))
        return std::string(decoded);
    std::string shown(prefixOf(decoded, kShownBytes));
    shown += kCutMark;
    return shown;
}

}  // namespace chattext
