// Reads of question messages (paged per question, with their "td_" fields)
// and of project-room messages (with operator, time, deadline and processor).

#include <algorithm>

#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"
#include "store/messages/MessagesBefore.h"

using imdb::intValue;
using store::Row;

namespace {

// A question-message record; the question columns 15 to 21 are read when the
// select has them, "td_id" is the question id asked for.
// A message record from columns 1 to 14, as the plain readers make it.
MessageInfo plainRecord(const Row& row) {
    // Column 0 is the row id in the selects used here, so the message fields start at 1.
    // questionRecord and fillProjectRecord build on this function, so a change to the first
    // fourteen fields or to the shown part reaches them too.
    MessageInfo info;
    info.dataBase2Mode(row.string(1), row.string(2), row.string(3), row.string(4), row.string(5),
                       row.string(6), row.string(7), row.string(8), row.string(9), row.string(10),
                       row.string(11), row.string(12), row.string(13), row.string(14));
    imdb::keepShownPart(info, row);
    return info;
}

// Adds the question fields to a plain record. The flag must match the select: with false, columns
// 15 to 21 are not touched and the fields become "", which is how group-send rows read by the
// plain select pass through.
MessageInfo questionRecord(const Row& row, const store::Text& questId, bool hasQuestionColumns) {
    auto column = [&](int i) { return hasQuestionColumns ? row.string(i) : std::string(); };
    MessageInfo info = plainRecord(row);
    // The order is subtype, state, number, sid, qcname, sname, stype, which differs from the
    // column order of the inserts. A select used with this function has to list its columns in
    // this order, or the fields would be swapped without an error.
    info.mQueSubtype = column(15);
    info.mQueState = column(16);
    info.mQueQno = column(17);
    info.mQueSid = column(18);
    info.mQueQcname = column(19);
    info.mQueSname = column(20);
    info.mQueStype = column(21);
    // Taken from the request and not from the row, so it is set even when the question columns are
    // absent. A missing id becomes "".
    info.mQueId = questId.value_or("");
    return info;
}

// A project-room record from the project select (columns 15 to 26): the
// question columns, then the project's. Every field is set, NULL reading as
// "", as the message-mode setters do with the record's dictionary; set
// straight from the row, which a room's first page does for every row.
void fillProjectRecord(MessageInfo& info, const Row& row) {
    // The whole record is assigned, so nothing from an earlier row remains in it. Here the
    // question id does come from the row, out of column 22, because project reads are not asked
    // for one question.
    info = questionRecord(row, row.string(22), true);
    info.mICTOperator = row.string(23);
    info.mICTOptime = row.string(24);
    info.mICTDeadline = row.string(25);
    info.mICTProcessor = row.string(26);
}

// Where a conversation's question pages look (the plain ones when
// `isDorva` is false), ending in a space for the order that follows.
std::optional<std::string_view> questionCondition(const std::string& mode, bool isDorva) {
    // Chats and group sends are both found by PhoneJID, so the fixed RoomJID value holds these
    // pages to chat rows. With isDorva the text has a second placeholder for the business id,
    // which callers must bind directly after the JID.
    if (mode == "chat")
        return isDorva ? "where PhoneJID=? and Style = 1001 and TDbizid =? and "
                         "RoomJID='XMPP_MODE_IS_CHAT' and Style != 13 "
                       : "where PhoneJID=? and Style != 1001 and RoomJID='XMPP_MODE_IS_CHAT' "
                         "and Style != 13 ";
    if (mode == "room")
        return isDorva ? "where RoomJID=? and Style = 1001 and TDbizid = ? "
                       : "where RoomJID=? and Style != 1001 ";
    if (mode == "gs")
        return isDorva ? "where PhoneJID=? and Style = 1001 and TDbizid = ? "
                       : "where PhoneJID=? and Style != 1001 ";
    // Callers take this as "no such conversation" and return before building any SQL.
    return std::nullopt;
}

// A stored row's place in a conversation's order: its date, then its row.
struct RowKey {
    // The date is compared as the stored text. Several messages can share one date, so the row id
    // is needed to give each row a distinct place.
    std::string date;
    std::int64_t id = 0;
};

// The key of a row read by "select Date, id"; nothing for a row without a
// date, which sorts by no key the pages could continue from.
std::optional<RowKey> rowKey(const Row& row) {
    // Comparing with NULL in SQL gives neither true nor false, so a page continuing from such a
    // row would come back empty. Reporting no key lets the caller see the difference.
    if (row.isNull(0))
        return std::nullopt;
    return RowKey{row.string(0), row.int64(1)};
}

// A message's key, found through its id: the planner may otherwise walk the
// conversation's date index, a walk over its whole history.
constexpr std::string_view kAnchorSelect =
    "select Date, id from Message_Info_Table indexed by IMDB_Info_MessageID ";

// The rows before a key, newest first, one more condition after a
// conversation's: its date and row id, then how many.
constexpr std::string_view kBeforeKey =
    "and (Date, id) < (?, ?) order by Date desc, id desc limit ?;";

}  // namespace

