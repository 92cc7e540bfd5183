#include "platform/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/foundation/IcuSupport.h"

namespace foundation {
namespace {

// One code point of UTF-8 text; ill-formed bytes read as U+FFFD.
struct CodePoint {
    char32_t value;
    std::size_t byteEnd;
    std::size_t units;  // 1 or 2 UTF-16 units
};

CodePoint next(std::string_view text, std::size_t at) {
    int32_t i = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    if (c < 0) {
        c = 0xFFFD;
    }
    return {static_cast<char32_t>(c), static_cast<std::size_t>(i), c > 0xFFFF ? 2u : 1u};
}

// The bytes of the code points that lie wholly within UTF-16 positions
// [from, to), clamped to the text: a surrogate pair cut by either edge is out.
std::pair<std::size_t, std::size_t> byteSpan(std::string_view text, std::size_t from,
                                             std::size_t to) {
    std::size_t fromByte = std::string_view::npos;
    std::size_t toByte = 0;
    std::size_t unit = 0;
    for (std::size_t byte = 0; byte < text.size() && unit < to;) {
        const auto cp = next(text, byte);
        if (unit >= from && unit + cp.units <= to) {
            if (fromByte == std::string_view::npos) {
                fromByte = byte;
            }
            toByte = cp.byteEnd;
        }
        unit += cp.units;
        byte = cp.byteEnd;
    }
    if (fromByte == std::string_view::npos) {
        return {0, 0};
    }
    return {fromByte, toByte};
}

std::size_t saturatingEnd(Range range) {
    return range.length > kNotFound - range.location ? kNotFound : range.location + range.length;
}

icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    return *iterator;
}

bool isCombiningMark(UChar32 c) {
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           type == U_COMBINING_SPACING_MARK;
}

// The text as an insensitive search sees it, with, for each UTF-16 unit of the
// folded text, where the original character it came from starts and ends.
struct FoldedText {
    std::u16string units;
    std::vector<uint32_t> sourceStart;
    std::vector<uint32_t> sourceEnd;

