// Message rows (Message_Info_Table): reading, paging, counting, changing and
// the bulk writes of the history sync.

#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using imdb::historyCondition;
using imdb::kRecordSelect;
using store::Row;

namespace {

// The fourteen placeholders follow the column order, and the argument list in
// insertMessageInfoAndMode must keep the same order. The TD columns are not named, so rows written
// with this statement get their column defaults there.
constexpr std::string_view kInsertMessage =
    "insert into Message_Info_Table(Mode, RoomJID, PhoneJID, MessageID, Message, "
    "MessageStatus,Date, Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, "
    "BigImaggOrRecordName, SmallImageNameOrRecordTime) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?);";

// Conditions of the readers that select by mode: one-to-one and group-send
// conversations by peer, rooms by room.
std::optional<std::string> byModeCondition(const std::string& mode, std::string_view rest) {
    // Both conditions take the peer or room first and the mode second, so callers bind {jid,
    // mode}. Any other mode gives no condition, and the callers then return an empty list without
    // a query.
    if (mode == "chat" || mode == "gs")
        return imdb::sql("where PhoneJID=? and Mode=?", rest);
    if (mode == "room")
        return imdb::sql("where RoomJID=? and Mode=?", rest);
    return std::nullopt;
}

// Compares the whole stored number, so "901" matches and "9012" does not. The readers of waiting
// and failed messages apply it after the query, as their SQL does not leave these rows out.
bool isSystemAccount(const MessageInfo& info) {
    return info.mPhoneJID == "901";
}

}  // namespace

// When no row has the ID, the caller gets a default-constructed MessageInfo and no error.
MessageInfo IMDBAction::GetOneMessageInfoByID(const std::string& messageId) {
    MessageInfo info;
    dbQueue_->inDatabase([&](Database& db) {
        db.forEachRow(
            "select ID, Mode, RoomJID, PhoneJID, MessageID, Message, MessageStatus, Date, Style, "
            "FromSide, Num, BigImageOrRecordURL, SmallImageURL, BigImaggOrRecordName, "
            "SmallImageNameOrRecordTime, TDsubtype, TDstate, TDqno, TDsid, TDqcname, TDsname, "
            "TDstype,TDbizid from Message_Info_Table where MessageID=?;",
            {messageId}, [&](const Row& row) {
                // Indexes count from 0 in the order of the select. ID sits at 0 and is not passed
                // on, so Mode is 1, TDsubtype is 15 and TDbizid is 22. A column added in the
                // middle of the select shifts every index after it.
                const std::string bizid = row.string(22);
                const bool plain = bizid.empty();
                // TDbizid decides for the whole group: if it is empty, the other TD values are
                // handed over as empty strings, even where the row holds something.
                auto column = [&](int i) { return plain ? std::string() : row.string(i); };
                const Json dict = {{"td_subtype", column(15)}, {"td_state", column(16)},
                                   {"td_qno", column(17)},     {"td_sid", column(18)},
                                   {"td_qcname", column(19)},  {"td_sname", column(20)},
                                   {"td_stype", column(21)},   {"td_id", bizid}};
                info.dataBase2Mode(row.string(1), row.string(2), row.string(3), row.string(4),
                                   row.string(5), row.string(6), row.string(7), row.string(8),
                                   row.string(9), row.string(10), row.string(11), row.string(12),
                                   row.string(13), row.string(14), dict);
            });
    });
    return info;
}

// Takes the queue and hands its connection to the overload below. Code that already runs inside a
// queue block calls the overload with the Database instead. The result starts at 1, so success is
// reported only when the write returned 0.
int IMDBAction::insertMessageInfoAndMode(
    const Text& mode, const Text& roomJID, const Text& phoneJID, const Text& messageID,
    const Text& message, const Text& messageStatus, const Text& date, const Text& style,
    const Text& from, const Text& num, const Text& bigImageOrRecordURL, const Text& smallImageURL,
    const Text& bigImageOrRecordName, const Text& smallImageNameOrRecordTime) {
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        result =
            insertMessageInfoAndMode(mode, roomJID, phoneJID, messageID, message, messageStatus,
                                     date, style, from, num, bigImageOrRecordURL, smallImageURL,
                                     bigImageOrRecordName, smallImageNameOrRecordTime, db);
    });
    return result;
}

