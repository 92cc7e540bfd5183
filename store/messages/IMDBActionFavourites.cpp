// Favourite messages (Message_Collect_Info_Table) and the queries of the
// storage cleaning over Message_Info_Table.

#include <algorithm>

#include "store/messages/IMDBAction.h"
#include "store/messages/IMDBActionInternal.h"

using store::Row;

// Adds a row without looking for an earlier one of the same MessageID, so a message saved twice is
// listed twice. The seventeen values are bound by position: a column added or moved in the list
// must move in the braces too.
int IMDBAction::insertMessageCollectInfoAndMode(
    const Text& mode, const Text& roomJID, const Text& phoneJID, const Text& messageID,
    const Text& message, const Text& messageStatus, const Text& date, const Text& style,
    const Text& from, const Text& num, const Text& bigImageOrRecordURL, const Text& smallImageURL,
    const Text& bigImageOrRecordName, const Text& smallImageNameOrRecordTime, const Text& spare1,
    const Text& spare2, const Text& spare3) {
    return write(
        "insert into Message_Collect_Info_Table(Mode, RoomJID, PhoneJID, MessageID, Message, "
        "MessageStatus,Date, Style, FromSide, Num, BigImageOrRecordURL, SmallImageURL, "
        "BigImaggOrRecordName, SmallImageNameOrRecordTime,Spare_1,Spare_2,Spare_3) values(?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
        {mode, roomJID, phoneJID, messageID, message, messageStatus, date, style, from, num,
         bigImageOrRecordURL, smallImageURL, bigImageOrRecordName, smallImageNameOrRecordTime,
         spare1, spare2, spare3});
}

IMDBAction::Records IMDBAction::getMessageCollectInfoList() {
    Records records;
    dbQueue_->inDatabase([&](Database& db) {
        // The ten columns come in the order dataBase6PhoneJID takes its arguments. Mode is not
        // among them, so the records carry none. Date is compared as text, which puts the newest
        // first as long as dates are written year first, as in 2016-05-01 00:00:00.
        db.forEachRow(
            "select PhoneJID, MessageID, Message, Date, FromSide, Style, BigImageOrRecordURL, "
            "SmallImageURL, BigImaggOrRecordName, SmallImageNameOrRecordTime from "
            "Message_Collect_Info_Table order by Date desc",
            {}, [&](const Row& row) {
                records.emplace_back().dataBase6PhoneJID(
                    row.string(0), row.string(1), row.string(2), row.string(3), row.string(4),
                    row.string(5), row.string(6), row.string(7), row.string(8), row.string(9));
            });
    });
    return records;
}

bool IMDBAction::isHaveMessageIDInTable6(const std::string& messageId) {
    bool found = false;
    dbQueue_->inDatabase([&](Database& db) {
        db.query("select Message from Message_Collect_Info_Table where MessageID=?;", {messageId},
                 [&](const Row&) {
                     found = true;
                     return false;
                 });
    });
    return found;
}

int IMDBAction::changeBigPicName6(const Text& name, const Text& messageId) {
    // An absent name is refused with 1 before the update, so it cannot replace the stored one. A
    // present name reaches every copy of a message saved more than once.
    if (!name || !messageId)
        return 1;
    return write("update Message_Collect_Info_Table set BigImaggOrRecordName=? where MessageID=?;",
                 {name, messageId});
}

int IMDBAction::deleteOnlyMessageCollectInfoTableByMessageID(const std::string& messageId) {
    return write("delete from Message_Collect_Info_Table where MessageID = ?;", {messageId});
}

int IMDBAction::countMessageInfoTable() {
    std::int64_t count = 0;
    dbQueue_->inDatabase([&](Database& db) {
        // A failed read counts as 0, the same answer as an empty table.
        count = db.queryInt("select count(*) from Message_Info_Table;").value_or(0);
    });
    return static_cast<int>(count);
}

int IMDBAction::delMsgByDate(const Text& date) {
    if (!date || date->empty())
        return 1;
    // A room that loses old rows is marked as loaded: its history is not
    // fetched again to bring back what the cleaning took. (One-to-one
    // history is never fetched by itself; a rejoin's history is told by the
    // received ids, which the cleaning keeps.)
    const bool committed = dbQueue_->inTransaction([&](Database& db) {
        // Marking comes before deleting because it finds the rooms through the very rows the
        // delete removes. Dates compare as text: for the cutoff 2016-05-01, a row of 2016-04-30
        // 23:59:59 is lower and goes, while 2016-05-01 00:00:00 is the longer text with the same
        // start and stays. A room already marked is passed over by the insert, and a failure of
        // either statement undoes both.
        const bool done =
            db.execute("insert or ignore into Message_LoadedAll_Table(JID, TDType) select distinct "
                       "RoomJID, '1' from Message_Info_Table where Date < ? and Mode = 'room' and "
                       "RoomJID is not null;",
                       {date})
                .isOk() &&
            db.execute("delete from Message_Info_Table where Date < ?;", {date}).isOk();
        return done ? store::TransactionEnd::kCommit : store::TransactionEnd::kRollback;
    });
    return committed ? 0 : 1;
}

IMDBAction::Records IMDBAction::getAllMessagesInfoForCleanCache() {
    Records records = readRecords(imdb::sql(imdb::kRecordSelect, ";"), {});
    // These rows are dropped after the read, from the returned list only; delMsgByDate makes no
    // such exception for 901.
    std::erase_if(records, [](const MessageInfo& info) { return info.mPhoneJID == "901"; });
    return records;
}