// Opens the database and picks the overload: question pages take the question id, plain ones go to
// the overload without it.
IMDBAction::Records IMDBAction::getTopMessageInfo(int count, int from, const std::string& jid,
                                                  const std::string& mode, const Text& questId,
                                                  bool isDorva, RecordText text) {
    Records records;
    dbQueue_->inDatabase([&](Database& db) {
        records = isDorva ? getTopMessageInfo(count, from, jid, mode, db, questId, true, text)
                          : getTopMessageInfo(count, from, jid, mode, db, text);
    });
    return records;
}

// Reads one page by offset, oldest first, on a handle the caller already holds. Count 20 and from
// 40 give the 41st to the 60th message of the conversation.
IMDBAction::Records IMDBAction::getTopMessageInfo(int count, int from, const std::string& jid,
                                                  const std::string& mode, Database& db,
                                                  const Text& questId, bool isDorva,
                                                  RecordText text) {
    const auto condition = questionCondition(mode, isDorva);
    // In SQLite a negative limit means no limit, so without the count test a negative count would
    // load the whole conversation.
    if (!condition || count <= 0)
        return {};
    const std::string key = normalised(jid);
    // Group sends use the plain select even for questions, so their question columns are not read.
    // Their condition still has the business id placeholder, which is why the binding below
    // depends on isDorva and not on this flag.
    const bool withQuestion = isDorva && mode != "gs";
    // Sorting by id after the date gives messages of the same date a fixed order. Without it, two
    // neighbouring pages could repeat a row or skip one.
    const std::string sql =
        imdb::sql(imdb::recordSelect(
                      withQuestion ? imdb::kQuestionRecordSelect : imdb::kRecordSelect, text),
                  imdb::sql(*condition, "order by Date, id limit ?, ?;"));
    Records records;
    auto onRow = [&](const Row& row) {
        records.push_back(questionRecord(row, questId, withQuestion));
    };
    // The bind lists follow the placeholders: JID, the business id for questions, offset, count. A
    // negative offset is raised to 0.
    if (isDorva)
        db.forEachRow(sql, {key, questId, std::max(from, 0), count}, onRow);
    else
        db.forEachRow(sql, {key, std::max(from, 0), count}, onRow);
    return records;
}

