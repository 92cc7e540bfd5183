#include "platform/foundation/Codecs.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/foundation/Text.h"

namespace foundation {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the Base64 alphabet; -1 outside it, -2 for "=".
constexpr std::array<int8_t, 256> makeBase64Values() {
    std::array<int8_t, 256> values{};
    for (auto& v : values) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    }
    values['='] = -2;
    return values;
}
constexpr auto kBase64Values = makeBase64Values();

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isQueryAllowed(unsigned char c) {
    if (isUnreserved(c)) {
        return true;
    }
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '/':
        case ':':
        case ';':
        case '=':
        case '?':
        case '@':
            return true;
        default:
            return false;
    }
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A fresh converter per call: converters hold state and may not be shared,
// and ICU keeps the GB18030 tables loaded once opened.
Converter openGb18030(UErrorCode& status) {
    Converter converter(ucnv_open("gb18030", &status));
    if (U_SUCCESS(status)) {
        // Stop at the first ill-formed sequence instead of substituting.
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    }
    return converter;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 |
                           static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kBase64Alphabet[n >> 18]);
        out.push_back(kBase64Alphabet[(n >> 12) & 63]);
        out.push_back(kBase64Alphabet[(n >> 6) & 63]);
        out.push_back(kBase64Alphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) {
            n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        }
        out.push_back(kBase64Alphabet[n >> 18]);
        out.push_back(kBase64Alphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

Result<std::string> base64Decode(std::string_view text, Base64Decoding mode) {
    std::string filtered;
    if (mode == Base64Decoding::IgnoreUnknownCharacters) {
        // Most texts hold nothing to ignore: they are read where they are.
        const auto unknown = std::find_if(text.begin(), text.end(), [](char c) {
            return kBase64Values[static_cast<unsigned char>(c)] == -1;
        });
        if (unknown != text.end()) {
            filtered.reserve(text.size());
            for (const char c : text) {
                if (kBase64Values[static_cast<unsigned char>(c)] != -1)
                    filtered.push_back(c);
            }
            text = filtered;
        }
    }
    if (text.size() % 4 != 0) {
        return Status::error("Base64 text length is not a multiple of 4");
    }
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            values[k] = kBase64Values[static_cast<unsigned char>(text[i + k])];
            if (values[k] == -1) {
                return Status::error("invalid character in Base64 text");
            }
            if (values[k] == -2) {
                // Padding: only in the last one or two places of the last group.
                if (!last || k < 2) {
                    return Status::error("misplaced padding in Base64 text");
                }
                ++padding;
                values[k] = 0;
            } else if (padding > 0) {
                return Status::error("misplaced padding in Base64 text");
            }
        }
        const uint32_t n = static_cast<uint32_t>(values[0]) << 18 |
                           static_cast<uint32_t>(values[1]) << 12 |
                           static_cast<uint32_t>(values[2]) << 6 | static_cast<uint32_t>(values[3]);
        out[written++] = static_cast<char>(n >> 16);
        if (padding < 2)
            out[written++] = static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1)
            out[written++] = static_cast<char>(n & 0xFF);
    }
    out.resize(written);
    return out;
}

std::string hexEncode(std::string_view bytes, HexCase letterCase) {
    const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

Result<std::string> hexDecode(std::string_view text) {
    if (text.size() % 2 != 0) {
        return Status::error("hexadecimal text of odd length");
    }
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return Status::error("invalid hexadecimal digit");
        }
        out.push_back(static_cast<char>(high << 4 | low));
    }
    return out;
}

std::string percentEncode(std::string_view utf8, PercentEncodingSet keep) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        const bool kept =
            keep == PercentEncodingSet::Unreserved ? isUnreserved(b) : isQueryAllowed(b);
        if (kept) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 15]);
        }
    }
    return out;
}

Result<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) {
            return Status::error("truncated percent escape");
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return Status::error("invalid percent escape");
        }
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    if (!isValidUtf8(out)) {
        return Status::error("percent-encoded text is not UTF-8");
    }
    return out;
}