// Stores phoneJID as given, whereas the bulk writes at the end run it through normalised first.
// History readers look up normalised(jid), so the caller must pass the number in that form for
// them to find the row.
int IMDBAction::insertMessageInfoAndMode(
    const Text& mode, const Text& roomJID, const Text& phoneJID, const Text& messageID,
    const Text& message, const Text& messageStatus, const Text& date, const Text& style,
    const Text& from, const Text& num, const Text& bigImageOrRecordURL, const Text& smallImageURL,
    const Text& bigImageOrRecordName, const Text& smallImageNameOrRecordTime, Database& db) {
    return write(
        db, kInsertMessage,
        {mode, roomJID, phoneJID, messageID, message, messageStatus, date, style, from, num,
         bigImageOrRecordURL, smallImageURL, bigImageOrRecordName, smallImageNameOrRecordTime});
}

IMDBAction::Records IMDBAction::getTopMessageInfo(int count, int from, const std::string& jid,
                                                  const std::string& mode) {
    Records records;
    dbQueue_->inDatabase(
        [&](Database& db) { records = getTopMessageInfo(count, from, jid, mode, db); });
    return records;
}

// Pages through a conversation from the oldest message on, with "from" as the number of rows to
// skip. With count 20 and from 40 it returns the 41st to the 60th message. The id settles the
// order of messages with equal dates, so a row does not move between pages.
IMDBAction::Records IMDBAction::getTopMessageInfo(int count, int from, const std::string& jid,
                                                  const std::string& mode, Database& db,
                                                  RecordText text) {
    const auto condition = historyCondition(mode);
    // In SQLite a negative limit means no limit, so a count below 1 has to stop here or it could
    // load the whole conversation.
    if (!condition || count <= 0)
        return {};
    return readRecords(
        db,
        imdb::sql(imdb::recordSelect(kRecordSelect, text),
                  imdb::sql(*condition, "order by Date, id limit ?, ?;")),
        {normalised(jid), std::max(from, 0), count});
}

std::optional<MessageInfo> IMDBAction::getTopMessagePhoneId(const std::string& jid,
                                                            const std::string& mode) {
    std::optional<MessageInfo> newest;
    dbQueue_->inDatabase([&](Database& db) { newest = getTopMessagePhoneId(jid, mode, db); });
    return newest;
}

// Finds the newest message of a conversation. An unknown mode and a conversation without a
// matching row both give nullopt, so the caller cannot tell them apart.
std::optional<MessageInfo> IMDBAction::getTopMessagePhoneId(const std::string& jid,
                                                            const std::string& mode, Database& db) {
    std::string_view condition;
    // These conditions are written out here instead of coming from historyCondition. Chat and
    // group-send rows are told apart by the marker in RoomJID, not by the Mode column, and rows
    // with a TDbizid are skipped for chats and rooms but not for group sends. Each branch has
    // exactly one placeholder, for the jid.
    if (mode == "chat")
        condition =
            "where PhoneJID=? and TDbizid is null and RoomJID='XMPP_MODE_IS_CHAT' "
            "order by Date desc, id desc limit 1;";
    else if (mode == "room")
        condition = "where RoomJID=? and TDbizid is null order by Date desc, id desc limit 1;";
    else if (mode == "gs")
        condition =
            "where PhoneJID=? and RoomJID='XMPP_MODE_IS_GS' order by Date desc, id desc "
            "limit 1;";
    else
        return std::nullopt;
    Records records = readRecords(db, imdb::sql(kRecordSelect, condition), {normalised(jid)});
    if (records.empty())
        return std::nullopt;
    return std::move(records.front());
}

// Returns the last "number" messages, oldest first. The descending sort makes the limit keep the
// newest rows, and the list is then turned round: from messages dated 1 to 5 with number 3, the
// query reads 5, 4, 3 and the caller gets 3, 4, 5. The jid is matched as passed.
IMDBAction::Records IMDBAction::getTopMessagePhoneId(const std::string& jid,
                                                     const std::string& mode, int number,
                                                     RecordText text) {
    const auto condition = historyCondition(mode);
    if (!condition || number <= 0)
        return {};
    Records records = readRecords(
        imdb::sql(imdb::recordSelect(kRecordSelect, text),
                  imdb::sql(*condition, "order by Date DESC, id DESC limit ?, ?;")),
        {jid, 0, number});
    std::reverse(records.begin(), records.end());
    return records;
}

int IMDBAction::changeStatus(int status, const Text& messageId) {
    // Text holds a string, so the status is bound as its decimal form: 2 goes in as "2".
    return write("update Message_Info_Table set MessageStatus=? where MessageID=?;",
                 {std::to_string(status), messageId});
}

