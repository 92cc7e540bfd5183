#pragma once
// Strings in UTF-16 terms.
//
// The app keeps its text as UTF-8 std::string, but the phone counts, cuts and
// reports ranges in UTF-16 code units: an emoji counts 2, a CJK ideograph 1, a
// flag 4. Every index and Range here is in those units, so lengths, cursor
// positions and ranges read off the server or a regex match mean the same
// thing as on the phone.
//
// Ill-formed UTF-8 is never dropped: each maximal ill-formed subsequence counts
// as one unit (as U+FFFD would), substring() copies its bytes unchanged, and
// characterAt() answers U+FFFD for it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// {location, length} in UTF-16 units.
struct Range {
    std::size_t location = 0;
    std::size_t length = 0;

    constexpr std::size_t end() const { return location + length; }
    constexpr bool found() const { return location != kNotFound; }
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

inline constexpr Range kNotFoundRange{kNotFound, 0};

// --- Conversions and validation ---

// Ill-formed input becomes U+FFFD, one per maximal ill-formed subsequence.
std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);
// Appends one code point as UTF-8; a surrogate or a value past U+10FFFF as U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);
bool isValidUtf8(std::string_view bytes);
// `value` as printf's "%f" writes it in the C locale (six decimals), without
// printf's cost: row heights are stored as such text, one for each message.
std::string fixedDecimalText(double value);

// --- Measuring and cutting ---

std::size_t utf16Length(std::string_view utf8);
// The UTF-16 unit at `index` (one half of a surrogate pair for an emoji), or
// nothing past the end.
std::optional<char16_t> characterAt(std::string_view utf8, std::size_t index);
// The text of `range`, clamped to the text (a length running past the end
// stops there). A surrogate pair cut by either edge of the range is left out
// whole: the result holds only complete characters and is never longer than
// asked. Widen the range with rangeOfComposedCharacterSequences() first to keep
// such characters instead.
std::string substring(std::string_view utf8, Range range);
inline std::string substringFrom(std::string_view utf8, std::size_t from) {
    return substring(utf8, {from, kNotFound});
}
inline std::string substringTo(std::string_view utf8, std::size_t to) {
    return substring(utf8, {0, to});
}

// User-perceived characters (extended grapheme clusters): a flag, a ZWJ
// family or a letter with its accents is one sequence.
std::vector<Range> composedCharacterRanges(std::string_view utf8);
// The sequence that holds unit `index`; kNotFoundRange past the end.
Range rangeOfComposedCharacterSequence(std::string_view utf8, std::size_t index);
// `range` widened to whole sequences at both ends (clamped to the text).
Range rangeOfComposedCharacterSequences(std::string_view utf8, Range range);

// --- Trimming ---

enum class CharacterSet {
    Whitespace,            // Unicode Zs and tab: spaces, no line breaks
    Newline,               // U+000A ... U+000D, U+0085, U+2028, U+2029
    WhitespaceAndNewline,  // both
};

bool isMember(char32_t c, CharacterSet set);
std::string trimmed(std::string_view utf8, CharacterSet set = CharacterSet::WhitespaceAndNewline);

// --- Case ---

// Locale-independent full case mapping ("ß" upper-cases to "SS").
std::string uppercased(std::string_view utf8);
std::string lowercased(std::string_view utf8);

// --- Searching and comparing ---

enum class SearchOptions : unsigned {
    None = 0,
    CaseInsensitive = 1,       // "CAFÉ" finds "café"
    DiacriticInsensitive = 2,  // "cafe" finds "café"
    Backwards = 4,             // the last occurrence
};
constexpr SearchOptions operator|(SearchOptions a, SearchOptions b) {
    return static_cast<SearchOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(SearchOptions set, SearchOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}
// The "contains[cd]" of the phone's filters.
inline constexpr SearchOptions kCaseAndDiacriticInsensitive =
    SearchOptions::CaseInsensitive | SearchOptions::DiacriticInsensitive;

// First (or with Backwards, last) occurrence of `needle`, in UTF-16 units of
// `text`. A match covers whole characters only: without DiacriticInsensitive,
// "e" is not found in "é", precomposed or not. An empty needle is never found.
// Without options the search is exact, code point for code point.
Range rangeOf(std::string_view text, std::string_view needle,
              SearchOptions options = SearchOptions::None);
inline bool contains(std::string_view text, std::string_view needle,
                     SearchOptions options = SearchOptions::None) {
    return rangeOf(text, needle, options).found();
}
// Negative, zero or positive, comparing code point by code point after the
// folding the options ask for.
int compare(std::string_view a, std::string_view b, SearchOptions options = SearchOptions::None);
// The text as the insensitive searches see it (decomposed, accents removed
// and/or case-folded): a key to compute once and compare many times.
std::string folded(std::string_view utf8, SearchOptions options);

}  // namespace foundation
