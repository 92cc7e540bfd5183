// Question, short-process and business messages: storing them with their
// business fields, their conversation rows (keyed by JID and business id) and
// the business items of Message_Business_Table.

#include "app/IdRules.h"
#include "app/MySingletonPath.h"
#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using imdb::dictText;
using imdb::intValue;
using store::Row;

namespace {

// The fifteen business values in column order (TDbizid to TDtest2).
std::array<store::Text, 15> businessValues(const foundation::Json& tdInfo) {
    // The array positions are what the callers bind by, so they are part of the contract: 0 is
    // TDbizid, 2 is TDqno, 4 is TDstate, 10 is TDmessageBG and 14 is TDtest2. Reordering the key
    // list would shift values into the wrong columns without any SQL error.
    std::array<store::Text, 15> values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = dictText(tdInfo, imdb::kBusinessKeys[i]);
    return values;
}

// A state that is present and empty turns the one-to-one bookkeeping off; a
// missing one does not.
bool hasState(const foundation::Json& tdInfo) {
    // The optional tells the three cases apart: a missing state gives true, a filled one gives
    // true, and "" gives false.
    const auto state = dictText(tdInfo, "state");
    return !(state && state->empty());
}

// The invitation into a question's room comes before the question's first
// notice and leaves the room's plain row: the question takes that row over
// (its unread count with it) instead of the room showing twice. Answers
// whether there was one to take; a dictionary that could not make a new
// question row takes none.
bool adoptPlainRoomRow(store::Database& db, const std::string& jid,
                       const foundation::Json& tdInfo) {
    // The business id must have text, since it becomes half of the row's key. The question number
    // and the state only have to be present and may be empty, which is the same test
    // TDInsertMessageListandMode makes.
    const auto bizid = dictText(tdInfo, "bizid");
    if (!bizid || bizid->empty() || !dictText(tdInfo, "qno") || !dictText(tdInfo, "state"))
        return false;
    // The inner select picks the lowest id among the room's rows without a business id, so at most
    // one row is converted. Setting TDbizid here is what lets the TDUpdateMessageListandMode call
    // that follows find the row by JID and business id. State and background are also set here
    // because that update leaves both columns alone.
    const auto adopted = db.execute(
        "update Message_List_Table set TDbizid=?, TDqno=?, TDstate=?, TDmessageBG=? where id = "
        "(select id from Message_List_Table where JID=? and Mode='room' and TDbizid is null "
        "order by id limit 1);",
        {bizid, dictText(tdInfo, "qno"), dictText(tdInfo, "state"), dictText(tdInfo, "TDmessageBG"),
         jid});
    // An update that matches no row still succeeds, so the change count is needed to tell a
    // converted row from none. On false the caller inserts a new row instead.
    return adopted.isOk() && db.changes() > 0;
}

}  // namespace