// Reads up to count messages that come directly before a given one, returned oldest first. No
// value means that the mode is unknown or that the message has no usable place in this
// conversation; an empty list means that it was found but there is nothing to return.
std::optional<IMDBAction::Records> getMessagesBefore(IMDBAction& store,
                                                     const std::string& messageId, int count,
                                                     const std::string& jid,
                                                     const std::string& mode,
                                                     const store::Text& questId, bool isDorva,
                                                     IMDBAction::RecordText text) {
    // The same rows as getTopMessageInfo pages: question rows by the
    // question's condition, plain ones by the plain history's.
    const auto condition = isDorva ? questionCondition(mode, true) : imdb::historyCondition(mode);
    if (!condition)
        return std::nullopt;
    // Called through the store's services because this is a free function, not a member. The same
    // key is used for the anchor and for the page.
    const std::string key = store.services().getJIDWithCountryCode(jid);
    const bool withQuestion = isDorva && mode != "gs";
    // The anchor is searched under the conversation's own condition, so the id of a message from
    // another conversation or question does not count. The select names its index, and SQLite
    // refuses such a statement if that index does not exist.
    const std::string anchorSql = imdb::sql(kAnchorSelect, imdb::sql(*condition, "and MessageID=? limit 1;"));
    // The page continues from a key instead of an offset, so messages stored in the meantime do
    // not shift it. The select must be chosen by withQuestion, since questionRecord below reads
    // its extra columns by the same flag.
    const std::string pageSql = imdb::sql(
        imdb::recordSelect(withQuestion ? imdb::kQuestionRecordSelect : imdb::kRecordSelect,
                           text),
        imdb::sql(*condition, kBeforeKey));
    std::optional<IMDBAction::Records> records;
    // The anchor and the page are read in one visit to the database. The lambda's early returns
    // leave records as it is at that point, which is how the two kinds of empty answer arise.
    store.dbQueue().inDatabase([&](store::Database& db) {
        std::optional<RowKey> anchor;
        auto onAnchor = [&](const Row& row) { anchor = rowKey(row); };
        // The question condition has one placeholder more, so the two cases need their own bind
        // lists; the message id comes last in both.
        if (isDorva)
            db.forEachRow(anchorSql, {key, questId, messageId}, onAnchor);
        else
            db.forEachRow(anchorSql, {key, messageId}, onAnchor);
        if (!anchor)
            return;
        // From here on the result has a value. A count of 0 or less therefore gives an empty list,
        // not the answer for an unknown message.
        auto& page = records.emplace();
        if (count <= 0)
            return;
        if (isDorva) {
            // Suppose the anchor is date 10:05 with id 8. Rows (10:05, 7) and (10:04, 9) come
            // before it, while (10:05, 9) does not. The query returns id 7 first and then id 9, as
            // the later date leads.
            db.forEachRow(pageSql, {key, questId, anchor->date, anchor->id, count},
                          [&](const Row& row) {
                              page.push_back(questionRecord(row, questId, withQuestion));
                          });
        } else {
            db.forEachRow(pageSql, {key, anchor->date, anchor->id, count},
                          [&](const Row& row) { page.push_back(plainRecord(row)); });
        }
        // The query has to read newest first so that the limit keeps the rows nearest to the
        // anchor. Turning the page round gives the oldest-first order that getTopMessageInfo
        // returns.
        std::reverse(page.begin(), page.end());
    });
    return records;
}

// Returns the latest message of a question or, with isDorva false, of the plain conversation. No
// value means that no message was found, so the caller need not test the record's fields.
std::optional<MessageInfo> IMDBAction::getTopMessagePhoneId(const std::string& jid,
                                                            const std::string& mode,
                                                            const Text& questId, bool isDorva) {
    std::optional<MessageInfo> newest;
    dbQueue_->inDatabase([&](Database& db) {
        newest = isDorva ? getTopMessagePhoneId(jid, mode, questId, db)
                         : getTopMessagePhoneId(jid, mode, db);
    });
    return newest;
}

std::optional<MessageInfo> IMDBAction::getTopMessagePhoneId(const std::string& jid,
                                                            const std::string& mode,
                                                            const Text& questId, Database& db) {
    std::optional<MessageInfo> newest;
    // A factory for row handlers, so each mode can state whether its select has question columns.
    // The flag is captured by value because it is a parameter that is gone once the outer lambda
    // returns; newest and questId live in the method and can be captured by reference.
    auto onRow = [&](bool withQuestion) {
        return [&, withQuestion](const Row& row) {
            newest = questionRecord(row, questId, withQuestion);
        };
    };
    if (mode == "chat") {
        // The latest date wins and the higher row id decides between equal dates, so the result is
        // the last row of the order used for paging. The JID is normalised here, while the room
        // branch uses it as passed.
        db.forEachRow(imdb::sql(imdb::kQuestionRecordSelect,
                                "where PhoneJID=? and Style = 1001 and TDbizid =? and "
                                "RoomJID='XMPP_MODE_IS_CHAT' and Style != 13 order by Date desc, "
                                "id desc limit 1;"),
                      {normalised(jid), questId}, onRow(true));
    } else if (mode == "room") {
        db.forEachRow(imdb::sql(imdb::kQuestionRecordSelect,
                                "where RoomJID=? and Style = 1001 and TDbizid =? order by Date "
                                "desc, id desc limit 1;"),
                      {jid, questId}, onRow(true));
    } else if (mode == "gs") {
        // Group sends are not narrowed to the question: the latest one to this JID is returned,
        // whatever its business id. The record still carries the requested question id, because
        // questionRecord copies it from the argument.
        db.forEachRow(imdb::sql(imdb::kRecordSelect,
                                "where PhoneJID=?  and RoomJID='XMPP_MODE_IS_GS' order by Date "
                                "desc, id desc limit 1;"),
                      {normalised(jid)}, onRow(false));
    }
    return newest;
}