int IMDBAction::changeDate(const Text& date, const Text& messageId) {
    return write("update Message_Info_Table set Date=? where MessageID=?;", {date, messageId});
}

// Removes the room's rows from this table without calling rememberDeletedRows, which deleteMessage
// does for a single message.
int IMDBAction::deleteAllMessageByRoomJid(const std::string& roomJid) {
    return write("delete from Message_Info_Table where RoomJID=?;", {roomJid});
}

int IMDBAction::deleteAllMessageByRoomJid(const std::string& roomJid, Database& db) {
    return write(db, "delete from Message_Info_Table where RoomJID=?;", {roomJid});
}

// One transaction covers remembering the row and deleting it, so a failure in either step undoes
// both and gives 1.
int IMDBAction::deleteMessage(const std::string& messageId) {
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        return deleteMessage(messageId, db) == 0 ? store::TransactionEnd::kCommit
                                                 : store::TransactionEnd::kRollback;
    });
    return committed ? 0 : 1;
}

// Call this inside a transaction and roll back on 1; otherwise a failed delete could leave the
// message remembered as deleted while it still exists.
int IMDBAction::deleteMessage(const std::string& messageId, Database& db) {
    // Gets the same condition as the delete, so it has to run first, while the rows it describes
    // are still in the table.
    if (rememberDeletedRows(db, "where MessageID=?", {messageId}) != 0)
        return 1;
    return write(db, "delete from Message_Info_Table where MessageID=?;", {messageId});
}

// Uses the same condition and the same normalised jid as getTopMessageInfo, so the total fits that
// method's offsets. Changing the condition for one of them alone would make paging stop too early
// or run past the end.
int IMDBAction::getMessageCountByPhoneId(const std::string& jid, const std::string& mode) {
    const auto condition = historyCondition(mode);
    if (!condition)
        return 0;
    std::int64_t count = 0;
    const std::string key = normalised(jid);
    dbQueue_->inDatabase([&](Database& db) {
        // A query that yields no value counts as 0, so a failure looks like an empty conversation.
        count =
            db.queryInt(imdb::sql("select\tCOUNT(id) from Message_Info_Table ", *condition), {key})
                .value_or(0);
    });
    return static_cast<int>(count);
}

// Counts messages strictly later than date; one dated exactly then is left out. The rows are
// chosen by the Mode column and by the jid as passed, not by historyCondition, so the figure need
// not agree with getMessageCountByPhoneId. An unknown mode gives 0 without a query.
int IMDBAction::queryMessageCountWithJID(const std::string& jid, const std::string& mode,
                                         const std::string& date) {
    std::string_view sql;
    if (mode == "chat" || mode == "gs")
        sql = "select\tCOUNT(id) from Message_Info_Table where PhoneJID=? and Mode=? and Date>?;";
    else if (mode == "room")
        sql = "select\tCOUNT(id) from Message_Info_Table where RoomJID=? and Mode=? and Date>?;";
    else
        return 0;
    std::int64_t count = 0;
    dbQueue_->inDatabase([&](Database& db) {
        count = db.queryInt(sql, {jid, mode, date}).value_or(0);
    });
    return static_cast<int>(count);
}

// A missing name or ID is refused with 1 before the database is touched, so a caller without a
// value cannot wipe the one already stored. The three setters below keep the same rule.
int IMDBAction::changeSmallPicName(const Text& name, const Text& messageId) {
    if (!name || !messageId)
        return 1;
    return write("update Message_Info_Table set SmallImageNameOrRecordTime=? where MessageID=?;",
                 {name, messageId});
}

int IMDBAction::changeBigPicName(const Text& name, const Text& messageId) {
    if (!name || !messageId)
        return 1;
    // BigImaggOrRecordName is the column name that the inserts and selects use too; respelling it
    // here alone would make the update fail.
    return write("update Message_Info_Table set BigImaggOrRecordName=? where MessageID=?;",
                 {name, messageId});
}

int IMDBAction::changeBigPicURL(const Text& url, const Text& messageId) {
    if (!url || !messageId)
        return 1;
    return write("update Message_Info_Table set BigImageOrRecordURL=? where MessageID=?;",
                 {url, messageId});
}

int IMDBAction::changeSmallPicURL(const Text& url, const Text& messageId) {
    if (!url || !messageId)
        return 1;
    return write("update Message_Info_Table set SmallImageURL=? where MessageID=?;",
                 {url, messageId});
}

