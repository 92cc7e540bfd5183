// The expression packages' description file ("exprfile.txt", from the
// server): any text, one JSON object a line, is read to its end without
// failing, and a description found comes from the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/ExprfileDescriptions.h"

namespace {

// Letters and digits only: JSON writes them as they are, so they must
// appear in the text.
bool isPlain(const std::string& text) {
    return text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"td_phrase_01.gif", "a.gif", "x"}) {
        const auto desc = exprfileDescriptionIn(text, name);
        if (desc && isPlain(*desc) && text.find(*desc) == std::string_view::npos)
            __builtin_trap();
    }
    return 0;
}
