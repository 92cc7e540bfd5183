#pragma once
// Property lists (XML and binary) read into and written from Json values.
//
// Reading maps dictionary -> object, array -> array, string, integer (signed
// 64-bit), real, boolean as themselves; a date becomes the text
// "yyyy-MM-dd HH:mm:ss +0000" (UTC), data becomes its base64 text. Writing is
// to XML and takes object, array, string, integer, real, boolean and binary
// (written as data); a null anywhere is refused rather than silently dropped,
// as are strings that XML cannot carry (invalid UTF-8, control characters
// other than tab, line feed and carriage return) and integers above INT64_MAX.
//
// Input is bounded: kMaxBytes in size, kMaxDepth levels of nesting, and a
// binary list may not expand to more than kMaxNodes values through shared
// references. Anything else comes back as a clear error, never a crash.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace foundation {

class PropertyList {
  public:
    static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;
    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxNodes = 2'000'000;

    // XML or binary, told apart by the binary magic "bplist00".
    static Result<Json> parse(std::string_view bytes);
    static Result<Json> readFile(const std::filesystem::path& file);

    // Ok when toXml would accept `value`; the error names where it fails.
    static Status validate(const Json& value);
    static Result<std::string> toXml(const Json& value);
    // Writes the XML form atomically (see files::writeAtomically).
    static Status writeFile(const std::filesystem::path& file, const Json& value);
};

}  // namespace foundation