// Has no check for a missing text, so a null message goes on to the update instead of being
// refused as in the picture setters above.
int IMDBAction::updateMessage(const Text& message, const Text& messageId) {
    return write("update Message_Info_Table set Message=? where MessageID=?;",
                 {message, messageId});
}

IMDBAction::Records IMDBAction::getAllInfoByMode(const std::string& mode, const std::string& jid) {
    Records records;
    dbQueue_->inDatabase([&](Database& db) { records = getAllInfoByMode(mode, jid, db); });
    return records;
}

// Reads the whole conversation with no limit, and with no "order by", so callers must not rely on
// the order of the rows. The jid has to be in its stored form.
IMDBAction::Records IMDBAction::getAllInfoByMode(const std::string& mode, const std::string& jid,
                                                 Database& db) {
    const auto condition = byModeCondition(mode, ";");
    if (!condition)
        return {};
    return readRecords(db, imdb::sql(kRecordSelect, *condition), {jid, mode});
}

// The date is inclusive, so a message dated exactly then is listed. Group sends to the same peer
// are left out by the Mode test. The returned IDs have the type that updateMessageStatusIs3 takes.
std::vector<std::string> IMDBAction::queryMessageWithSendStatusByJid(const std::string& jid,
                                                                     const std::string& date) {
    return readTexts(
        "select MessageID from Message_Info_Table where PhoneJID=? and Mode='chat' and "
        "FromSide=1 and MessageStatus=2 and Date<=?;",
        {jid, date});
}

// Sets all the given messages to status 3 or none of them. If the third of five updates fails, the
// first two are rolled back and the result is 1. An empty list succeeds without opening a
// transaction.
int IMDBAction::updateMessageStatusIs3(const std::vector<std::string>& messageIds) {
    if (messageIds.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        for (const std::string& id : messageIds) {
            if (write(db, "update Message_Info_Table set MessageStatus=3 where MessageID=?;",
                      {id}) != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}

// Searches all conversations and modes for status 0, then drops the rows of number 901 from the
// list; they stay in the table.
IMDBAction::Records IMDBAction::getAllUnsendMessages() {
    Records records = readRecords(imdb::sql(kRecordSelect, "where MessageStatus = 0;"), {});
    std::erase_if(records, isSystemAccount);
    return records;
}

IMDBAction::Records IMDBAction::getAllImageMessagesByMode(const std::string& mode,
                                                          const std::string& jid) {
    std::optional<std::string> condition;
    // Chats and group sends leave out rows that have a TDbizid, while rooms return such rows too.
    // Both branches bind the jid first and the mode second.
    if (mode == "chat" || mode == "gs")
        condition = "where PhoneJID=? and Mode=? and Style=2 and TDbizid is null;";
    else if (mode == "room")
        condition = "where RoomJID=? and Mode=? and Style=2;";
    if (!condition)
        return {};
    return readRecords(imdb::sql(kRecordSelect, *condition), {jid, mode});
}

// Covers status 4 as well as 0, so its result includes what getAllUnsendMessages finds, with the
// same exclusion of number 901.
IMDBAction::Records IMDBAction::getAllFailAndWaitingMessages() {
    Records records =
        readRecords(imdb::sql(kRecordSelect, "where MessageStatus = 4 Or MessageStatus = 0;"), {});
    std::erase_if(records, isSystemAccount);
    return records;
}

foundation::Json IMDBAction::getAllMessageIDByRoomJid(const std::string& roomJid) {
    Json ids = Json::array();
    dbQueue_->inDatabase([&](Database& db) { ids = getAllMessageIDByRoomJid(roomJid, db); });
    return ids;
}

// Returns up to 20 entries by descending row id, not by Date, so the rows inserted last come
// first. With ids 1 to 25 in the room, it gives 25 down to 6. Each entry is an object that
// insertAllIDByarray can take as it is.
foundation::Json IMDBAction::getAllMessageIDByRoomJid(const std::string& roomJid, Database& db) {
    Json ids = Json::array();
    db.forEachRow(
        "select Mode, RoomJID, PhoneJID, MessageID from Message_Info_Table where RoomJID = ? "
        "order by id desc limit 0,20;",
        {roomJid}, [&](const Row& row) {
            Json entry = Json::object();
            // The names stand in the order of the selected columns, because the loop pairs them by
            // index. A new column needs a name here and a higher loop bound.
            const char* keys[] = {"kMode", "kRoomJid", "kPhoneJid", "kMegID"};
            for (int i = 0; i < 4; ++i) {
                // A null column leaves its key out of the entry instead of adding a null value, so
                // readers must expect missing keys.
                if (auto value = row.text(i))
                    entry[keys[i]] = *value;
            }
            ids.push_back(std::move(entry));
        });
    return ids;
}

IMDBAction::Records IMDBAction::getAllStyle11InfoByMode(const std::string& mode,
                                                        const std::string& jid) {
    // The style test is appended to the where clause that byModeCondition builds, so it has to
    // begin with "and" and adds no placeholder; {jid, mode} still fits.
    const auto condition = byModeCondition(mode, " and Style=11;");
    if (!condition)
        return {};
    return readRecords(imdb::sql(kRecordSelect, *condition), {jid, mode});
}

// Not tied to a conversation: it collects rows of style 10 from the whole table, in no set order.
IMDBAction::Records IMDBAction::getAllMessageWithStyle10InTable2() {
    return readRecords(imdb::sql(kRecordSelect, "where Style=10;"), {});
}

IMDBAction::Records IMDBAction::getAllMessageWithStyle10InTable2(Database& db) {
    return readRecords(db, imdb::sql(kRecordSelect, "where Style=10;"), {});
}

int IMDBAction::updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl) {
    int result = 1;
    dbQueue_->inDatabase(
        [&](Database& db) { result = updateMessageByID(messageId, style, bigPicUrl, db); });
    return result;
}

// The overloads differ in how many texts they take, and that number decides which columns change.
// This one leaves the small picture and both names as they are.
int IMDBAction::updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                                  Database& db) {
    return write(db,
                 "update Message_Info_Table set Style=?, BigImageOrRecordURL=?  where MessageID=?;",
                 {style, bigPicUrl, messageId});
}

int IMDBAction::updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                                  const Text& cellHeight) {
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        result = updateMessageByID(messageId, style, bigPicUrl, cellHeight, db);
    });
    return result;
}