// Stores one received message in a single transaction: first the conversation row, then the
// message row, then the mention handling for rooms. Returns 0 when all of it was committed and 1
// otherwise, so a failed conversation update leaves no message behind.
int IMDBAction::TDReceivedIMToDBandMode(const Text& mode, const Text& roomJID, const Text& phoneJID,
                                        const Text& messageID, const Text& message,
                                        const Text& messageStatus, const Text& date,
                                        const Text& style, const Text& from, const Text& look,
                                        const Text&, const Text& bigImageOrRecordURL,
                                        const Text& smallImageURL, const Text& bigImageOrRecordName,
                                        const Text& smallImageNameOrRecordTime,
                                        const Json& tdInfo) {
    // The message row and the chat's conversation row both use this normalised form, which is also
    // what the readers that normalise their argument look for. A missing phone JID stays missing.
    const Text peer = phoneJID ? Text(normalised(*phoneJID)) : std::nullopt;
    const Text bizid = dictText(tdInfo, "bizid");

    int result = 1;
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        // For a mode other than "chat" or "room" these stay unset. The conversation part is then
        // skipped, and the message row is still written, with a NULL Num.
        Text rowJid, title, number;
        if (mode == "chat") {
            rowJid = peer;
            title = std::string(kPlaceholderText);
            number = std::string("0");
        } else if (mode == "room") {
            rowJid = roomJID;
            title = getroomsubject(roomJID.value_or(""), db);
            number = countRoomMember(roomJID.value_or(""), db);
        }

        int step = 0;
        // Such a message is stored in Message_Info_Table but neither creates nor changes a
        // conversation row. All five conditions must hold, and the account test is made on the JID
        // as received, not on the normalised one.
        const bool ownShakeToService =
            mode == "chat" && phoneJID && ids::isServiceAccount(*phoneJID) && style == "13" &&
            from == "1";
        if (rowJid && !ownShakeToService) {
            // The business id is part of the lookup, so a second question with the same JID is not
            // found here and goes on to the branches below.
            if (TDIsHaveJIDInListTable(*rowJid, bizid, db)) {
                step = TDUpdateMessageListandMode(mode, rowJid, title, message, date, look, style,
                                                  number, tdInfo, db);
            } else if (mode == "room") {
                // Taking over the plain row must come first, because the update finds its row by
                // the business id written there. With a plain row at Look 2 and an incoming look
                // of "1", the adopted row ends at 3 for style "1001"; without a plain row the
                // insert stores "1".
                step = adoptPlainRoomRow(db, *rowJid, tdInfo)
                           ? TDUpdateMessageListandMode(mode, rowJid, title, message, date, look,
                                                        style, number, tdInfo, db)
                           : TDInsertMessageListandMode(mode, rowJid, title, message, date, look,
                                                        style, number, tdInfo, db);
            } else if (hasState(tdInfo) && !services_->isVeskoUserForMobile(*rowJid)) {
                // A chat without a conversation row does not get one from this method: step stays
                // 0 and the message itself is still stored. The online query is sent just for JIDs
                // that the service does not already count as its users.
                services_->JsonContactIsOnlineASynArray({*rowJid});
            }
            // This bookkeeping has one entry per chat JID, whatever the question, so it is updated
            // if there and inserted if not. Neither call feeds step, so their outcome does not
            // decide between commit and rollback.
            if (mode == "chat" && hasState(tdInfo)) {
                if (isHaveJIDInTable4(*rowJid, db)) {
                    setAttSpare2ByJid(*rowJid, messageStatus, db);
                } else {
                    insertTable4NewMode("chat", rowJid, "no", "yes", "yes", "no", "insert",
                                        messageStatus, std::string(kPlaceholderText), db);
                }
            }
        }

        // A failed conversation write skips the message row as well; the non-zero step then rolls
        // the transaction back.
        if (step == 0) {
            step = TDInsertMessageInfoAndMode(
                mode, roomJID, peer, messageID, message, messageStatus, date, style, from, number,
                bigImageOrRecordURL, smallImageURL, bigImageOrRecordName,
                smallImageNameOrRecordTime, tdInfo, db);
        }
        if (mode == "room")
            mentionSelfInsertMessageandMode(mode, roomJID, peer, messageID, message, date, db);
        // The result leaves the lambda through this captured variable, while the return value
        // tells the queue how to end the transaction. Both come from step, so 0 goes with a commit
        // and anything else with a rollback.
        result = step;
        return step == 0 ? store::TransactionEnd::kCommit : store::TransactionEnd::kRollback;
    });
    // A step of 0 is not enough: if the commit itself does not go through, the caller still gets
    // 1.
    return committed ? result : 1;
}

// Creates the conversation row of a question, for rooms alone. It runs on the caller's open
// database handle, so its result decides whether the caller's whole transaction is kept.
int IMDBAction::TDInsertMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                           const Text& subtitle, const Text& date, const Text& look,
                                           const Text& style, const Text& num, const Json& tdInfo,
                                           Database& db) {
    // Returning 1 here makes TDReceivedIMToDBandMode roll back. A room message with no existing
    // question row and a dictionary lacking one of these three keys is therefore not stored at
    // all.
    if (mode != "room" || !dictText(tdInfo, "qno") || !dictText(tdInfo, "state") ||
        !dictText(tdInfo, "bizid"))
        return 1;
    const auto v = businessValues(tdInfo);
    // Eight plain columns and fifteen business ones give 23 placeholders, bound by position. Look
    // is stored as received, as the start of the count that later updates add to.
    return write(db,
                 "insert into Message_List_Table(Mode, JID, Title, Subtitle, Date, Look, Style, "
                 "Num, TDbizid, TDsubtype, TDqno, TDqcname, TDstate, TDsid, TDsname, TDstype, "
                 "TDoperator, TDoptime, TDmessageBG, TDscene, TDloction, TDtest1, TDtest2) "
                 "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                 {mode, jid,  title, subtitle, date, look, style, num,   v[0],  v[1],  v[2], v[3],
                  v[4], v[5], v[6],  v[7],     v[8], v[9], v[10], v[11], v[12], v[13], v[14]});
}

