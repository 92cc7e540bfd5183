// Message texts as peers write them, through the chat markup parser: it must
// finish on any text (runaway patterns stop at the step limit), never grow
// a text beyond what it was given, and make links only to the schemes a tap
// may open.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "platform/foundation/Text.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!foundation::isValidUtf8(text))
        return 0;
    const ui::AttributedString shown =
        XLASBasicHTMLParser::attributedStringByProcessingMarkupInString(text);
    // Tags are removed and codes become one slot: nothing is ever added.
    check(shown.length() <= foundation::utf16Length(text));
    for (const auto& run : shown.runs()) {
        const ui::TextAttributes& a = *run.attributes;
        if (a.font)
            check(a.font->pointSize >= XLASBasicHTMLParser::kMinFontSize &&
                  a.font->pointSize <= XLASBasicHTMLParser::kMaxFontSize);
        // Links are tag addresses (openable only) or Base64 of mentions and
        // labels, which hold no colon.
        if (a.link)
            check(XLASBasicHTMLParser::isOpenableLink(*a.link) ||
                  a.link->find(':') == std::string::npos);
    }
    return 0;
}