// The cell height has no column of its own and is written to SmallImageURL, replacing any address
// kept there. Readers must therefore know the row's style before they use that column as a picture
// address.
int IMDBAction::updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                                  const Text& cellHeight, Database& db) {
    return write(db,
                 "update Message_Info_Table set Style=?, BigImageOrRecordURL=?, SmallImageURL=? "
                 "where MessageID=?;",
                 {style, bigPicUrl, cellHeight, messageId});
}

int IMDBAction::updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                                  const Text& smallPicUrl, const Text& bigName,
                                  const Text& smallName) {
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        result =
            updateMessageByID(messageId, style, bigPicUrl, smallPicUrl, bigName, smallName, db);
    });
    return result;
}

// Replaces the style and all four media columns at once. A caller that wants to keep one of them
// has to pass its present value, since each parameter overwrites its column.
int IMDBAction::updateMessageByID(const Text& messageId, const Text& style, const Text& bigPicUrl,
                                  const Text& smallPicUrl, const Text& bigName,
                                  const Text& smallName, Database& db) {
    return write(db,
                 "update Message_Info_Table set Style=?, BigImageOrRecordURL=?, SmallImageURL=?, "
                 "BigImaggOrRecordName=?, SmallImageNameOrRecordTime=? where MessageID=?;",
                 {style, bigPicUrl, smallPicUrl, bigName, smallName, messageId});
}

int IMDBAction::updateMessageByIDAndSongName(const Text& messageId, const Text& style,
                                             const Text& songName, const Text& singerName,
                                             const Text& songPath, const Text& smallImgPath) {
    int result = 1;
    dbQueue_->inDatabase([&](Database& db) {
        result = updateMessageByIDAndSongName(messageId, style, songName, singerName, songPath,
                                              smallImgPath, db);
    });
    return result;
}

// A song reuses the picture columns: the path goes to BigImageOrRecordURL, the image to
// SmallImageURL, the song name to BigImaggOrRecordName and the singer to
// SmallImageNameOrRecordTime. All of these are plain texts, so the compiler would not notice two
// of them swapped.
int IMDBAction::updateMessageByIDAndSongName(const Text& messageId, const Text& style,
                                             const Text& songName, const Text& singerName,
                                             const Text& songPath, const Text& smallImgPath,
                                             Database& db) {
    // The binding order follows the columns and not the parameters: the path and image come before
    // the song and singer names.
    return write(db,
                 "update Message_Info_Table set "
                 "Style=?,BigImageOrRecordURL=?,SmallImageURL=?,BigImaggOrRecordName=?,"
                 "SmallImageNameOrRecordTime=? where MessageID=?;",
                 {style, songPath, smallImgPath, songName, singerName, messageId});
}

