#pragma once
// Internal to foundation: the ICU pieces that the date and text sources share.
// Nothing outside platform/foundation includes this.

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace foundation {

struct TimeZone::Impl {
    std::string identifier;
    std::unique_ptr<const icu::TimeZone> zone;
};

namespace icu_support {

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subsequence.
inline icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::string toStdString(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace icu_support
}  // namespace foundation