Result<std::string> utf8ToGb18030(std::string_view utf8) {
    if (!isValidUtf8(utf8)) {
        return Status::error("text is not UTF-8");
    }
    const std::u16string units = toUtf16(utf8);
    UErrorCode status = U_ZERO_ERROR;
    Converter converter = openGb18030(status);
    if (U_FAILURE(status)) {
        return Status::error(std::string("GB18030 converter unavailable: ") + u_errorName(status));
    }
    // GB18030 needs at most 4 bytes per UTF-16 unit.
    std::string out(units.size() * 4 + 1, '\0');
    const int32_t written =
        ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), units.data(),
                        static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) {
        return Status::error(std::string("cannot write text as GB18030: ") + u_errorName(status));
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

Result<std::string> gb18030ToUtf8(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter = openGb18030(status);
    if (U_FAILURE(status)) {
        return Status::error(std::string("GB18030 converter unavailable: ") + u_errorName(status));
    }
    // Every GB18030 byte gives at most one UTF-16 unit, a four-byte sequence two.
    std::u16string units(bytes.size() + 1, u'\0');
    const int32_t written =
        ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return Status::error("ill-formed GB18030 bytes");
    }
    units.resize(static_cast<std::size_t>(written));
    return toUtf8(units);
}

std::string nonLossyAsciiEncode(std::string_view utf8) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() * 2);
    for (const char16_t unit : toUtf16(utf8)) {
        if (unit == u'\\') {
            out.append("\\\\");
        } else if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x100) {
            out.push_back('\\');
            out.push_back(static_cast<char>('0' + (unit >> 6)));
            out.push_back(static_cast<char>('0' + ((unit >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (unit & 7)));
        } else {
            out.append("\\u");
            out.push_back(kDigits[(unit >> 12) & 15]);
            out.push_back(kDigits[(unit >> 8) & 15]);
            out.push_back(kDigits[(unit >> 4) & 15]);
            out.push_back(kDigits[unit & 15]);
        }
    }
    return out;
}

Result<std::string> nonLossyAsciiDecode(std::string_view ascii) {
    std::u16string units;
    units.reserve(ascii.size());
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const auto c = static_cast<unsigned char>(ascii[i]);
        if (c >= 0x80) {
            return Status::error("non-ASCII byte in non-lossy ASCII text");
        }
        if (c != '\\') {
            units.push_back(c);
            continue;
        }
        if (i + 1 >= ascii.size()) {
            return Status::error("dangling backslash in non-lossy ASCII text");
        }
        const char kind = ascii[i + 1];
        if (kind == '\\') {
            units.push_back(u'\\');
            i += 1;
        } else if (kind == 'u') {
            if (i + 6 > ascii.size()) {
                return Status::error("truncated \\u escape");
            }
            char16_t value = 0;
            for (std::size_t k = 2; k < 6; ++k) {
                const int digit = hexValue(ascii[i + k]);
                if (digit < 0) {
                    return Status::error("invalid \\u escape");
                }
                value = static_cast<char16_t>(value << 4 | digit);
            }
            units.push_back(value);
            i += 5;
        } else if (kind >= '0' && kind <= '3') {
            if (i + 4 > ascii.size()) {
                return Status::error("truncated octal escape");
            }
            int value = 0;
            for (std::size_t k = 1; k < 4; ++k) {
                const char digit = ascii[i + k];
                if (digit < '0' || digit > '7') {
                    return Status::error("invalid octal escape");
                }
                value = value * 8 + (digit - '0');
            }
            units.push_back(static_cast<char16_t>(value));
            i += 3;
        } else {
            return Status::error("unknown escape in non-lossy ASCII text");
        }
    }
    // An escaped surrogate must come with its partner.
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (U16_IS_LEAD(units[i]) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
            ++i;
        } else if (U16_IS_SURROGATE(units[i])) {
            return Status::error("unpaired surrogate in non-lossy ASCII text");
        }
    }
    return toUtf8(units);
}

}  // namespace foundation
