#include "platform/foundation/SafeName.h"

#include <cstdint>

namespace foundation {

namespace {

// Decodes one UTF-8 sequence starting at text[i]; returns its length, or 0
// when the sequence is malformed. The code point goes to `out`.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        out = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        out = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        out = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        out = (out << 6) | (next & 0x3F);
    }
    if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

Result<std::string> safeFileName(std::string_view name) {
    if (name.empty()) {
        return Status::error("file name is empty");
    }
    if (name == "." || name == "..") {
        return Status::error("file name '" + std::string(name) + "' names a folder");
    }
    if (name.size() > kMaxFileNameBytes) {
        return Status::error("file name is longer than " + std::to_string(kMaxFileNameBytes) +
                             " bytes");
    }
    std::size_t i = 0;
    while (i < name.size()) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(name, i, c);
        if (length == 0) {
            return Status::error("file name is not valid UTF-8");
        }
        if (c == U'/' || c == U'\\') {
            return Status::error("file name holds a path separator");
        }
        if (isControl(c)) {
            return Status::error("file name holds a control character");
        }
        i += length;
    }
    return std::string(name);
}

Result<std::filesystem::path> safeJoin(const std::filesystem::path& base, std::string_view name) {
    auto checked = safeFileName(name);
    if (!checked) {
        return checked.status();
    }
    return base / std::filesystem::path(std::move(checked).value());
}

}  // namespace foundation