// Chooses between question and plain history; both take the number of latest messages wanted and
// the text option.
IMDBAction::Records IMDBAction::getTopMessagePhoneId(const std::string& jid,
                                                     const std::string& mode, int number,
                                                     const Text& questId, bool isDorva,
                                                     RecordText text) {
    return isDorva
               ? getTopMessagePhoneIdAndModeAndQueIdAndNumber(jid, mode, questId, number, text)
               : getTopMessagePhoneId(jid, mode, number, text);
}

// Reads the latest messages of one question and returns them oldest first. The JID is bound as
// passed in all three modes, so it must already have the form in which the rows hold it.
IMDBAction::Records IMDBAction::getTopMessagePhoneIdAndModeAndQueIdAndNumber(
    const std::string& jid, const std::string& mode, const Text& questId, int number,
    RecordText text) {
    // Also keeps a negative number from reaching the limit, where SQLite would read it as no
    // limit.
    if (number <= 0)
        return {};
    Records records;
    dbQueue_->inDatabase([&](Database& db) {
        // As in getTopMessagePhoneId, the inner lambda copies the flag and refers to the method's
        // own variables, and here it appends each row instead of replacing one record.
        auto onRow = [&](bool withQuestion) {
            return [&, withQuestion](const Row& row) {
                records.push_back(questionRecord(row, questId, withQuestion));
            };
        };
        if (mode == "chat") {
            db.forEachRow(imdb::sql(imdb::recordSelect(imdb::kQuestionRecordSelect, text),
                                    "where PhoneJID=? and Style = 1001 and TDbizid =? and "
                                    "RoomJID='XMPP_MODE_IS_CHAT' and Style != 13 order by Date "
                                    "DESC, id DESC limit ?, ?;"),
                          {jid, questId, 0, number}, onRow(true));
        } else if (mode == "room") {
            db.forEachRow(imdb::sql(imdb::recordSelect(imdb::kQuestionRecordSelect, text),
                                    "where RoomJID=? and Style = 1001 and TDbizid =? order by "
                                    "Date DESC, id DESC limit ?, ?;"),
                          {jid, questId, 0, number}, onRow(true));
        } else if (mode == "gs") {
            // The condition has no business id, so the bind list is one value shorter and the
            // plain select is enough. Messages of other questions to the same JID are included.
            db.forEachRow(imdb::sql(imdb::recordSelect(imdb::kRecordSelect, text),
                                    "where PhoneJID=? order by Date DESC, id DESC limit ?, ?;"),
                          {jid, 0, number}, onRow(false));
        }
    });
    // The limit has to apply to the newest rows, so the query sorts descending. With five messages
    // and number 2 it reads the 5th and the 4th, and the caller gets the 4th and the 5th.
    std::reverse(records.begin(), records.end());
    return records;
}

// Finds one question message by its id within the given question. If there is none, the caller
// gets a default record, with no separate sign of failure.
MessageInfo IMDBAction::TDGetOneMessageInfoByID(const std::string& messageId, const Text& questId) {
    MessageInfo info;
    dbQueue_->inDatabase([&](Database& db) {
        // The column list is written out in the order questionRecord expects, with TDstate before
        // TDqno. The row id in front keeps the message fields starting at 1.
        db.forEachRow(
            "select ID, Mode, RoomJID, PhoneJID, MessageID, Message, MessageStatus, Date, Style, "
            "FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
            "SmallImageNameOrRecordTime, TDsubtype, TDstate, TDqno, TDsid, TDqcname, TDsname, "
            "TDstype from Message_Info_Table where MessageID=? and Style = 1001 and TDbizid =?;",
            {messageId, questId},
            [&](const Row& row) { info = questionRecord(row, questId, true); });
    });
    return info;
}

// Counts the messages stored for one question under a JID and mode. An unknown mode gives 0
// without a query, so 0 does not tell an empty question from a wrong mode.
int IMDBAction::TDGetMessageCountByPhoneId(const std::string& jid, const std::string& mode,
                                           const Text& questId) {
    std::string_view sql;
    if (mode == "chat" || mode == "gs")
        sql =
            "select\tCOUNT(id) from Message_Info_Table where PhoneJID=? and Mode = ? and "
            "TDbizid = ?;";
    else if (mode == "room")
        sql =
            "select\tCOUNT(id) from Message_Info_Table where RoomJID=? and Mode = ? and TDbizid "
            "= ?;";
    else
        return 0;
    std::int64_t count = 0;
    dbQueue_->inDatabase([&](Database& db) {
        // Both statements take JID, mode and business id in this order, so one bind list serves
        // either. If the query yields no number, the count is 0.
        count = db.queryInt(sql, {jid, mode, questId}).value_or(0);
    });
    return static_cast<int>(count);
}

