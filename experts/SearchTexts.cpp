/*
 * Stores the rows' text in one block and finds keywords in it. Adding a row extends the text, the
 * row starts and the byte masks together, so the three stay in step. A search runs over the block
 * from a row's start, gets a byte offset and turns it back into a row index; the caller then
 * resumes at the next row.
 */
#include "experts/SearchTexts.h"

#include <string.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace experts {

namespace {

// The kind of a byte: each letter and digit its own, the space, and the
// other bytes spread over the remaining bits.
constexpr std::array<std::uint64_t, 256> kByteKinds = [] {
    std::array<std::uint64_t, 256> kinds{};
    for (int b = 0; b < 256; ++b) {
        // Letters take bits 0 to 25, digits 26 to 35, the space 36 and the rest 37 to 63, so "zs"
        // sets bits 25 and 18. Bytes sharing a bit can let a row through that lacks one of them,
        // but a row holding all the keyword's bytes is not rejected.
        int bit;
        if (b >= 'a' && b <= 'z')
            bit = b - 'a';
        else if (b >= 'A' && b <= 'Z')
            bit = b - 'A';  // folded texts have none; kept apart from the rest anyway
        else if (b >= '0' && b <= '9')
            bit = 26 + (b - '0');
        else if (b == ' ')
            bit = 36;
        else
            bit = 37 + b % 27;
        kinds[static_cast<std::size_t>(b)] = std::uint64_t{1} << bit;
    }
    return kinds;
}();

std::uint64_t kindsOf(std::string_view text) {
    std::uint64_t mask = 0;
    for (const char c : text)
        mask |= kByteKinds[static_cast<unsigned char>(c)];
    return mask;
}

}  // namespace

// The result holds views into `folded`, which must outlive it.
SearchTexts::Keyword SearchTexts::cut(std::string_view folded) {
    Keyword keyword;
    keyword.text = folded;
    keyword.holdsLineBreak = folded.find('\n') != std::string_view::npos;
    keyword.mask = kindsOf(folded);
    keyword.codePoints.reserve(folded.size());
    const auto length = static_cast<std::int32_t>(folded.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c;
        // Moves `at` on by at least one byte even over malformed UTF-8, so the loop ends and no
        // piece is empty; isSubsequenceOf reads each piece's first byte.
        U8_NEXT(folded.data(), at, length, c);
        keyword.codePoints.push_back(
            folded.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    return keyword;
}

void SearchTexts::reserve(std::size_t rows, std::size_t bytes) {
    text_.reserve(bytes);
    starts_.reserve(rows + 1);
    masks_.reserve(rows);
}

void SearchTexts::add(std::initializer_list<std::string_view> fields) {
    const std::size_t start = text_.size();
    for (const std::string_view field : fields) {
        text_ += field;
        text_ += '\n';
    }
    // Viewed only after the appends, which may move the buffer. The mask leaves out the row's
    // final line break, which is not part of its text.
    const std::string_view added = std::string_view(text_).substr(start);
    masks_.push_back(kindsOf(added.substr(0, added.empty() ? 0 : added.size() - 1)));
    starts_.push_back(text_.size());
}

std::size_t SearchTexts::findFrom(std::string_view keyword, std::size_t at) const {
    const std::size_t size = text_.size();
    const std::size_t n = keyword.size();
    if (at >= size || size - at < n)
        return std::string::npos;
    const char* text = text_.data();
    // One byte needs its own path: the n - 2 used below would wrap around.
    if (n == 1) {
        const void* found = std::memchr(text + at, keyword[0], size - at);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text)
                     : std::string::npos;
    }
#if defined(__SSE2__)
    // Sixteen places at a time: those holding the keyword's first byte with
    // its last byte at the right distance are compared in full.
    const __m128i first = _mm_set1_epi8(keyword[0]);
    const __m128i last = _mm_set1_epi8(keyword[n - 1]);
    // The second load reads up to at + n - 1 + 15, so that much text must remain; for a keyword of
    // 3 bytes, 18.
    for (; size - at >= n - 1 + 16; at += 16) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + n - 1));
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(first, atFirst), _mm_cmpeq_epi8(last, atLast))));
        while (candidates) {
            // The lowest set bit is the earliest place, so the first full match returned is the
            // leftmost.
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (std::memcmp(text + place + 1, keyword.data() + 1, n - 2) == 0)
                return place;
            candidates &= candidates - 1;
        }
    }
    if (size - at < n)
        return std::string::npos;
#endif
    const void* found = memmem(text + at, size - at, keyword.data(), n);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text)
                 : std::string::npos;
}

std::size_t SearchTexts::rowAt(std::size_t offset, std::size_t from) const {
    // Hits are often close together: a few steps, then a binary search.
    for (int step = 0; step < 8; ++step, ++from)
        if (starts_[from + 1] > offset)
            return from;
    // The row is the one before the first start beyond the offset: with starts 0, 5, 9, offset 6
    // gives row 1, and offset 5 does too.
    return static_cast<std::size_t>(
               std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(from), starts_.end(),
                                offset) -
               starts_.begin()) -
           1;
}

}  // namespace experts