// Refreshes the conversation row of a question with its latest message and adds the incoming
// unread count to the stored one. The row is matched by JID and business id, so it must exist
// under that id beforehand.
int IMDBAction::TDUpdateMessageListandMode(const Text& mode, const Text& jid, const Text& title,
                                           const Text& subtitle, const Text& date, const Text& look,
                                           const Text& style, const Text& num, const Json& tdInfo,
                                           Database& db) {
    const Text bizid = dictText(tdInfo, "bizid");
    const std::string key = jid.value_or("");
    // Style "1006" and dictionaries without a business id take the count kept for the JID as a
    // whole; other messages take the count of their own question's row. Just the reading differs,
    // as the write below goes to the row with the business id in both cases.
    const std::int64_t previous = style == "1006" || !bizid || bizid->empty()
                                      ? lookInListTableByJID(key, db)
                                      : TDLookInListTableByJID(key, bizid, db);
    // A stored 3 and an incoming "1" give "4", and an incoming "0" leaves 3. With a stored count
    // of 0 the incoming value is written unchanged.
    const Text newLook = previous != 0 ? Text(std::to_string(previous + intValue(look))) : look;
    // Without a dictionary there are no business values to write, and the 1 makes the caller roll
    // back.
    if (!tdInfo.is_object())
        return 1;
    const auto v = businessValues(tdInfo);
    // An empty question number keeps the stored one. State and handler are
    // kept by their own operations.
    if (v[2] == "") {
        // This branch is taken for a number that is present and empty; a missing one does not
        // compare equal to "" and goes to the second statement. Positions 4 and 10, state and
        // background, are left out of both bind lists on purpose of keeping the stored values. JID
        // and v[0] come last, for the where clause.
        return write(db,
                     "update Message_List_Table set Mode=?, Title=?, Subtitle=?, Date=?, Look=?, "
                     "Style=?, Num=?, TDsubtype=?, TDqcname=?, TDsid=?, TDsname=?, TDstype=?, "
                     "TDoperator=?, TDoptime=?, TDscene=?, TDloction=?, TDtest1=?, TDtest2=? "
                     "where JID=? and TDbizid=?;",
                     {mode, title, subtitle, date, newLook, style, num,   v[1],  v[3], v[5],
                      v[6], v[7],  v[8],     v[9], v[11],   v[12], v[13], v[14], jid,  v[0]});
    }
    // Same statement with TDqno added, so v[2] is bound between v[1] and v[3]. A column added to
    // one of the two statements has to be added to the other, or the stored data would depend on
    // whether the question number was empty.
    return write(db,
                 "update Message_List_Table set Mode=?, Title=?, Subtitle=?, Date=?, Look=?, "
                 "Style=?, Num=?, TDsubtype=?, TDqno=?, TDqcname=?, TDsid=?, TDsname=?, "
                 "TDstype=?, TDoperator=?, TDoptime=?, TDscene=?, TDloction=?, TDtest1=?, "
                 "TDtest2=? where JID=? and TDbizid=?;",
                 {mode, title, subtitle, date, newLook, style, num,   v[1],  v[2], v[3], v[5],
                  v[6], v[7],  v[8],     v[9], v[11],   v[12], v[13], v[14], jid,  v[0]});
}