// Empties the message table for all conversations, without a call to rememberDeletedRows. "Table2"
// in the method names means Message_Info_Table.
int IMDBAction::clearTable2() {
    return write("delete from Message_Info_Table;", {});
}

namespace {

// Lists the same fourteen columns in the same order as kInsertMessage. Both bulk overloads below
// bind by position, so a column added here needs a value in each of them.
constexpr std::string_view kInsertArchivedMessage =
    "insert into "
    "Message_Info_Table(Mode,RoomJID,PhoneJID,MessageID,Message,MessageStatus,Date,"
    "Style,FromSide,Num,BigImageOrRecordURL,SmallImageURL,BigImaggOrRecordName,"
    "SmallImageNameOrRecordTime) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

}  // namespace

// Writes the batch in one transaction: the first row that fails undoes the rows before it and
// gives 1. An empty batch is a success and opens no transaction.
int IMDBAction::insertAllMessageToTable2(const std::vector<MessageRow>& rows) {
    if (rows.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        for (const MessageRow& m : rows) {
            // Stores the peer in the normalised form that getTopMessageInfo and
            // getMessageCountByPhoneId search for; rows kept in another form would be missing from
            // their results.
            const std::string phone = normalised(m.phoneJid);
            const int step = write(db, kInsertArchivedMessage,
                                   {m.mode, m.roomJid, phone, m.id, m.body, m.status, m.time,
                                    m.style, m.from, m.num, m.bigUrl, m.smallUrl, m.bigName,
                                    m.smallName});
            if (step != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}

// The same all-or-nothing write for messages that arrive as JSON. A value that is not an array is
// treated like an empty one and gives 0, so a result of 0 does not prove that rows were written.
int IMDBAction::insertAllMessageToTable2(const Json& messages) {
    if (!messages.is_array() || messages.empty())
        return 0;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        for (const Json& m : messages) {
            // The number may be absent, and then it is passed on as nullopt, since normalised
            // needs an actual string.
            const Text phone = imdb::dictText(m, "m_phonejid");
            const int step = write(
                db, kInsertArchivedMessage,
                {imdb::dictText(m, "m_mode"), imdb::dictText(m, "m_roomjid"),
                 phone ? Text(normalised(*phone)) : std::nullopt, imdb::dictText(m, "m_id"),
                 imdb::dictText(m, "m_body"), imdb::dictText(m, "m_status"),
                 imdb::dictText(m, "m_time"), imdb::dictText(m, "m_style"),
                 imdb::dictText(m, "m_from"), imdb::dictText(m, "m_num"),
                 imdb::dictText(m, "m_big_url"), imdb::dictText(m, "m_small_url"),
                 imdb::dictText(m, "m_big_name"), imdb::dictText(m, "m_small_name")});
            if (step != 0)
                return store::TransactionEnd::kRollback;
        }
        return store::TransactionEnd::kCommit;
    });
    return committed ? 0 : 1;
}

namespace {

// Collects the first column of each row, so the select must begin with the message ID. Null IDs
// are skipped and repeated ones collapse into one entry. The set is filled inside the queue block,
// which has to finish before the return.
IMDBAction::IdSet readIdSet(store::DatabaseQueue& queue, std::string_view sql,
                            store::SqlArgs args) {
    IMDBAction::IdSet ids;
    queue.inDatabase([&](store::Database& db) {
        db.forEachRow(sql, args, [&](const Row& row) {
            if (auto id = row.text(0))
                ids.insert(std::move(*id));
        });
    });
    return ids;
}

}  // namespace

// Limited to mode "chat", so IDs of group sends to the same peer are not included. The jid is
// compared as passed.
IMDBAction::IdSet IMDBAction::getAllChatIDInTable2ByJid(const std::string& jid) {
    return readIdSet(*dbQueue_,
                     "select MessageID from Message_Info_Table where PhoneJID=? and Mode='chat';",
                     {jid});
}

IMDBAction::IdSet IMDBAction::getAllRoomIDInTable2ByJid(const std::string& roomJid) {
    return readIdSet(*dbQueue_,
                     "select MessageID from Message_Info_Table where RoomJID=? and Mode='room';",
                     {roomJid});
}

// The mode is not checked against the known ones; an unknown mode simply matches no row and gives
// an empty set.
IMDBAction::IdSet IMDBAction::getAllIDInTable2ByMode(const std::string& mode) {
    return readIdSet(*dbQueue_, "select MessageID from Message_Info_Table where Mode=?;", {mode});
}
