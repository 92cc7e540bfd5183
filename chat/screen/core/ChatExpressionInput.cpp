/*
 * Edits the draft as plain strings, appending an emoticon code or working out what one press of
 * delete removes.
 */
#include "chat/screen/core/ChatExpressionInput.h"

#include "platform/foundation/Text.h"

namespace chatcore {

std::string draftWithEmoticon(const std::string& draft, const std::string& desc) {
    return draft + "[" + desc + "]";
}

std::string draftAfterDelete(const std::string& draft, const std::set<std::string>& known) {
    if (draft.empty())
        return draft;
    // For "hi[smile]", open is 2 and the name is the 9 - 2 - 2 = 5 characters from index 3; if
    // "smile" is known, "hi" remains.
    if (draft.back() == ']') {
        const auto open = draft.rfind('[');
        if (open != std::string::npos &&
            known.count(draft.substr(open + 1, draft.size() - open - 2)) > 0)
            return draft.substr(0, open);
    }
    // The last composed character (a surrogate pair or a combined sequence whole).
    const auto ranges = foundation::composedCharacterRanges(draft);
    if (ranges.empty())
        return {};
    // The range's location is used as an index into UTF-16 units, so the cut is made there and not
    // on the UTF-8 bytes.
    const std::u16string units = foundation::toUtf16(draft);
    return foundation::toUtf8(std::u16string_view(units).substr(0, ranges.back().location));
}

}  // namespace chatcore
