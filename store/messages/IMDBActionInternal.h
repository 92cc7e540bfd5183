#pragma once
// Pieces the theme files of IMDBAction share: the column list of message
// records, the business-dictionary columns and the number reading of stored
// texts.

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "store/messages/Database.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/MessageInfo.h"

namespace imdb {

// The ids of the messages the user deleted, per conversation (the room, or
// the peer). Like every table, made when a file that lacks it is opened.
inline constexpr const char* kCreateDeletedIdTable =
    "create table if not exists Message_Deleted_ID_Table(JID text not null, MessageID text not "
    "null, primary key(JID, MessageID)) without rowid";
// Reception asks by id alone, as it asks for stored rows.
inline constexpr const char* kCreateDeletedIdIndex =
    "create index if not exists IMDB_Deleted_MessageID on Message_Deleted_ID_Table(MessageID)";

// The message-record select: columns 1 to 14 are Mode to
// SmallImageNameOrRecordTime; a condition follows.
inline constexpr std::string_view kRecordSelect =
    "select ID, Mode, RoomJID, PhoneJID, MessageID, Message, MessageStatus,Date, Style, "
    "FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
    "SmallImageNameOrRecordTime from Message_Info_Table ";
// The same with the question columns 15 to 21: TDsubtype, TDstate, TDqno,
// TDsid, TDqcname, TDsname, TDstype.
inline constexpr std::string_view kQuestionRecordSelect =
    "select ID, Mode, RoomJID, PhoneJID, MessageID, Message, MessageStatus,Date, Style, "
    "FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
    "SmallImageNameOrRecordTime, TDsubtype, TDstate, TDqno, TDsid, TDqcname, TDsname, TDstype "
    "from Message_Info_Table ";
// The same with the project columns 22 to 26: TDbizid, TDoperator, TDoptime,
// TDmessageBG, TDscene.
inline constexpr std::string_view kProjectRecordSelect =
    "select ID, Mode, RoomJID, PhoneJID, MessageID, Message, MessageStatus,Date, Style, "
    "FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
    "SmallImageNameOrRecordTime, TDsubtype, TDstate, TDqno, TDsid, TDqcname, TDsname, TDstype, "
    "TDbizid, TDoperator, TDoptime, TDmessageBG, TDscene from Message_Info_Table ";

// The same three selects for a chat's pages: column 5 holds no more than the
// first kShownPartBytes + 1 bytes of the text, so that a text of hundreds of
// kilobytes is neither copied out of the file nor carried by the page; the
// record keeps kShownPartBytes of it and the cut mark (keepShownPart). The
// part is far more than a row shows.
inline constexpr std::size_t kShownPartBytes = 8192;
#define IMDB_SHOWN_PART "substr(cast(Message as blob), 1, 8193) as MessageShownPart"
inline constexpr std::string_view kPageRecordSelect =
    "select ID, Mode, RoomJID, PhoneJID, MessageID, " IMDB_SHOWN_PART ", MessageStatus,Date, "
    "Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
    "SmallImageNameOrRecordTime from Message_Info_Table ";
inline constexpr std::string_view kPageQuestionRecordSelect =
    "select ID, Mode, RoomJID, PhoneJID, MessageID, " IMDB_SHOWN_PART ", MessageStatus,Date, "
    "Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
    "SmallImageNameOrRecordTime, TDsubtype, TDstate, TDqno, TDsid, TDqcname, TDsname, TDstype "
    "from Message_Info_Table ";
inline constexpr std::string_view kPageProjectRecordSelect =
    "select ID, Mode, RoomJID, PhoneJID, MessageID, " IMDB_SHOWN_PART ", MessageStatus,Date, "
    "Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
    "SmallImageNameOrRecordTime, TDsubtype, TDstate, TDqno, TDsid, TDqcname, TDsname, TDstype, "
    "TDbizid, TDoperator, TDoptime, TDmessageBG, TDscene from Message_Info_Table ";
#undef IMDB_SHOWN_PART

// The select of `text`'s kind: the whole one or its page twin.
inline std::string_view recordSelect(std::string_view whole, IMDBAction::RecordText text) {
    if (text == IMDBAction::RecordText::Whole)
        return whole;
    if (whole == kQuestionRecordSelect)
        return kPageQuestionRecordSelect;
    if (whole == kProjectRecordSelect)
        return kPageProjectRecordSelect;
    return kPageRecordSelect;
}

// A record read by a page select keeps at most kShownPartBytes of its text,
// ended on a whole UTF-8 character, and says so when it cut.
inline void keepShownPart(MessageInfo& info, const store::Row& row) {
    if (!info.mMessage || info.mMessage->size() <= kShownPartBytes ||
        row.name(5) != "MessageShownPart")
        return;
    std::size_t end = kShownPartBytes;
    while (end > 0 && (static_cast<unsigned char>((*info.mMessage)[end]) & 0xC0) == 0x80)
        --end;
    info.mMessage->resize(end);
    info.mMessageCut = true;
}

// The conversation-row select: id, Mode, JID, Title, Subtitle, Date, Look,
// Style, Num.
inline constexpr std::string_view kListSelect =
    "select id, Mode, JID, Title, Subtitle, Date, Look, Style, Num from Message_List_Table ";

// Runs `sql` only when `probe` (a "select exists(...)") finds a row: a
// write that would change nothing begins no write (its locks on the log
// cost more than the read). 0 when it ran or there was nothing to change,
// else 1, as IMDBAction's writes answer.
inline int writeIfFound(store::Database& db, std::string_view probe, store::SqlArgs probeArgs,
                        std::string_view sql, store::SqlArgs args) {
    const auto found = db.queryInt(probe, probeArgs);
    if (!found)
        return 1;
    if (*found == 0)
        return 0;
    return db.execute(sql, args) ? 0 : 1;
}

// One condition per mode for a conversation's plain history. The count, the
// pages and the newest N all use it: a screen that pages from the newest end
// by "count minus shown" then neither skips nor repeats a message. The
// indexes IMDB_Info_History and IMDB_Info_RoomHistory hold every column these
// conditions test: change them together.
inline std::optional<std::string_view> historyCondition(const std::string& mode) {
    if (mode == "chat")
        return "where PhoneJID=? and TDbizid is null and RoomJID='XMPP_MODE_IS_CHAT' and "
               "Style != 13 ";
    if (mode == "room")
        return "where RoomJID=? and TDbizid is null ";
    if (mode == "gs")
        return "where PhoneJID=? and TDbizid is null and RoomJID='XMPP_MODE_IS_GS' ";
    return std::nullopt;
}

inline std::string sql(std::string_view head, std::string_view tail) {
    std::string text;
    text.reserve(head.size() + tail.size());
    text.append(head).append(tail);
    return text;
}

// Business-dictionary keys in the order of the columns TDbizid to TDtest2.
inline constexpr std::array<const char*, 15> kBusinessKeys = {
    "bizid",    "subtype", "qno",         "qcname",  "state",     "sid",     "sname",  "stype",
    "operator", "optime",  "TDmessageBG", "TDscene", "TDloction", "TDtest1", "TDtest2"};

// A text value of the dictionary; absent for a missing key or a non-text.
inline store::Text dictText(const foundation::Json& dict, const char* key) {
    if (!dict.is_object())
        return std::nullopt;
    const auto it = dict.find(key);
    if (it == dict.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The leading decimal number of a stored text (after blanks, with a sign);
// 0 when there is none, as the app has always read counts.
inline std::int64_t intValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

inline std::int64_t intValue(const std::string& text) {
    return intValue(std::string_view(text));
}

inline std::int64_t intValue(const store::Text& text) {
    return text ? intValue(std::string_view(*text)) : 0;
}

// The leading floating-point number of a text; 0 when there is none.
inline double doubleValue(const store::Text& text) {
    if (!text)
        return 0;
    const char* begin = text->c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    return end == begin ? 0 : value;
}

inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

inline bool startsWith(const std::string& text, std::string_view prefix) {
    return startsWith(std::string_view(text), prefix);
}

inline bool startsWith(const store::Text& text, std::string_view prefix) {
    return text && startsWith(std::string_view(*text), prefix);
}

// A room the user created, told from its JID alone (ids::ownRoomByItsId):
// four or more parts split at "_", the third the user's mobile and the fourth
// "0". For role types other than "0" the answer flips. JIDs of fewer parts
// are looked up in the application's owner-room list, which nothing fills,
// so only the role decides them.
bool isOwnRoom(std::string_view roomJid, std::string_view userMobile, std::string_view roleType);

}  // namespace imdb
