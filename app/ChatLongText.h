#pragma once
// How much of a chat text a bubble shows. Measuring and drawing a text costs
// in proportion to its length, and a peer may send hundreds of kilobytes: a
// row shows the beginning of a long text, ended by "…", with the whole text
// one tap away ("全文"), so a chat opens at its usual speed whatever it holds.
// The row height and the cell cut the same way, so they always agree.

#include <cstddef>
#include <string>
#include <string_view>

namespace chattext {

// Bytes of a text a bubble shows at most (about 500 Chinese characters or
// 1,500 Latin ones, a screen and a half of bubble).
inline constexpr std::size_t kShownBytes = 1500;
// What ends a cut text in its bubble.
inline constexpr const char* kCutMark = "…";
// The line under a cut text that opens the whole of it, and its height.
inline constexpr const char* kWholeTextTitle = "全文";
inline constexpr double kWholeTextLineHeight = 22;

// More than a bubble shows.
bool isLong(std::string_view text);
// The longest beginning of `text` of whole UTF-8 characters within `bytes`.
std::string_view prefixOf(std::string_view text, std::size_t bytes);
// Of a stored text, the part worth decoding for the bubble: decoding turns
// escapes of 4-byte characters into shorter characters, so a little more than
// the bubble shows is kept.
std::string_view storedPartToDecode(std::string_view stored);
// The text a bubble shows for a decoded text: itself, or its beginning and
// the cut mark.
std::string shownText(std::string_view decoded);

}  // namespace chattext
