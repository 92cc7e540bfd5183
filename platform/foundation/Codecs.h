#pragma once
// Byte and text codecs: Base64, hexadecimal, percent-encoding, GB18030 and the
// phone's "non-lossy ASCII" text encoding. Byte strings are std::string; text
// is UTF-8.

#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace foundation {

// --- Base64 (standard alphabet, "=" padding, no line breaks) ---

std::string base64Encode(std::string_view bytes);

enum class Base64Decoding {
    // Length a multiple of 4, padding only at the end, nothing outside the
    // alphabet: anything else is an error.
    Strict,
    // Characters outside the alphabet (line breaks, spaces, junk) are skipped
    // first; what remains must then be valid.
    IgnoreUnknownCharacters,
};
Result<std::string> base64Decode(std::string_view text,
                                 Base64Decoding mode = Base64Decoding::Strict);

// --- Hexadecimal ---

enum class HexCase { Lower, Upper };
std::string hexEncode(std::string_view bytes, HexCase letterCase = HexCase::Lower);
// Either case; an odd length or a non-digit is an error.
Result<std::string> hexDecode(std::string_view text);

// --- Percent-encoding of UTF-8 text ---

enum class PercentEncodingSet {
    // What the phone leaves alone in a URL query: letters, digits and
    // ! $ & ' ( ) * + , - . / : ; = ? @ _ ~ — everything else is escaped.
    UrlQueryAllowed,
    // Only the unreserved characters stay: letters, digits and - . _ ~. For a
    // value put into a query or a form body, where & = + / ? must not survive.
    Unreserved,
};
std::string percentEncode(std::string_view utf8, PercentEncodingSet keep);
// "%41" escapes in either case; a "%" without two hex digits, or a result that
// is not UTF-8, is an error. "+" stays "+".
Result<std::string> percentDecode(std::string_view text);

// --- GB18030 ---

// GB18030 covers all of Unicode; only ill-formed input fails.
Result<std::string> utf8ToGb18030(std::string_view utf8);
Result<std::string> gb18030ToUtf8(std::string_view bytes);

// --- Non-lossy ASCII ---
//
// The phone's 7-bit form of any text: ASCII stays as it is except "\" which
// becomes "\\"; U+0080 ... U+00FF become "\" and three octal digits; every
// other UTF-16 unit becomes "\u" and four lower-case hex digits, so an emoji is
// two such escapes (its surrogates). Texts escaped here are read on phones and
// back, so both directions keep exactly these rules.

std::string nonLossyAsciiEncode(std::string_view utf8);
// Fails on a byte outside ASCII, a malformed or unknown escape, or an escape
// that leaves a surrogate unpaired.
Result<std::string> nonLossyAsciiDecode(std::string_view ascii);

}  // namespace foundation