IMDBAction::Records IMDBAction::TDGetAllImageMessagesByMode(const std::string& mode,
                                                            const std::string& jid,
                                                            const Text& questId) {
    // For chats and group sends the style and the business id are the whole filter, without a test
    // of the subtype. None of the selects here has an order clause, so callers should not rely on
    // the order of the rows.
    if (mode == "chat" || mode == "gs")
        return readRecords(imdb::sql(imdb::kRecordSelect,
                                     "where PhoneJID=? and Mode=? and Style=1001 and TDbizid=?;"),
                           {jid, mode, questId});
    // Tests whether an id was given, not whether it has text: an empty id still takes this branch.
    // The subtype condition applies to rooms alone.
    if (mode == "room" && questId)
        return readRecords(imdb::sql(imdb::kRecordSelect,
                                     "where RoomJID=? and Mode=? and Style=1001 and TDbizid=? "
                                     "and TDsubtype=3;"),
                           {jid, mode, questId});
    // Without a question id the room's plain messages of style 2 are returned, so the same call
    // serves both kinds of room history.
    if (mode == "room")
        return readRecords(
            imdb::sql(imdb::kRecordSelect, "where RoomJID=? and Mode=? and Style=2;"), {jid, mode});
    return {};
}

// Builds one JSON array of the unread messages of the chat and room conversations, sorted by date.
// The unread count of each conversation row decides how many of its latest messages are taken.
std::optional<foundation::Json> IMDBAction::TDGetUnreadMessageInfoListSelectType(
    const std::string& selectType) {
    // No value marks an unsupported type. A supported one with nothing unread gives an empty array
    // instead.
    if (selectType != "new_msg")
        return std::nullopt;
    // Entry i names column i + 1 of the select, as column 0 is the row id. These are keys of the
    // JSON and may differ from the column names, as "From" does from FromSide.
    static const char* const kMessageKeys[] = {"Mode",
                                               "RoomJID",
                                               "PhoneJID",
                                               "MessageID",
                                               "Message",
                                               "MessageStatus",
                                               "Date",
                                               "Style",
                                               "From",
                                               "Num",
                                               "bigImageOrRecordURL",
                                               "smallImageURL",
                                               "bigImageOrRecordName",
                                               "smallImageNameOrRecordTime"};
    // These match columns 15 to 22 of the select written out below, which starts with TDbizid.
    // That is not the order questionRecord reads, so the two selects cannot be exchanged.
    static const char* const kQuestionKeys[] = {"TDbizid", "TDsubtype", "TDqno",   "TDqcname",
                                                "TDstate", "TDsid",     "TDsname", "TDstype"};
    Json messages = Json::array();
    dbQueue_->inDatabase([&](Database& db) {
        struct Entry {
            std::string look, jid, bizid, mode, style;
        };
        std::vector<Entry> entries;
        // The list is read completely before the messages are queried, so no query runs inside the
        // callback of another. Rows whose count is missing, 0 or negative have nothing unread and
        // are skipped.
        db.forEachRow("select JID, Mode, Look, TDbizid, Date, Style from Message_List_Table", {},
                      [&](const Row& row) {
                          const auto look = row.text(2);
                          if (!look || intValue(*look) <= 0)
                              return;
                          // The values follow the member order of Entry, not the order of the
                          // select. A NULL business id becomes "", which later marks the
                          // conversation as a plain one.
                          entries.push_back(
                              {*look, row.string(0), row.string(3), row.string(1), row.string(5)});
                      });
        for (const Entry& entry : entries) {
            // The newest n, read newest first, go back into the order they
            // were stored in, which the sort by date below then keeps
            // within one second.
            const std::size_t first = messages.size();
            // Used for the message query and for the JID of plain messages. Question messages
            // carry the JID as the conversation row holds it, together with that row's Look.
            const std::string jid = normalised(entry.jid);
            const std::int64_t n = intValue(entry.look);
            // Both parts are needed. A row with a business id and another style is read as a plain
            // conversation, and then messages of style 1001 are left out.
            const bool question = !entry.bizid.empty() && entry.style == "1001";
            // One handler for all four queries. It reads columns 15 to 22 for questions alone, as
            // the plain select is not known to have them in this order.
            auto collect = [&](const Row& row) {
                Json message = Json::object();
                for (int i = 0; i < 14; ++i)
                    message[kMessageKeys[i]] = row.string(i + 1);
                if (question) {
                    message["Look"] = entry.look;
                    message["JID"] = entry.jid;
                    for (int i = 0; i < 8; ++i)
                        message[kQuestionKeys[i]] = row.string(15 + i);
                } else {
                    message["JID"] = jid;
                }
                messages.push_back(std::move(message));
            };
            const std::string_view questionColumns =
                "select ID, Mode, RoomJID,PhoneJID, MessageID, Message, MessageStatus,Date, "
                "Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
                "SmallImageNameOrRecordTime,TDbizid, TDsubtype, TDqno, TDqcname, TDstate, TDsid, "
                "TDsname, TDstype from Message_Info_Table ";
            // The two question cases must be tested before the plain ones, which check just the
            // mode and would otherwise take them. A conversation with any other mode adds no
            // messages.
            if (entry.mode == "chat" && question) {
                db.forEachRow(
                    imdb::sql(questionColumns,
                              "where PhoneJID=? and TDbizid=? and "
                              "RoomJID='XMPP_MODE_IS_CHAT' order by Date DESC, ID DESC limit ?,?;"),
                    {jid, entry.bizid, 0, n}, collect);
            } else if (entry.mode == "room" && question) {
                db.forEachRow(imdb::sql(questionColumns,
                                        "where RoomJID=? and TDbizid=? order by Date DESC, ID DESC "
                                        "limit ?,?;"),
                              {jid, entry.bizid, 0, n}, collect);
            } else if (entry.mode == "chat") {
                db.forEachRow(
                    imdb::sql(imdb::kRecordSelect,
                              "where PhoneJID=? and Style != 1001 and "
                              "RoomJID='XMPP_MODE_IS_CHAT' order by Date DESC, ID DESC limit ?,?;"),
                    {jid, 0, n}, collect);
            } else if (entry.mode == "room") {
                db.forEachRow(imdb::sql(imdb::kRecordSelect,
                                        "where RoomJID=? and Style != 1001 order by Date DESC, "
                                        "ID DESC limit ?,?;"),
                              {jid, 0, n}, collect);
            }
            // Only the part added for this conversation is turned round. If five messages were
            // there and two were added, positions 5 and 6 change places and the first five stay as
            // they are.
            std::reverse(messages.begin() + static_cast<std::ptrdiff_t>(first), messages.end());
        }
    });
    // The dates are compared as text, so the order is right in time as long as they share one
    // format that sorts that way. The sort must be stable: messages with equal dates then keep the
    // stored order prepared above.
    std::stable_sort(messages.begin(), messages.end(), [](const Json& a, const Json& b) {
        return a.value("Date", std::string()) < b.value("Date", std::string());
    });
    return messages;
}