    bool startsCharacter(std::size_t i) const {
        return i == 0 || sourceStart[i] != sourceStart[i - 1];
    }
    bool endsCharacter(std::size_t end) const {
        if (end >= units.size()) {
            return true;
        }
        if (sourceStart[end] == sourceStart[end - 1]) {
            return false;
        }
        // A mark that follows belongs to the same user-perceived character.
        UChar32 c = 0;
        U16_GET(units.data(), 0, end, static_cast<int32_t>(units.size()), c);
        return !isCombiningMark(c);
    }
};

FoldedText fold(std::string_view text, SearchOptions options) {
    const bool caseless = hasOption(options, SearchOptions::CaseInsensitive);
    const bool accentless = hasOption(options, SearchOptions::DiacriticInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);

    FoldedText out;
    out.units.reserve(text.size());
    std::size_t byte = 0;
    uint32_t unit = 0;
    while (byte < text.size()) {
        const auto cp = next(text, byte);
        const uint32_t start = unit;
        const uint32_t end = unit + static_cast<uint32_t>(cp.units);
        auto emit = [&](char16_t u) {
            out.units.push_back(u);
            out.sourceStart.push_back(start);
            out.sourceEnd.push_back(end);
        };
        const auto c32 = static_cast<UChar32>(cp.value);
        icu::UnicodeString decomposition;
        if (cp.value < 0x80) {
            const char c = static_cast<char>(cp.value);
            emit(static_cast<char16_t>(caseless && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        } else if ((!caseless || !u_hasBinaryProperty(c32, UCHAR_CHANGES_WHEN_CASEFOLDED)) &&
                   (U_FAILURE(status) || !nfd->getDecomposition(c32, decomposition)) &&
                   !(accentless && isCombiningMark(c32))) {
            // Most text here (CJK, emoji) neither decomposes nor folds.
            if (cp.units == 2) {
                emit(U16_LEAD(c32));
                emit(U16_TRAIL(c32));
            } else {
                emit(static_cast<char16_t>(c32));
            }
        } else {
            icu::UnicodeString piece(static_cast<UChar32>(cp.value));
            if (U_SUCCESS(status)) {
                UErrorCode normalizeStatus = U_ZERO_ERROR;
                piece = nfd->normalize(piece, normalizeStatus);
            }
            if (accentless) {
                icu::UnicodeString kept;
                for (int32_t i = 0; i < piece.length();) {
                    const UChar32 c = piece.char32At(i);
                    if (!isCombiningMark(c)) {
                        kept.append(c);
                    }
                    i += U16_LENGTH(c);
                }
                piece = kept;
            }
            if (caseless) {
                piece.foldCase();
            }
            if (piece.isEmpty() && !out.units.empty()) {
                // A dropped accent still belongs to the character before it.
                out.sourceEnd.back() = end;
            }
            for (int32_t i = 0; i < piece.length(); ++i) {
                emit(piece.charAt(i));
            }
        }
        unit = end;
        byte = cp.byteEnd;
    }
    return out;
}

icu::UnicodeString mapCase(std::string_view text, bool upper) {
    auto unicode = icu_support::toUnicode(text);
    return upper ? unicode.toUpper(icu::Locale::getRoot())
                 : unicode.toLower(icu::Locale::getRoot());
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    const auto unicode = icu_support::toUnicode(utf8);
    return std::u16string(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
}

void appendUtf8(std::string& out, char32_t codePoint) {
    UChar32 c = static_cast<UChar32>(codePoint);
    if (codePoint > 0x10FFFF || U_IS_SURROGATE(c))
        c = 0xFFFD;
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    const auto* s = utf16.data();
    const auto length = static_cast<int32_t>(utf16.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(s, i, length, c);
        if (U_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t byte = 0; byte < utf8.size();) {
        // ASCII runs are the common case in protocol text.
        if (static_cast<unsigned char>(utf8[byte]) < 0x80) {
            ++units;
            ++byte;
            continue;
        }
        const auto cp = next(utf8, byte);
        units += cp.units;
        byte = cp.byteEnd;
    }
    return units;
}

std::optional<char16_t> characterAt(std::string_view utf8, std::size_t index) {
    std::size_t unit = 0;
    for (std::size_t byte = 0; byte < utf8.size();) {
        const auto cp = next(utf8, byte);
        if (index < unit + cp.units) {
            if (cp.units == 1) {
                return static_cast<char16_t>(cp.value);
            }
            return index == unit ? U16_LEAD(cp.value) : U16_TRAIL(cp.value);
        }
        unit += cp.units;
        byte = cp.byteEnd;
    }
    return std::nullopt;
}

std::string substring(std::string_view utf8, Range range) {
    if (range.location == kNotFound) {
        return {};
    }
    const auto [from, to] = byteSpan(utf8, range.location, saturatingEnd(range));
    if (from >= to) {
        return {};
    }
    return std::string(utf8.substr(from, to - from));
}

namespace {

// Text in which every character stands alone (no marks, joiners, jamo,
// regional indicators or prepended signs: most chat text) breaks between
// every two characters but CR LF, without the break iterator. False, with
// `ranges` unfinished, for any other text and for ill-formed bytes.
bool rangesOfLoneCharacters(std::string_view utf8, std::vector<Range>& ranges) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto size = static_cast<int32_t>(utf8.size());
    std::size_t unit = 0;
    bool afterCr = false;
    for (int32_t i = 0; i < size;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, size, c);
        if (c < 0)
            return false;
        if (c == '\n' && afterCr) {
            ++ranges.back().length;
            ++unit;
            afterCr = false;
            continue;
        }
        if (c >= 0x80) {
            const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
            if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL)
                return false;
        }
        const std::size_t units = U16_LENGTH(c);
        ranges.push_back({unit, units});
        unit += units;
        afterCr = c == '\r';
    }
    return true;
}

}  // namespace

std::vector<Range> composedCharacterRanges(std::string_view utf8) {
    std::vector<Range> ranges;
    if (utf8.empty()) {
        return ranges;
    }
    if (rangesOfLoneCharacters(utf8, ranges)) {
        return ranges;
    }
    ranges.clear();
    const auto unicode = icu_support::toUnicode(utf8);
    auto& breaks = characterBreaks();
    breaks.setText(unicode);
    int32_t start = breaks.first();
    for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next()) {
        ranges.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
        start = end;
    }
    return ranges;
}

Range rangeOfComposedCharacterSequence(std::string_view utf8, std::size_t index) {
    const auto unicode = icu_support::toUnicode(utf8);
    if (index >= static_cast<std::size_t>(unicode.length())) {
        return kNotFoundRange;
    }
    auto& breaks = characterBreaks();
    breaks.setText(unicode);
    // ICU moves an offset inside a surrogate pair back to the pair's start,
    // so preceding() of the trail half would skip a whole character: step
    // back from the boundary after the index instead.
    const int32_t end = breaks.following(static_cast<int32_t>(index));
    const int32_t start = breaks.preceding(end);
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
}

Range rangeOfComposedCharacterSequences(std::string_view utf8, Range range) {
    const auto unicode = icu_support::toUnicode(utf8);
    const auto length = static_cast<std::size_t>(unicode.length());
    if (range.location == kNotFound) {
        return kNotFoundRange;
    }
    const auto from = static_cast<int32_t>(std::min(range.location, length));
    const auto to = static_cast<int32_t>(std::min(saturatingEnd(range), length));
    auto& breaks = characterBreaks();
    breaks.setText(unicode);
    const int32_t start = breaks.isBoundary(from) ? from : breaks.preceding(from);
    const int32_t end = breaks.isBoundary(to) ? to : breaks.following(to);
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
}

bool isMember(char32_t c, CharacterSet set) {
    const bool newline = c == 0x85 || (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
    const bool whitespace = c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
    switch (set) {
        case CharacterSet::Whitespace:
            return whitespace;
        case CharacterSet::Newline:
            return newline;
        case CharacterSet::WhitespaceAndNewline:
            return whitespace || newline;
    }
    return false;
}

std::string trimmed(std::string_view utf8, CharacterSet set) {
    std::size_t keepFrom = utf8.size();
    std::size_t keepTo = 0;
    for (std::size_t byte = 0; byte < utf8.size();) {
        const auto cp = next(utf8, byte);
        // Ill-formed bytes read as U+FFFD and are kept.
        if (!isMember(cp.value, set)) {
            keepFrom = std::min(keepFrom, byte);
            keepTo = cp.byteEnd;
        }
        byte = cp.byteEnd;
    }
    if (keepFrom >= keepTo) {
        return {};
    }
    return std::string(utf8.substr(keepFrom, keepTo - keepFrom));
}

std::string uppercased(std::string_view utf8) {
    return icu_support::toStdString(mapCase(utf8, true));
}

std::string lowercased(std::string_view utf8) {
    return icu_support::toStdString(mapCase(utf8, false));
}

Range rangeOf(std::string_view text, std::string_view needle, SearchOptions options) {
    if (needle.empty() || text.empty()) {
        return kNotFoundRange;
    }
    const bool backwards = hasOption(options, SearchOptions::Backwards);
    if (!hasOption(options, SearchOptions::CaseInsensitive) &&
        !hasOption(options, SearchOptions::DiacriticInsensitive)) {
        const auto at = backwards ? text.rfind(needle) : text.find(needle);
        if (at == std::string_view::npos) {
            return kNotFoundRange;
        }
        return {utf16Length(text.substr(0, at)), utf16Length(needle)};
    }

    const FoldedText haystack = fold(text, options);
    const std::u16string wanted = fold(needle, options).units;
    if (wanted.empty() || wanted.size() > haystack.units.size()) {
        return kNotFoundRange;
    }
    std::size_t at = backwards ? haystack.units.rfind(wanted) : haystack.units.find(wanted);
    while (at != std::u16string::npos) {
        const std::size_t end = at + wanted.size();
        if (haystack.startsCharacter(at) && haystack.endsCharacter(end)) {
            const auto start = haystack.sourceStart[at];
            return {start, haystack.sourceEnd[end - 1] - start};
        }
        if (backwards) {
            if (at == 0) {
                break;
            }
            at = haystack.units.rfind(wanted, at - 1);
        } else {
            at = haystack.units.find(wanted, at + 1);
        }
    }
    return kNotFoundRange;
}

int compare(std::string_view a, std::string_view b, SearchOptions options) {
    if (!hasOption(options, SearchOptions::CaseInsensitive) &&
        !hasOption(options, SearchOptions::DiacriticInsensitive)) {
        // For well-formed UTF-8, byte order is code point order.
        const int result = a.compare(b);
        return (result > 0) - (result < 0);
    }
    const auto left = fold(a, options).units;
    const auto right = fold(b, options).units;
    const int result = u_strCompare(left.data(), static_cast<int32_t>(left.size()), right.data(),
                                    static_cast<int32_t>(right.size()), true);
    return (result > 0) - (result < 0);
}

std::string fixedDecimalText(double value) {
    char text[400];  // room for the widest double in fixed notation
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return {};
    return std::string(text, end);
}

std::string folded(std::string_view utf8, SearchOptions options) {
    return toUtf8(fold(utf8, options).units);
}

}  // namespace foundation