int IMDBAction::TDInsertMessageInfoAndMode(
    const Text& mode, const Text& roomJID, const Text& phoneJID, const Text& messageID,
    const Text& message, const Text& messageStatus, const Text& date, const Text& style,
    const Text& from, const Text& num, const Text& bigImageOrRecordURL, const Text& smallImageURL,
    const Text& bigImageOrRecordName, const Text& smallImageNameOrRecordTime, const Json& tdInfo,
    Database& db) {
    // Unlike the conversation update, the message row receives all fifteen values, state and
    // background included, so each message keeps the values it arrived with.
    const auto v = businessValues(tdInfo);
    // Fourteen message columns and fifteen business columns make 29 placeholders. The spellings
    // BigImaggOrRecordName and TDloction are the column names that other statements use too, so
    // changing them here alone would make the insert fail.
    return write(
        db,
        "insert into Message_Info_Table(Mode, RoomJID, PhoneJID, MessageID, Message, "
        "MessageStatus,Date, Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, "
        "BigImaggOrRecordName, SmallImageNameOrRecordTime, TDbizid, TDsubtype, TDqno, TDqcname, "
        "TDstate, TDsid, TDsname, TDstype, TDoperator, TDoptime, TDmessageBG, TDscene, "
        "TDloction, TDtest1, TDtest2) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
        {mode,
         roomJID,
         phoneJID,
         messageID,
         message,
         messageStatus,
         date,
         style,
         from,
         num,
         bigImageOrRecordURL,
         smallImageURL,
         bigImageOrRecordName,
         smallImageNameOrRecordTime,
         v[0],
         v[1],
         v[2],
         v[3],
         v[4],
         v[5],
         v[6],
         v[7],
         v[8],
         v[9],
         v[10],
         v[11],
         v[12],
         v[13],
         v[14]});
}

bool IMDBAction::TDIsHaveJIDInListTable(const std::string& jid, const Text& questId, Database& db) {
    // Keyed on the business id too: a second question in a room gets its own
    // row and its own unread count.
    bool found = false;
    // One match is enough, so the callback returns false to stop reading. In SQL nothing equals
    // NULL, so a missing business id finds no row, not even one whose TDbizid is NULL.
    db.query("select id, Subtitle from Message_List_Table where JID=? and TDbizid=?;",
             {jid, questId}, [&](const Row&) {
                 found = true;
                 return false;
             });
    return found;
}

// Gives the unread count of one question's row. A missing row and a row with a count of 0 both
// give 0, so use TDIsHaveJIDInListTable to learn whether the row exists.
std::int64_t IMDBAction::TDLookInListTableByJID(const std::string& jid, const Text& questId,
                                                Database& db) {
    std::int64_t look = 0;
    db.forEachRow("select id, Look from Message_List_Table where JID=? and TDbizid=?;",
                  {jid, questId}, [&](const Row& row) { look = intValue(row.text(1)); });
    return look;
}