// Looks up a project message by its id alone, without room or style. No match gives a default
// record, and of several matches the last one read remains.
MessageInfo IMDBAction::GetOneICTMessageInfoByID(const std::string& messageId) {
    MessageInfo info;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(imdb::sql(imdb::kProjectRecordSelect, "where MessageID=?;"), {messageId},
                      [&](const Row& row) { fillProjectRecord(info, row); });
    });
    return info;
}

std::optional<MessageInfo> IMDBAction::getTopICTMessageOrderByIdPhoneId(const std::string& roomJid,
                                                                        const std::string& mode) {
    // No value here means a wrong mode. A room without messages gives a default record instead, so
    // callers have to tell these two answers apart.
    if (mode != "room")
        return std::nullopt;
    MessageInfo info;
    dbQueue_->inDatabase([&](Database& db) {
        // Ordered by row id and not by date, so this is the message stored last. It can differ
        // from the last entry of getTopICTMessagePhoneId, which goes by date, when an older
        // message was stored late.
        db.forEachRow(
            imdb::sql(imdb::kProjectRecordSelect, "where RoomJID=?  order by id desc limit 1;"),
            {roomJid}, [&](const Row& row) { fillProjectRecord(info, row); });
    });
    return info;
}

// Pages a project room by offset, oldest first, in the manner of getTopMessageInfo. The unnamed
// parameter is accepted but has no influence on the result.
IMDBAction::Records IMDBAction::getICTTopMessageInfo(int count, int from,
                                                     const std::string& roomJid,
                                                     const std::string&, RecordText text) {
    if (count <= 0)
        return {};
    Records records;
    const std::string key = normalised(roomJid);
    dbQueue_->inDatabase([&](Database& db) {
        // Each record is created inside the list and then filled there, which avoids building one
        // outside and moving it in. The offset is raised to 0 if negative, and the id settles the
        // order of equal dates.
        db.forEachRow(
            imdb::sql(imdb::recordSelect(imdb::kProjectRecordSelect, text), "where RoomJID=? order by Date, id limit ?, ?;"),
            {key, std::max(from, 0), count},
            [&](const Row& row) { fillProjectRecord(records.emplace_back(), row); });
    });
    return records;
}

