/*
 * Builds the styled text of a notice, measures its height at the chat text width, and marks
 * directory entries with a level. The height is taken from the very text noticeMessageText
 * returns, so a change of font, wrapping or line spacing there changes the measured height too.
 */
#include "app/MySingletonTDString.h"

#include <cstdio>
#include <cstdlib>

#include "app/MySingleton.h"
#include "app/NoticeMessageText.h"
#include "platform/ui/TextMeasurer.h"

ui::AttributedString noticeMessageText(const MySingleton& app, const std::string& text) {
    // Decoding comes first, so the markup parser works on the decoded characters.
    ui::AttributedString marked =
        app.chatMarkupParser()->attributedText(app.decodingUtfCharOf4Bytes(text));
    ui::ParagraphStyle paragraph;
    paragraph.alignment = ui::TextAlignment::Left;
    paragraph.lineBreakMode = ui::LineBreakMode::CharWrap;
    paragraph.lineSpacing = 3;
    marked.setFont(marked.fullRange(), ui::Font::system(15));
    marked.setParagraphStyle(marked.fullRange(), paragraph);
    return marked;
}

float MySingletonTDString::getTDNoticeMsgHeightForMessage(
    const std::optional<std::string>& text) const {
    if (!text || text->empty())
        return 0;
    const MySingleton& app = self();
    const ui::AttributedString marked = noticeMessageText(app, *text);
    const double height =
        ui::TextMeasurer::current().size(marked, app.imTextMaxWidth()).height + 10;
    // Written with "%f" and read back, as the stored heights are.
    char written[64];
    std::snprintf(written, sizeof written, "%f", height);
    return std::strtof(written, nullptr);
}

// Works on its own copy, since `entries` is passed by value. A level already there is overwritten,
// and a value that is no array comes back unchanged.
foundation::Json MySingletonTDString::updateTDEnterInfoByValue(foundation::Json entries,
                                                               const foundation::Json& level) const {
    if (!entries.is_array())
        return entries;
    for (foundation::Json& entry : entries) {
        if (entry.is_object())
            entry[kOrgLevelKey] = level;
    }
    return entries;
}