// Inserts or refreshes one business item, identified by JID and business id. The newer operation
// time wins, so an item that arrives late does not overwrite a more recent state.
void IMDBAction::saveTDExpand100xMessageAndMode(
    const Text& mode, const Text& roomJid, const Text& title, const Text& subTitle,
    const Text& date, const Text& style, const Text& tdBizid, const Text& tdSubtype,
    const Text& tdQno, const Text& tdQcname, const Text& tdState, const Text& tdSid,
    const Text& tdSname, const Text& tdStype, const Text& tdOperator, const Text& tdOptime,
    const Text& tdMessageBG, const Text& tdScene, const Text& tdLoction, const Text& tdTest1,
    const Text& tdTest2) {
    // Without a business id the item has no key of its own, so it is dropped before a transaction
    // is opened.
    if (!tdBizid || tdBizid->empty())
        return;
    // Lookup and write share one transaction, so the time compared below is still the stored one
    // when the row is written.
    dbQueue_->inTransaction([&](Database& db) {
        bool found = false;
        Text storedOptime;
        // Keyed on the business id too, so the items of one JID do not
        // overwrite each other.
        const auto status = db.query(
            "select id, Subtitle,TDoptime from Message_Business_Table where JID=? and TDbizid=?;",
            {roomJid, tdBizid}, [&](const Row& row) {
                found = true;
                storedOptime = row.text(2);
                return false;
            });
        // A failed select also leaves found at false. Without this exit it would be taken for a
        // new item and inserted a second time.
        if (!status)
            return store::TransactionEnd::kRollback;
        // Stays 0 when the stored item is as new as the incoming one or newer. The transaction
        // then commits without having written anything.
        int step = 0;
        if (!found) {
            // Six plain columns and fifteen business ones, 21 in all; this statement sets neither
            // Look nor Num.
            step =
                write(db,
                      "insert into Message_Business_Table(Mode, JID, Title, Subtitle, Date,  "
                      "Style, TDbizid, TDsubtype, TDqno, TDqcname, TDstate, TDsid, TDsname, "
                      "TDstype, TDoperator, TDoptime, TDmessageBG, TDscene, TDloction, "
                      "TDtest1, TDtest2) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?, ?, ?);",
                      {mode,       roomJid,  title,       subTitle, date,      style,   tdBizid,
                       tdSubtype,  tdQno,    tdQcname,    tdState,  tdSid,     tdSname, tdStype,
                       tdOperator, tdOptime, tdMessageBG, tdScene,  tdLoction, tdTest1, tdTest2});
        } else if (!storedOptime || imdb::doubleValue(storedOptime) < imdb::doubleValue(tdOptime)) {
            // Reached when the stored time is NULL or strictly smaller: stored "100" with incoming
            // "200" is replaced, while incoming "100" or "90" is ignored. State, question number
            // and background are replaced as well, unlike in the conversation update.
            step = write(db,
                         "update Message_Business_Table set Mode=?, Title=?, Subtitle=?, Date=?, "
                         "Style=?,  TDsubtype=?, TDqno=?, TDqcname=?, TDstate=?,TDsid=?, "
                         "TDsname=?, TDstype=?, TDoperator=?, TDoptime=?,TDmessageBG=?, "
                         "TDscene=?, TDloction=?, TDtest1=?, TDtest2=? where JID=? and "
                         "TDbizid=?;",
                         {mode,        title,   subTitle,  date,    style,   tdSubtype,  tdQno,
                          tdQcname,    tdState, tdSid,     tdSname, tdStype, tdOperator, tdOptime,
                          tdMessageBG, tdScene, tdLoction, tdTest1, tdTest2, roomJid,    tdBizid});
        }
        return step == 0 ? store::TransactionEnd::kCommit : store::TransactionEnd::kRollback;
    });
}

// Overwrites the unread count of one question's row with the given value, where
// TDUpdateMessageListandMode adds to it. The JID is matched as passed, without normalising.
int IMDBAction::TDUpdateMEssageListForPhoneId(const std::string& jid, const Text& questId,
                                              const Text& look) {
    return write("update Message_List_Table set Look=? where JID=? and TDbizid=?;",
                 {look, jid, questId});
}

// Deletes a question's conversation row together with its messages. Returns 0 when both went
// through and 1 when nothing was changed, which includes any mode other than "chat", "gs" and
// "room".
int IMDBAction::TDDeleteContentByMode(const std::string& mode, const std::string& jid,
                                      const Text& questId) {
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        // This reports whether the statement ran, not whether a row was there, so a missing
        // conversation row does not prevent the messages from being deleted.
        const bool listDeleted =
            db.execute("delete from Message_List_Table where JID = ? and TDbizid = ?;",
                       {jid, questId})
                .isOk();
        bool messagesDeleted = false;
        // One condition serves both the remembering and the deleting, so they cover the same rows.
        // Its placeholders are in the order mode, JID, business id. It stays empty for an unknown
        // mode, which leaves messagesDeleted false and undoes the deletion above.
        std::string_view rows;
        if (mode == "chat" || mode == "gs")
            rows = "where Mode = ? and PhoneJID = ? and TDbizid = ?";
        else if (mode == "room")
            rows = "where Mode = ? and RoomJID = ? and TDbizid = ?";
        if (!rows.empty()) {
            // The rows are remembered first, while they still exist, and a non-zero result stops
            // the delete from running.
            messagesDeleted = rememberDeletedRows(db, rows, {mode, jid, questId}) == 0 &&
                              db.execute(imdb::sql("delete from Message_Info_Table ", rows),
                                         {mode, jid, questId})
                                  .isOk();
        }
        return listDeleted && messagesDeleted ? store::TransactionEnd::kCommit
                                              : store::TransactionEnd::kRollback;
    });
    return committed ? 0 : 1;
}

