#pragma once
// ConversationRow: a conversation-list row as the list shows it: who, the
// newest message's line, its time, the unread count and the question fields
// of a question conversation. The chat screens take the full MessageInfo;
// the list reads thousands of rows at every showing, so its row keeps its
// texts packed in one string (one allocation a row) and hands them out as
// views that live as long as the row.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class MessageInfo;

class ConversationRow {
  public:
    // The question fields of a question conversation's row.
    struct Question {
        std::string_view queId{}, queSubtype{}, queNo{}, queState{};
    };

    ConversationRow() = default;

    // A row from the list table's columns Mode, JID, Title, Subtitle, Date,
    // Look, Style, Num, placed as MessageInfo::dataBase1Mode places them:
    // JID and Title go to the id fields by mode, an unknown mode keeps neither.
    static ConversationRow fromColumns(std::string_view mode, std::string_view jid,
                                       std::string_view title, std::string_view subtitle,
                                       std::string_view date, std::string_view look,
                                       std::string_view style, std::string_view num);
    // The same for a question conversation.
    static ConversationRow fromColumns(std::string_view mode, std::string_view jid,
                                       std::string_view title, std::string_view subtitle,
                                       std::string_view date, std::string_view look,
                                       std::string_view style, std::string_view num,
                                       const Question& question);
    // The list's fields of a full record (unset texts read as "").
    static ConversationRow of(const MessageInfo& record);

    std::string_view mode() const { return field(kMode); }
    std::string_view roomJID() const { return field(kRoomJID); }
    std::string_view phoneJID() const { return field(kPhoneJID); }
    // The subtitle: the newest message's text as stored.
    std::string_view message() const { return field(kMessage); }
    std::string_view date() const { return field(kDate); }
    std::string_view look() const { return field(kLook); }
    std::string_view style() const { return field(kStyle); }
    std::string_view num() const { return field(kNum); }
    std::string_view queId() const { return field(kQueId); }
    std::string_view queSubtype() const { return field(kQueSubtype); }
    std::string_view queNo() const { return field(kQueNo); }
    std::string_view queState() const { return field(kQueState); }

    bool operator==(const ConversationRow&) const = default;

  private:
    enum Field {
        kMode,
        kRoomJID,
        kPhoneJID,
        kMessage,
        kDate,
        kLook,
        kStyle,
        kNum,
        kQueId,
        kQueSubtype,
        kQueNo,
        kQueState,
        kFieldCount
    };
    using Fields = std::array<std::string_view, kFieldCount>;

    explicit ConversationRow(const Fields& fields);
    std::string_view field(Field which) const {
        const std::uint32_t begin = which == 0 ? 0 : ends_[which - 1];
        return std::string_view(text_).substr(begin, ends_[which] - begin);
    }

    // Every field one after the other; ends_[i] is where field i ends.
    std::string text_;
    std::array<std::uint32_t, kFieldCount> ends_{};
};