// The project-room counterpart of getMessagesBefore, with the same answers: no value if the
// message is not in this room or has no date, an empty list if nothing comes before it.
std::optional<IMDBAction::Records> getICTMessagesBefore(IMDBAction& store,
                                                        const std::string& messageId, int count,
                                                        const std::string& roomJid,
                                                        IMDBAction::RecordText text) {
    const std::string key = store.services().getJIDWithCountryCode(roomJid);
    std::optional<IMDBAction::Records> records;
    store.dbQueue().inDatabase([&](store::Database& db) {
        std::optional<RowKey> anchor;
        // The room is part of the condition, so a message id from another room is not accepted as
        // a starting point.
        db.forEachRow(imdb::sql(kAnchorSelect, "where RoomJID=? and MessageID=? limit 1;"),
                      {key, messageId}, [&](const Row& row) { anchor = rowKey(row); });
        if (!anchor)
            return;
        // Giving the result a value before the count test keeps a count of 0 apart from an anchor
        // that was not found.
        auto& page = records.emplace();
        if (count <= 0)
            return;
        // The index is named outright, so the statement depends on it: SQLite fails to prepare the
        // query if the index is dropped or renamed. The clause has to stand directly after the
        // table name, which is why it is joined in front of the where.
        db.forEachRow(imdb::sql(imdb::recordSelect(imdb::kProjectRecordSelect, text),
                                imdb::sql("indexed by IMDB_Info_RoomJID_Date where RoomJID=? ",
                                          kBeforeKey)),
                      {key, anchor->date, anchor->id, count},
                      [&](const Row& row) { fillProjectRecord(page.emplace_back(), row); });
        // The rows nearest to the anchor were read first; callers expect the oldest first.
        std::reverse(page.begin(), page.end());
    });
    return records;
}

// Reads the latest messages of a project room, oldest first. The room JID is bound as passed,
// while getICTTopMessageInfo normalises it first.
IMDBAction::Records IMDBAction::getTopICTMessagePhoneId(const std::string& roomJid,
                                                        const std::string&, int number,
                                                        RecordText text) {
    // This test also protects the reserve below: a negative number cast to an unsigned size would
    // ask for an enormous block.
    if (number <= 0)
        return {};
    Records records;
    // A room's first page asks for a page's worth: read into place.
    records.reserve(static_cast<std::size_t>(std::min(number, 64)));
    // The reservation stops at 64 records, so a very large number costs no memory up front; the
    // list grows if more rows arrive. The limit itself is the full number.
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(imdb::sql(imdb::recordSelect(imdb::kProjectRecordSelect, text),
                                "where RoomJID=? order by Date DESC,id DESC limit ?, ?;"),
                      {roomJid, 0, number},
                      [&](const Row& row) { fillProjectRecord(records.emplace_back(), row); });
    });
    // The limit needed the newest rows first, so the list is turned round at the end.
    std::reverse(records.begin(), records.end());
    return records;
}

// Counts all messages stored under the room's JID, whatever their style, mode or question. This
// matches the condition of getICTTopMessageInfo, so the number can be used to work out its
// offsets: with 50 messages, from 30 and count 20 give the latest page.
int IMDBAction::getICTMessageCountByRoomJID(const std::string& roomJid) {
    std::int64_t count = 0;
    const std::string key = normalised(roomJid);
    dbQueue_->inDatabase([&](Database& db) {
        count = db.queryInt("select\tCOUNT(id) from Message_Info_Table where RoomJID=?;", {key})
                    .value_or(0);
    });
    return static_cast<int>(count);
}