// Takes the question out of the conversation list and leaves its messages in Message_Info_Table,
// unlike TDDeleteContentByMode.
int IMDBAction::TDDeleteOnlyListTableByJID(const std::string& jid, const Text& questId) {
    return write("delete from Message_List_Table where JID = ? and TDbizid = ?;", {jid, questId});
}

// Replaces a stored SmallImageNameOrRecordTime for the message with this id inside the given
// question. A missing name or message id gives 1 without touching the table, so the column cannot
// be set to NULL from here.
int IMDBAction::TDChangeSmallPicName(const Text& name, const Text& messageId, const Text& questId) {
    if (!name || !messageId)
        return 1;
    return write(
        "update Message_Info_Table set SmallImageNameOrRecordTime=? where MessageID=? and "
        "TDbizid=?;",
        {name, messageId, questId});
}

MessageInfo IMDBAction::GetOneListInfoByJID(const std::string& jid, const Text& questId) {
    MessageInfo info;
    dbQueue_->inDatabase([&](Database& db) {
        // Column 0 of the select is skipped, as the setter takes the eight columns from 1 on.
        // Should several rows match, the last one read is returned.
        db.forEachRow(imdb::sql(imdb::kListSelect, "where JID=? and TDbizid = ?;"), {jid, questId},
                      [&](const Row& row) {
                          info.dataBase1Mode(row.string(1), row.string(2), row.string(3),
                                             row.string(4), row.string(5), row.string(6),
                                             row.string(7), row.string(8));
                      });
    });
    // A record with style "0" is replaced by a bare chat record, so the caller gets one that
    // carries the JID it asked for. This also replaces the title and date of a stored row with
    // that style.
    if (info.mStyle == "0")
        info.dataBase1Mode("chat", jid, "", "", "", "0", "0", "0");
    return info;
}

// Reads the conversation list, latest date first. With isDorva true it holds the rows of style
// 1001 with their question fields; with false it holds rows of any style, without those fields.
std::vector<ConversationRow> IMDBAction::getMessageListByIsDorva(bool isDorva) {
    std::vector<ConversationRow> rows;
    // Only a chat's JID is a number with other forms; a room's or a group
    // send's is kept as stored, without asking the contacts store per row.
    std::string chatJid;
    // The result for a chat is a view into chatJid, which is why that string lives outside the
    // lambda. The next chat row overwrites it, so a view must be used before the lambda is called
    // again.
    auto jidOf = [&](std::string_view mode, std::string_view jid) -> std::string_view {
        if (mode != "chat")
            return jid;
        chatJid = normalised(std::string(jid));
        return chatJid;
    };
    dbQueue_->inDatabase([&](Database& db) {
        if (isDorva) {
            db.forEachRow(
                "select id, Mode, JID, Title, Subtitle, Date, Look, Style, Num, TDbizid, "
                "TDsubtype, TDqno from Message_List_Table where Style = 1001 order by Date desc",
                {}, [&](const Row& row) {
                    const std::string_view mode = row.view(1);
                    rows.push_back(ConversationRow::fromColumns(
                        mode, jidOf(mode, row.view(2)), row.view(3), row.view(4), row.view(5),
                        row.view(6), row.view(7), row.view(8),
                        {.queId = row.view(9), .queSubtype = row.view(10), .queNo = row.view(11)}));
                });
            // Ends the database callback, not the method, so the plain list below is not appended
            // to the question list.
            return;
        }
        db.forEachRow(imdb::sql(imdb::kListSelect, "order by Date desc"), {}, [&](const Row& row) {
            const std::string_view mode = row.view(1), jid = row.view(2);
            // Rows without a mode or a JID cannot be shown as a conversation, and JIDs with this
            // prefix are kept out of the plain list. The question list above applies neither test.
            if (row.isNull(1) || row.isNull(2) || jid.starts_with(kWorkRoomFamilyPreStr))
                return;
            rows.push_back(ConversationRow::fromColumns(mode, jidOf(mode, jid), row.view(3),
                                                        row.view(4), row.view(5), row.view(6),
                                                        row.view(7), row.view(8)));
        });
    });
    return rows;
}
