/*
 * Packs the twelve texts of a list row into one string and notes where each ends. Both fromColumns
 * and of gather views in an array and pass it to the private constructor, which copies the bytes,
 * so the sources need to live only until it returns.
 */
#include "store/messages/ConversationRow.h"

#include "store/messages/MessageInfo.h"

ConversationRow::ConversationRow(const Fields& fields) {
    // The sizes are summed first so that the appends below never have to grow the string.
    std::size_t size = 0;
    for (std::string_view text : fields)
        size += text.size();
    text_.reserve(size);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text_.append(fields[i]);
        // For "chat", "", "901" the ends are 4, 4, 7: an empty field ends where the one before it
        // does. The offsets are 32-bit, so a row's texts together must stay below 4 GiB.
        ends_[i] = static_cast<std::uint32_t>(text_.size());
    }
}

ConversationRow ConversationRow::fromColumns(std::string_view mode, std::string_view jid,
                                             std::string_view title, std::string_view subtitle,
                                             std::string_view date, std::string_view look,
                                             std::string_view style, std::string_view num,
                                             const Question& question) {
    // With jid J and title T, "room" gives room J and phone T, "gs" gives phone J and room T, and
    // "chat" gives phone J and drops the title.
    std::string_view room, phone;
    if (mode == "chat") {
        phone = jid;
    } else if (mode == "room") {
        room = jid;
        phone = title;
    } else if (mode == "gs") {
        phone = jid;
        room = title;
    }
    // The order must match the Field enum: the elements are all views, so a swapped pair would
    // compile and show up under the wrong accessor.
    return ConversationRow(Fields{mode, room, phone, subtitle, date, look, style, num,
                                  question.queId, question.queSubtype, question.queNo,
                                  question.queState});
}

ConversationRow ConversationRow::fromColumns(std::string_view mode, std::string_view jid,
                                             std::string_view title, std::string_view subtitle,
                                             std::string_view date, std::string_view look,
                                             std::string_view style, std::string_view num) {
    return fromColumns(mode, jid, title, subtitle, date, look, style, num, Question{});
}

ConversationRow ConversationRow::of(const MessageInfo& record) {
    // Takes the field by reference because the view points into the record's own string; a
    // by-value parameter would leave it dangling.
    auto text = [](const MessageInfo::Text& field) {
        return field ? std::string_view(*field) : std::string_view();
    };
    return ConversationRow(Fields{text(record.mMode), text(record.mRoomJID), text(record.mPhoneJID),
                                  text(record.mMessage), text(record.mDate), text(record.mLook),
                                  text(record.mStyle), text(record.mNum), text(record.mQueId),
                                  text(record.mQueSubtype), text(record.mQueQno),
                                  text(record.mQueState)});
}
